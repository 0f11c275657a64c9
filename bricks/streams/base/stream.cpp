/*
 * Passes chunk requests on towards the source and releases the blocks of one channel in answer to
 * them. Blocks wait in a queue, and each counted request lets it run up to and including one
 * finish tag. Requests beyond the known time range, in the direction of play, are answered here
 * with an empty chunk. Nothing is queued before the first header, and a reset clears both the
 * queue and the count. Derived bricks supply the blocks through QueueBlock.
 */
#include "bricks/streams/base/stream.h"

#include "platform/gantry/debuglog.h"
#include "bricks/messages/container/format.h"

#include <QThread>


namespace {

// The channel number of the configuration's parameter text: leading white space and a sign are
// skipped, then the leading digits are read; 0 when there are none.
uint32_t channelOf(const TBrickConfig& config)
{
    const std::string_view text = TBrickConfig::Text(config.param);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    uint64_t n = 0;
    // Clamping at every digit keeps n * 10 within 64 bits, so an overlong number ends at
    // UINT32_MAX and does not wrap. The skipped sign has no effect: "-5" gives 5.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = std::min<uint64_t>(n * 10 + uint64_t(text[i] - '0'), UINT32_MAX);
    return uint32_t(n);
}

// A static entry, so that EntryOf can return a reference when there is no real one.
const STREAM_T& emptyEntry()
{
    static const STREAM_T entry;
    return entry;
}

} // namespace

CVRC3Stream::CVRC3Stream() : mRecord(cMemBlock()) {}

CVRC3Stream::~CVRC3Stream() = default;

void CVRC3Stream::onCreate(const TBrickConfig& config)
{
    mChannel = channelOf(config);
}

bool CVRC3Stream::onCtrl(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kGetTimeRange:
        SendCmd(block);
        break;
    case mk::kRequestChunk:
        OnChunkRequest(block);
        break;
    case mk::kPlay:
        // The direction decides at which end of the range OnChunkRequest answers by itself.
        if (const auto* play = payloadOf<TCmdPlay>(block))
            mForward = play->direction != 0;
        SendCmd(block);
        break;
    default:
        break;
    }
    return true;
}

bool CVRC3Stream::onData(const cMemBlock& block)
{
    if (block.GetType() != mk::kVRC3Header || !payloadOf<HDR_T>(block))
        return true;
    const bool handled = OnHeader(block);
    // Set after OnHeader, so blocks queued from within the first call are still dropped by
    // QueueBlock.
    mHeaderSeen = true;
    return handled;
}

bool CVRC3Stream::onNotify(const cMemBlock& block)
{
    switch (notifySubKind(block)) {
    case mk::kTimeRange:
        if (const auto* range = payloadOf<TSrcTimeRange>(block)) {
            mRangeStart = range->start;
            mRangeEnd = range->end;
        }
        return CBrick::onNotify(block);
    case mk::kVRC3Reset:
        OnReset(block);
        return true;
    case mk::kActivityGist:
        ProcessActivityHist(block);
        return true;
    case mk::kEventList:
        OnEvents(block);
        return true;
    case mk::kEventList2:
        OnEvents2(block);
        return true;
    default:
        return CBrick::onNotify(block);
    }
}

void CVRC3Stream::DoReset()
{
    // Cleared together: old blocks must not answer new requests, and old requests must not release
    // new blocks.
    mQueue.clear();
    mOutstanding = 0;
}

void CVRC3Stream::ProcessActivityHist(const cMemBlock&) {}

bool CVRC3Stream::OnHeader(const cMemBlock&)
{
    return false;
}

const STREAM_T& CVRC3Stream::EntryOf(const cMemBlock& header) const
{
    const HDR_T* record = payloadOf<HDR_T>(header);
    // The channel comes from free text and can be any 32-bit number, so it is checked before it
    // indexes the streams.
    if (!record || mChannel >= uint32_t(HDR_T::kStreams))
        return emptyEntry();
    return record->streams[mChannel];
}

// ---- chunk requests

void CVRC3Stream::OnChunkRequest(const cMemBlock& block)
{
    if (!markVisited(block, this))
        return;
    const TCmdRequestChunk* request = payloadOf<TCmdRequestChunk>(block);
    if (!request)
        return;
    const uint64_t t = request->time;
    // A request at the start of the range during forward play, or at its end during backward play,
    // still goes to the source.
    const bool before = t <= mRangeStart && !mForward;
    const bool after = t >= mRangeEnd && mForward;
    if (before || after) {
        AnswerWithEmptyChunk(*request, before);
        return;
    }
    OnChunkCmd(block);
    // Counted before the flush, because FlushQueue releases nothing at a count of zero. If the
    // queue already holds a finish tag for each open request, the count falls back to zero and the
    // source is not asked.
    ++mOutstanding;
    if (mHeaderSeen)
        FlushQueue();
    if (mOutstanding > 0)
        SendCmd(block);
}

