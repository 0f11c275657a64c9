#pragma once

#include "tools/fake-recorder/service.h"

#include <bitset>

// Selector 2: archive data and previews. Answers the archive commands with the answer shapes of
// the protocol; chunk answers hold the records of the channels the client enabled.
class cArchiveService : public cRecorderService
{
public:
    using cRecorderService::cRecorderService;
    void onCommand(const QByteArray& line) override;

private:
    void chunkAtTime(const QByteArray& argument, bool preview);
    void chunkAtIndex(const QByteArray& argument, bool before);

    std::bitset<256> mEnabled = std::bitset<256>().set();
};
