#pragma once

#include "bricks/messages/catalogue/commandrecords.h"

#include <QVariant>

#include <atomic>
#include <memory>

class CModalUIItem;
struct TEngineSourceKey;

namespace livecontrol {

// A source that plays a recorder's live cameras: it follows no clock and is never sought; its
// pictures are shown as they arrive.
bool IsLive(const TEngineSourceKey& key);

// A camera command as the patrol painter sends it: the string list "PTZ", pan, tilt and a third
// number, each a decimal 32-bit integer. False for anything else (the command is then dropped).
bool PtzCommand(const QVariant& command, SPTZCommand& out);

} // namespace livecontrol

// The login requests of one source: however many of its streams, channels or reader attempts ask,
// the user sees one request at a time. A request that comes while one is open (not yet answered
// in the GUI thread) is dropped; once the user has answered, the next one is shown again.
// Submit is called in the source's chain thread and never waits for the user.
class cLoginRequestGate
{
public:
    cLoginRequestGate();
    // Requests still open stay safe to finish: their state outlives the gate.
    ~cLoginRequestGate();

    void Submit(CModalUIItem* item);
    bool Open() const { return mOpen->load(); }

private:
    std::shared_ptr<std::atomic<bool>> mOpen;
};
