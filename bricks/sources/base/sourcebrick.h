#pragma once

#include "platform/diduda/brickholder.h"
#include "bricks/messages/catalogue/loginrecords.h"
#include "platform/diduda/brickconfig.h"
#include "platform/diduda/fourcc.h"

#include <cstdint>
#include <vector>

class cWorkerThreadReceiver;

namespace VideoSaving {
struct TSaverParams;
}

// The head of the brick chain that serves one source of one display channel. The engine
// controller creates it through the brick loader, then asks it for one stream per wanted channel,
// for a saver and for its time range. A source builds its reader and parser itself, relays the
// engine's commands to them and brokers recorder logins between the reader and the user.
//
// Every operation below runs on the source's own receiver thread (the controller calls it there),
// so the members need no lock. The commands a source sends "upstream" ("ChOn", "AnRd", "Pla3",
// "PTZc") go straight into its reader's control queue; "UIRq" goes to the bricks that own the
// source (the controller connects itself as its owner).
class CSourceBrick : public CBrickHolder
{
public:
    CSourceBrick();
    ~CSourceBrick() override;

    void DisconnectFromAll() override;

    // The receiver that the source's children are served by.
    virtual void GetQueueReceiver(cWorkerThreadReceiver** queue) = 0;
    virtual void ClearBricks();
    // Removes every occurrence of the brick from the streams, keeping the order of the others.
    virtual void RemoveStream(CBrick* brick);
    // Files a child by its signature.
    virtual void AddBrick(CBrick* brick) = 0;
    // The time range in milliseconds.
    virtual void GetTimeRange(uint64_t& start, uint64_t& end) = 0;
    // The stream brick of one channel, or null when no plug-in builds one.
    virtual CBrick* CreateStream(uint32_t channel) = 0;
    // A fragment saver fed by this source; null here.
    virtual CBrick* CreateSaver(VideoSaving::TSaverParams* params);

protected:
    // A configuration with every word zero and every text empty but the queue word.
    TBrickConfig ChildConfig();
    // The parser through the brick loader, added to the holder; null when none was made.
    CBrick* MakeParser();
    // The stream of a channel through the brick loader; `who` names the caller in the log line of
    // a channel that is not known.
    CBrick* MakeStream(uint32_t channel, const char* who);
    // Puts a command into the reader's control queue (dropped while there is no reader).
    void ToReader(const cMemBlock& block);
    // Asks the reader for the records of a channel ("ChOn").
    void ChannelOnToReader(uint32_t channel);
    // Files a child by its signature: "Read" the reader, "Pars" the parser, "Strm" a stream.
    void FileBySignature(CBrick* brick);
    // Handles "AnRt", "AnRd" and "AnUt"; false for any other block.
    bool OnLoginCommand(const cMemBlock& block);
    // "'<handler>' in thread 0x<id>" and the details after "; ".
    static void Log(const char* handler, const QString& details = {});

    CBrick* mReader = nullptr;
    CBrick* mParser = nullptr;
    std::vector<CBrick*> mStreams;
    TDeviceLogin mLastLogin;     // the login last passed to the reader
    bool mLastLoginFromUser = false; // mLastLogin is the user's answer in the login dialog
    TDeviceLogin mAcceptedLogin; // the login the reader last reported accepted
};

// The class word the engine asks the loader for when it wants a source brick.
inline constexpr uint32_t kSourceBrickClass = FOURCC("Srce");

// The brick classes a source builds; a source plug-in never claims their configurations, so that
// the loader's order of plug-ins cannot hand a source's own reader request back to a source.
bool isChildBrickClass(uint32_t brickClass);
