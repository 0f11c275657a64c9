#include "tools/brickdump/player.h"

#include "tools/brickdump/diskprobe.h"
#include "tools/brickdump/dumpsink.h"
#include "tools/brickdump/fileprobe.h"
#include "tools/brickdump/netprobe.h"
#include "tools/brickdump/readerprobe.h"

#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/wire.h"
#include "bricks/messages/catalogue/blocks.h"
#include "bricks/sources/base/sourcebrick.h"

#include "devicelogin/modaluiitem.h"

#include <QDeadlineTimer>

#include <chrono>

struct cDumpPlayer::TSinkState
{
    uint32_t channel = 0;
    bool ready = false;
    bool finished = false;
    bool past = false; // its latest chunk starts after the end of the play
    uint64_t chunkStart = 0;
    // Bricks stand behind the stream: the channel's output, and the end of its chunks, is theirs.
    bool attached = false;
};

namespace {

void destroyAll(std::vector<CBrick*>& bricks, cWorkerThreadReceiver* queue)
{
    for (CBrick* b : bricks)
        destroyBrick(b);
    bricks.clear();
    queue->Flush(10000);
}

// The chains' thread. It is never ended: the process ends with it idle, so that no part of it can
// be caught half torn down at exit.
cWorkerThreadReceiver* chainReceiver()
{
    static cWorkerThread* thread = [] {
        auto* t = new cWorkerThread;
        t->create();
        return t;
    }();
    return thread->GetReceiver();
}

} // namespace

cDumpPlayer::cDumpPlayer(cDumpOutput& output) : mOutput(output), mQueue(chainReceiver()) {}

cDumpPlayer::~cDumpPlayer()
{
    // After a time-out the chain may still run: it is left to the end of the process.
    if (!mTimedOut)
        DestroyChain();
}

void cDumpPlayer::DestroyChain()
{
    destroyAll(mBricks, mQueue);
    mStreams.clear();
}

// ---- probe

bool cDumpPlayer::Probe(const QString& source, TDumpProbe& probe, QString& error)
{
    cWorkerThreadReceiver* queue = mQueue;
    if (dumpdisk::IsDiskSource(source)) {
        const bool ok = dumpdisk::Probe(queue, source, mIdleTimeoutMs, mBricks, probe, error);
        DestroyChain();
        return ok;
    }
    if (dumpnet::IsNetSource(source)) {
        const bool ok = dumpnet::Probe(queue, source, mIdleTimeoutMs, mBricks, probe, error);
        DestroyChain();
        return ok;
    }
    const bool ok = dumpfile::Probe(queue, source, mIdleTimeoutMs, mBricks, probe, error);
    DestroyChain();
    return ok;
}

// ---- play

bool cDumpPlayer::Play(const TDumpPlayRequest& request, const TDumpProbe& probe, QString& error)
{
    if (!probe.rangeKnown)
        return true; // no chunk to play
    cWorkerThreadReceiver* queue = mQueue;
    std::vector<uint32_t> channels = request.channels;
    if (channels.empty())
        for (int ch = 0; ch < HDR_T::kStreams; ++ch)
            if (probe.header.streams[size_t(ch)].type != 0)
                channels.push_back(uint32_t(ch));
    if (channels.empty())
        return true;

    mFrom = request.fromMs.value_or(probe.firstMs);
    mTo = request.toMs.value_or(probe.lastMs);
    mDone = false;
    mStopped = false;
    mRequested = false;
    mHaveLastRound = false;
    mRangeSeen = false;

    TBrickConfig config;
    if (dumpdisk::IsDiskSource(request.source)) {
        if (!dumpdisk::SourceConfig(request.source, config, error))
            return false;
    } else if (dumpnet::IsNetSource(request.source)) {
        if (!dumpnet::SourceConfig(request.source, config, error))
            return false;
    } else if (!dumpfile::SourceConfig(request.source, config, error)) {
        return false;
    }
    config.queue = queue;

    // The chain is built in its own thread, as the engine builds it: the source's reader answers
    // while the streams are being made, and the source is only ever touched in that thread.
    bool built = false;
    QMetaObject::invokeMethod(
        queue, [&] { built = BuildChain(config, channels, probe, error); }, Qt::BlockingQueuedConnection);
    if (!built) {
        DestroyChain();
        return false;
    }

    // The range comes from the source ("TimR") once its reader has listed the archive.
    TGetTimeRange get;
    const cMemBlock ask = cGetTimeRangeCmd(&get);
    for (CBrick* stream : mStreams)
        stream->enqueueControl(ask);
    const bool ok = WaitDone(error);
    if (!mTimedOut)
        DestroyChain();
    return ok;
}