void CVRC3Stream::AnswerWithEmptyChunk(const TCmdRequestChunk& request, bool beforeRange)
{
    // Before the first header the tags would be dropped, so such a request is not counted: a
    // count that no finish tag can close would let a later chunk run on into the next.
    if (!mHeaderSeen)
        return;
    ++mOutstanding;
    const uint64_t t = request.time;
    // Whole chunk lengths between the range and the requested time. A request 2.5 lengths past the
    // end gives 2, and kNext makes it 3, so repeated requests keep moving away from the range.
    uint64_t n = (beforeRange ? mRangeStart - t : t - mRangeEnd) / vrc3::kChunkMs;
    if (request.mode == TCmdRequestChunk::kNext)
        ++n;
    const uint64_t chunkTime = beforeRange ? mRangeStart - n * vrc3::kChunkMs : mRangeEnd + n * vrc3::kChunkMs;

    TStreamTag start;
    start.time = chunkTime;
    start.subKind = mk::kTagStart;
    start.streamKind = mKind;
    start.channel = mChannel;
    // Both tags go through the queue, behind anything still waiting there, and the finish tag
    // closes the request counted above.
    QueueBlock(cStreamTagBlock(&start));
    TStreamTag finish;
    finish.time = chunkTime + kEmptyChunkMs;
    finish.subKind = mk::kTagFinish;
    finish.streamKind = mKind;
    QueueBlock(cStreamTagBlock(&finish));
}

void CVRC3Stream::QueueBlock(const cMemBlock& block)
{
    if (!mHeaderSeen)
        return;
    mQueue.push_back(block);
    FlushQueue();
}

void CVRC3Stream::FlushQueue()
{
    while (mOutstanding > 0 && !mQueue.empty()) {
        // The block is taken out and the count lowered before SendData, so a new request made
        // during the send would find both up to date.
        const cMemBlock block = mQueue.front();
        mQueue.pop_front();
        // With one request open, whatever follows this tag stays queued until the next request.
        if (streamTagKind(block) == mk::kTagFinish)
            --mOutstanding;
        SendData(block);
    }
}

// ---- records split into pieces

bool CVRC3Stream::AssembleRecord(const cMemBlock& piece)
{
    // mRecord keeps the previous record until a new one is complete, so it should be read only
    // after this returned true.
    if (!mPieces.Add(piece))
        return false;
    mRecord = mPieces.Joined();
    return true;
}

// ---- notifications

void CVRC3Stream::OnReset(const cMemBlock& block)
{
    // The old state goes before readiness is announced, so that requests made in reply start from
    // an empty queue.
    DoReset();
    TReadyNotification ready;
    if (const auto* reset = payloadOf<TVRC3ResetNotify>(block)) {
        ready.time = reset->play.time;
        ready.direction = reset->play.direction;
        ready.speed = reset->play.speed;
    }
    cDebugLog::Write_to_log(QStringLiteral("'%1' in thread 0x%2; send CReadyNotification")
                                .arg(QStringLiteral("CVRC3Stream::onNotify"),
                                     QString::number(quintptr(QThread::currentThreadId()), 16)));
    SendData(cNotifyBlock<TReadyNotification>(&ready));
}

void CVRC3Stream::OnEvents(const cMemBlock& block)
{
    const TEventList* events = payloadOf<TEventList>(block);
    if (!events)
        return;
    TEventList mine;
    for (const TEventItem& item : events->items)
        if (item.channel == mChannel)
            mine.items.append(item);
    // Nothing is sent when no event belongs to this channel.
    if (!mine.items.isEmpty())
        SendData(cNotifyBlock<TEventList>(&mine));
}

void CVRC3Stream::OnEvents2(const cMemBlock& block)
{
    const TEventList2* events = payloadOf<TEventList2>(block);
    if (!events)
        return;
    // The received record is const, so the other channels are taken out of a copy.
    TEventList2 copy = *events;
    if (eventList2KeepChannel(copy.bytes, mChannel))
        SendData(cNotifyBlock<TEventList2>(&copy));
}
