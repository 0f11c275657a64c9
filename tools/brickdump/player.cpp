#include "player.h"

#include "diskprobe.h"
#include "dumpsink.h"
#include "dumpsource.h"
#include "fileprobe.h"
#include "netprobe.h"

#include "diduda/probebrick.h"
#include "diduda/workerthread.h"
#include "gantry/brickloader.h"
#include "messages/catalogue/wire.h"
#include "messages/config/brickwords.h"
#include "parser/parserblocks.h"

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

TBrickConfig parserConfig(cWorkerThreadReceiver* queue)
{
    TBrickConfig c;
    c.queue = queue;
    c.inFormat = mk::kFormatVrc3;
    c.inKind = mk::kRawData;
    c.outFormat = mk::kFormatMany;
    c.outKind = mk::kKindMany;
    return c;
}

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

TBrickConfig cDumpPlayer::StreamConfig(uint32_t channel)
{
    const char* brick = "CVRC3StreamText";
    if (channel <= 15)
        brick = "CVRC3StreamVideo";
    else if (channel == 16 || channel == 17)
        brick = "CVrc3StreamSound";
    else if (channel == 252)
        brick = "cVRC3RawBinaryStream";
    const TBrickWords& words = brickWords(brick);
    TBrickConfig c;
    c.brickClass = FOURCC("Strm");
    c.inFormat = words.inFormat.words[0];
    c.inKind = words.inKind.words[0];
    c.outFormat = words.outFormat.words[0];
    c.outKind = words.outKind.words[0];
    TBrickConfig::SetText(c.param, std::to_string(channel));
    return c;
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

    CBrick* reader = nullptr;
    if (dumpdisk::IsDiskSource(request.source)) {
        reader = dumpdisk::CreateReader(queue, request.source, mBricks, error);
        if (!reader) {
            DestroyChain();
            return false;
        }
    } else if (dumpnet::IsNetSource(request.source)) {
        reader = dumpnet::CreateReader(queue, request.source, mBricks, error);
        if (!reader) {
            DestroyChain();
            return false;
        }
    } else {
        reader = dumpfile::CreateReader(queue, request.source, mBricks, error);
        if (!reader) {
            DestroyChain();
            return false;
        }
    }
    TBrickConfig pc = parserConfig(queue);
    CBrick* parser = CBrickLoader::CreateBrick(FOURCC("Pars"), pc);
    if (!parser) {
        error = QStringLiteral("no parser plug-in in %1").arg(CBrickLoader::PluginFolder());
        DestroyChain();
        return false;
    }
    mBricks.push_back(parser);
    parser->ConnectAfter(reader);

    auto* source = new cDumpSource;
    mBricks.push_back(source);
    TBrickConfig sc;
    sc.queue = queue;
    source->Create(sc);
    source->SetReader(reader);
    source->SetStreamCount(int(channels.size()));
    source->OnRange([this](bool valid, uint64_t s, uint64_t e) { OnRange(valid, s, e); });

    mSinks.assign(channels.size(), TSinkState{});
    for (size_t i = 0; i < channels.size(); ++i) {
        TBrickConfig config = StreamConfig(channels[i]);
        config.queue = queue;
        CBrick* stream = CBrickLoader::CreateBrick(FOURCC("Strm"), config);
        if (!stream) {
            error = QStringLiteral("no stream plug-in for channel %1 in %2")
                        .arg(channels[i])
                        .arg(CBrickLoader::PluginFolder());
            DestroyChain();
            return false;
        }
        mBricks.push_back(stream);
        mStreams.push_back(stream);
        stream->ConnectAfter(source);
        stream->ConnectAfter(parser);
        mSinks[i].channel = channels[i];

        // The engine's view of the stream: its tags and notifications drive the play.
        auto* tap = new cDumpSink(int(i), channels[i],
                                  [this](int s, uint32_t ch, const cMemBlock& b) { OnSinkBlock(s, ch, b); });
        mBricks.push_back(tap);
        tap->Create(sc);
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
            out->Create(sc);
            out->ConnectAfter(last);
        }
    }
    mAttached = mAttach != nullptr;

    source->Start();
    const bool ok = WaitDone(error);
    if (!mTimedOut)
        DestroyChain();
    return ok;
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

void cDumpPlayer::OnRange(bool valid, uint64_t startMs, uint64_t endMs)
{
    ++mActivity;
    if (!valid) {
        Finish(false, QStringLiteral("no recordings in the archive"));
        return;
    }
    mFrom = std::max(mFrom, startMs);
    mTo = std::min(mTo, endMs);
    if (mFrom > mTo) {
        Finish(true);
        return;
    }
    TCmdPlay play;
    play.time = mFrom;
    play.direction = kPlayForward;
    play.speed = 1;
    const cMemBlock block = cCommandBlock<TCmdPlay, mk::kPlay>(&play);
    for (CBrick* stream : mStreams)
        stream->enqueueControl(block);
}

void cDumpPlayer::Request(uint64_t timeMs, uint32_t mode)
{
    TCmdRequestChunk request;
    request.time = timeMs;
    request.mode = mode;
    const cMemBlock block = cCommandBlock<TCmdRequestChunk, mk::kRequestChunk>(&request);
    for (CBrick* stream : mStreams)
        stream->enqueueControl(block);
}

void cDumpPlayer::OnSinkBlock(int sink, uint32_t channel, const cMemBlock& block)
{
    ++mActivity;
    if (mStopped)
        return;
    TSinkState& state = mSinks[size_t(sink)];
    if (block.GetType() == mk::kNotify) {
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

void cDumpPlayer::OnOutputBlock(int sink, uint32_t channel, const cMemBlock& block)
{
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