bool cDumpPlayer::BuildChain(const TBrickConfig& config, const std::vector<uint32_t>& channels,
                             const TDumpProbe& probe, QString& error)
{
    cWorkerThreadReceiver* queue = config.queue;
    TBrickConfig sc = config;
    CBrick* brick = CBrickLoader::CreateBrick(kSourceBrickClass, sc);
    if (!brick) {
        error = QStringLiteral("no source plug-in in %1").arg(CBrickLoader::PluginFolder());
        return false;
    }
    // The loader was asked with a source's class and words, so what it made is a source.
    auto* source = static_cast<CSourceBrick*>(brick);
    mBricks.push_back(source);

    // What the source sends up: a login the user would be asked for finds nobody to ask here.
    dumpprobe::NewOwner(
        queue, source,
        [](const cMemBlock& block) {
            if (block.GetType() == mk::kModalUIRequest)
                if (const auto* ui = payloadOf<TModalUIRequest>(block))
                    delete ui->item;
        },
        mBricks);

    TBrickConfig sinkConfig;
    sinkConfig.queue = queue;
    mSinks.assign(channels.size(), TSinkState{});
    for (size_t i = 0; i < channels.size(); ++i) {
        CBrick* stream = source->CreateStream(channels[i]);
        if (!stream) {
            error = QStringLiteral("no stream plug-in for channel %1 in %2")
                        .arg(channels[i])
                        .arg(CBrickLoader::PluginFolder());
            return false;
        }
        if (!source->Holds(stream))
            mBricks.push_back(stream);
        mStreams.push_back(stream);
        mSinks[i].channel = channels[i];

        // The engine's view of the stream: its tags and notifications drive the play.
        auto* tap = new cDumpSink(int(i), channels[i],
                                  [this](int s, uint32_t ch, const cMemBlock& b) { OnSinkBlock(s, ch, b); });
        mBricks.push_back(tap);
        tap->Create(sinkConfig);
        tap->ConnectAfter(stream);
        CBrick* last = mAttach
                           ? mAttach(stream, channels[i], probe.header.streams[channels[i] & 0xFF], mBricks)
                           : nullptr;
        if (last) {
            mSinks[i].attached = true;
            auto* out = new cDumpSink(int(i), channels[i], [this](int s, uint32_t ch, const cMemBlock& b) {
                OnOutputBlock(s, ch, b);
            });
            mBricks.push_back(out);
            out->Create(sinkConfig);
            out->ConnectAfter(last);
        }
    }
    return true;
}

bool cDumpPlayer::WaitDone(QString& error)
{
    std::unique_lock lock(mMutex);
    uint64_t seen = mActivity.load();
    auto last = std::chrono::steady_clock::now();
    while (!mDone) {
        mDoneSignal.wait_for(lock, std::chrono::milliseconds(100));
        const uint64_t now = mActivity.load();
        if (now != seen) {
            seen = now;
            last = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(mIdleTimeoutMs)) {
            error = QStringLiteral("timed out: nothing arrived for %1 ms").arg(mIdleTimeoutMs);
            if (!mLastFault.isEmpty())
                error += QStringLiteral("; ") + mLastFault;
            if (!mLastMessage.isEmpty())
                error += QStringLiteral("; the reader's last word: ") + mLastMessage;
            mTimedOut = true;
            return false;
        }
    }
    if (!mOk)
        error = mError;
    return mOk;
}

void cDumpPlayer::Finish(bool ok, const QString& error)
{
    mStopped = true;
    std::lock_guard lock(mMutex);
    if (mDone)
        return;
    mDone = true;
    mOk = ok;
    mError = error;
    mDoneSignal.notify_all();
}

