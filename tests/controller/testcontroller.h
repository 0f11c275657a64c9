#pragma once

#include "tests/support/bricks/probebrick.h"
#include "bricks/messages/catalogue/commandrecords.h"
#include "platform/diduda/brickconfig.h"
#include "platform/diduda/fourcc.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CSourceBrick;
class cWorkerThread;
class cControllerOwner;
class CModalUIItem;

namespace VideoSaving {
struct TSaverParams;
}

// The engine controller's part in tests: it builds one source with its channels the way the
// engine does and is driven by the test in its own (GUI) thread.
//
// The source and every brick of its chain are served by one brick thread of the controller's.
// Calls into the source (creating it, its streams and saver, asking its time range) run on that
// thread, so the source's members are only ever touched there. A "UIRq" that the source sends up
// reaches the controller in the brick thread and its item is run later in the controller's thread,
// which the brick thread never waits for. Between each stream and its decoder stands a feed that
// hands stream tags on as "TagD" blocks and ready notifications as "RdyD" ones; what reaches the
// decoder's input, and what the decoder gives, is kept by probe bricks for the test to read.
class cTestController : public QObject
{
    Q_OBJECT
public:

    struct TChannel
    {
        uint32_t channel = 0;
        CBrick* stream = nullptr;
        CBrick* feed = nullptr;
        CBrick* decoder = nullptr;     // null when none was asked for or made
        CProbeBrick* input = nullptr;  // what reaches the decoder's input
        CProbeBrick* output = nullptr; // what the decoder gives; null without a decoder
    };

    explicit cTestController(QObject* parent = nullptr);
    ~cTestController() override;

    // Configurations of the sources, as the engine makes them.
    static TBrickConfig FileConfig(const QString& path);
    static TBrickConfig DiskConfig(const QString& partition);
    // login:digest for the network sources; the digest is the password's (see HashPassword).
    static TBrickConfig NetArchiveConfig(const QString& address, const QString& login, const QString& digest);
    static TBrickConfig LiveConfig(const QString& address, const QString& login, const QString& digest);

    struct TWanted
    {
        uint32_t channel = 0;
        uint32_t decoderFormat = 0; // see AddChannel
    };

    // The source for the configuration through the brick loader and, in the same turn of the
    // brick thread, the streams of the wanted channels, as the engine builds a display channel: a
    // network reader then knows every channel before its first login. False when no plug-in
    // builds the source or a stream.
    bool Open(const TBrickConfig& config, const std::vector<TWanted>& channels = {});
    CSourceBrick* Source() const { return mSource; }

    // A stream for the channel and, when a decoder format word is given ("mp4v", "H264",
    // "mjpe", "ima1", "pcm "), a decoder behind it. Null when the source makes no stream.
    const TChannel* AddChannel(uint32_t channel, uint32_t decoderFormat = 0);
    const std::vector<TChannel>& Channels() const { return mChannels; }
    const TChannel* Channel(uint32_t channel) const;

    // The source's time range, asked in the brick thread.
    void GetTimeRange(uint64_t& start, uint64_t& end);
    // A saver from the source and a probe after it; null when the source makes none.
    CBrick* CreateSaver(VideoSaving::TSaverParams* params);
    CProbeBrick* SaverProbe() const { return mSaverProbe; }

    // Commands into every stream (one block, as the engine sends it).
    void Play(uint64_t timeMs, uint8_t direction = kPlayForward, TPlaySpeed speed = 1);
    void RequestChunk(uint64_t timeMs, uint32_t mode);
    void RequestTimeRange();
    void RequestActivity(uint64_t fromMs, uint64_t toMs, int32_t cells);
    void RequestPreview(uint64_t fromMs, uint64_t toMs);
    void Ptz(int32_t a, int32_t b, int32_t c);
    // Commands to the saver.
    void Save();
    void CancelSave();

    // "UIRq" items received so far, and run so far.
    int UIRequests() const { return mUIRequests.load(); }
    int UIRuns() const { return mUIRuns.load(); }
    // Runs before each item (in the controller's thread); a test plays the user here.
    void OnUIRequest(std::function<void()> hook) { mUIHook = std::move(hook); }

    // Runs f in the brick thread and waits for it.
    void OnBrickThread(const std::function<void()>& f);
    // Waits until nothing is left to do in the brick thread.
    void Flush(int timeoutMs = 5000);

    // Destroys the channels and the source (also done by the destructor).
    void Close();

private:
    friend class cControllerOwner;
    void ReceiveUIRequest(const cMemBlock& block); // brick thread
    void SendToStreams(const cMemBlock& block);
    TChannel MakeChannel(uint32_t channel, uint32_t decoderFormat); // brick thread
    TBrickConfig BrickConfig() const;

    std::unique_ptr<cWorkerThread> mThread;
    cControllerOwner* mOwner = nullptr;
    CSourceBrick* mSource = nullptr;
    CBrick* mSaver = nullptr;
    CProbeBrick* mSaverProbe = nullptr;
    std::vector<TChannel> mChannels;
    std::mutex mItemsLock;
    std::set<CModalUIItem*> mItems; // received and not run yet; deleted if the controller goes first
    std::atomic<int> mUIRequests{0};
    std::atomic<int> mUIRuns{0};
    std::function<void()> mUIHook;
};
