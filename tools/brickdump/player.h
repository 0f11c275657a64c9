#pragma once

#include "tools/brickdump/blockline.h"

#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/catalogue/notifications.h"
#include "platform/diduda/brickconfig.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CBrick;
class cWorkerThreadReceiver;

// What an archive holds, as its reader and the parser give it.
struct TDumpProbe
{
    HDR_T header;
    bool rangeKnown = false;
    uint64_t firstMs = 0; // the first chunk's start
    uint64_t lastMs = 0;  // the last chunk's start
};

struct TDumpPlayRequest
{
    QString source;
    std::vector<uint32_t> channels; // empty: every channel of the header
    std::optional<uint64_t> fromMs;
    std::optional<uint64_t> toMs;
};

// Plays an archive through the real source, reader, parser and stream plug-ins the way the engine
// does: the source brick for the archive and a stream from it per channel, a time-range request,
// one play command into every stream once the range has come, then, after every stream reported
// ready, one chunk request after the other, each once every stream has released its chunk. The chain runs in
// a thread of brickdump's own, which lives to the end of the process; the calling thread waits, and gives up
// when nothing has reached a sink for the idle time-out.
class cDumpPlayer
{
public:
    // Builds the bricks, if any, that stand between a channel's stream and its output; returns the
    // brick whose output is the channel's output, or null for the stream's own. The bricks go into
    // `made` and are destroyed with the chain. Runs in the chain's thread before the play starts.
    using AttachHandler = std::function<CBrick*(CBrick* stream, uint32_t channel, const STREAM_T& entry,
                                                std::vector<CBrick*>& made)>;

    explicit cDumpPlayer(cDumpOutput& output);
    ~cDumpPlayer();

    void SetIdleTimeout(int ms) { mIdleTimeoutMs = ms; }
    // The last play gave up waiting; its chain may still be busy.
    bool TimedOut() const { return mTimedOut; }
    void SetAttach(AttachHandler attach) { mAttach = std::move(attach); }

    // Reads the archive's header through the parser and its time range from the reader.
    bool Probe(const QString& source, TDumpProbe& probe, QString& error);
    // Plays the channels from..to (ms, clamped to the archive's range).
    bool Play(const TDumpPlayRequest& request, const TDumpProbe& probe, QString& error);

private:
    struct TSinkState;

    bool WaitDone(QString& error);
    void Finish(bool ok, const QString& error = {});
    // In the chain's thread.
    bool BuildChain(const TBrickConfig& config, const std::vector<uint32_t>& channels,
                    const TDumpProbe& probe, QString& error);
    void OnRange(uint64_t startMs, uint64_t endMs);
    void OnSinkBlock(int sink, uint32_t channel, const cMemBlock& block);
    void OnOutputBlock(int sink, uint32_t channel, const cMemBlock& block);
    void NoteMessage(const TNotifyMessage& m);
    void ChunkFinished(TSinkState& state);
    void RoundDone();
    void Request(uint64_t timeMs, uint32_t mode);
    void DestroyChain();

    cDumpOutput& mOutput;
    AttachHandler mAttach;
    int mIdleTimeoutMs = 15000;
    cWorkerThreadReceiver* mQueue;
    std::vector<CBrick*> mBricks;
    std::vector<CBrick*> mStreams;
    std::vector<TSinkState> mSinks;

    // The chain's thread only.
    uint64_t mFrom = 0;
    uint64_t mTo = 0;
    bool mRangeSeen = false;
    bool mRequested = false;
    bool mHaveLastRound = false;
    bool mStopped = false; // the play is over: later blocks are not looked at
    uint64_t mLastRound = 0;

    std::atomic<uint64_t> mActivity{0};
    std::mutex mMutex;
    std::condition_variable mDoneSignal;
    bool mDone = false;
    bool mOk = false;
    bool mTimedOut = false;
    QString mError;
    // The last fault the reader reported, and its last other error or general message, for a
    // time-out.
    QString mLastFault;
    QString mLastMessage;
};