// ---- the engine's part, in the chain's thread

void cDumpPlayer::OnRange(uint64_t startMs, uint64_t endMs)
{
    mFrom = std::max(mFrom, startMs);
    mTo = std::min(mTo, endMs);
    if (mFrom > mTo) {
        Finish(true);
        return;
    }
    const cMemBlock block = playCmd(mFrom);
    for (CBrick* stream : mStreams)
        stream->enqueueControl(block);
}

void cDumpPlayer::Request(uint64_t timeMs, uint32_t mode)
{
    const cMemBlock block = requestChunk(timeMs, mode);
    for (CBrick* stream : mStreams)
        stream->enqueueControl(block);
}

void cDumpPlayer::OnSinkBlock(int sink, uint32_t channel, const cMemBlock& block)
{
    // Notices (a reader's reconnects among them) are not progress: only data and tags keep the
    // play from timing out.
    if (block.GetType() != mk::kNotify)
        ++mActivity;
    if (mStopped)
        return;
    TSinkState& state = mSinks[size_t(sink)];
    if (block.GetType() == mk::kNotify) {
        if (notifySubKind(block) == mk::kNotifyMessage)
            if (const auto* m = payloadOf<TNotifyMessage>(block); m && m->msgClass != mk::kMsgClear)
                NoteMessage(*m);
        if (notifySubKind(block) == mk::kTimeRange && !mRangeSeen) {
            if (const auto* range = payloadOf<TSrcTimeRange>(block)) {
                mRangeSeen = true;
                OnRange(range->start, range->end);
            }
            return;
        }
        if (notifySubKind(block) != mk::kReady || mRequested)
            return;
        state.ready = true;
        for (const TSinkState& s : mSinks)
            if (!s.ready)
                return;
        mRequested = true;
        Request(mFrom, TCmdRequestChunk::kContaining);
        return;
    }
    const uint32_t tag = streamTagKind(block);
    if (tag == mk::kTagStart) {
        state.chunkStart = payloadOf<TStreamTag>(block)->time;
        state.past = state.chunkStart > mTo;
    }
    if (state.attached)
        return;
    if (!state.past)
        mOutput.Block(channel, block);
    if (tag == mk::kTagFinish)
        ChunkFinished(state);
}

void cDumpPlayer::NoteMessage(const TNotifyMessage& m)
{
    if (m.msgClass != mk::kMsgError && m.msgClass != mk::kMsgGeneral)
        return;
    std::lock_guard lock(mMutex);
    const QString said = m.text.isEmpty() ? m.title : m.title + QStringLiteral(": ") + m.text;
    // What went wrong, and what the reader did about it (a lost connection, say), are kept apart:
    // the first is the reason.
    (m.title == QLatin1String("Recorder fault") ? mLastFault : mLastMessage) = said;
}

void cDumpPlayer::OnOutputBlock(int sink, uint32_t channel, const cMemBlock& block)
{
    if (block.GetType() != mk::kNotify)
        ++mActivity;
    if (mStopped || block.GetType() == mk::kNotify)
        return;
    TSinkState& state = mSinks[size_t(sink)];
    if (!state.past)
        mOutput.Block(channel, block);
    // Attached bricks may still be working on the chunk when the stream has finished it.
    if (streamTagKind(block) == mk::kTagFinish)
        ChunkFinished(state);
}

void cDumpPlayer::ChunkFinished(TSinkState& state)
{
    state.finished = true;
    for (const TSinkState& s : mSinks)
        if (!s.finished)
            return;
    RoundDone();
}

void cDumpPlayer::RoundDone()
{
    uint64_t start = 0;
    bool past = true;
    for (TSinkState& s : mSinks) {
        start = std::max(start, s.chunkStart);
        past = past && s.past;
        s.finished = false;
    }
    // A forward play that does not move on has reached the end.
    if (past || start >= mTo || (mHaveLastRound && start <= mLastRound)) {
        Finish(true);
        return;
    }
    mHaveLastRound = true;
    mLastRound = start;
    Request(start, TCmdRequestChunk::kNext);
}
