/*
 * Turns one channel's video records into coded frames and tracks whether the camera is delivering.
 * A header sets the state and sends the configuration; a start tag then opens a chunk, its records
 * are joined and queued as frames, and the finish tag closes it with a bit rate. Headers, finish
 * tags and video records can each change the state, and only the normal state lets video frames
 * through. Preview records share the joining step but skip the state check and the queue.
 */
#include "bricks/streams/video/videostream.h"

#include "bricks/streams/base/streamoptions.h"
#include "bricks/messages/container/datarecord.h"

#include <cmath>
#include <limits>

namespace {

// What each state is announced with; a state without a code is not announced.
struct TStateMessage
{
    uint32_t msgClass;
    uint32_t code;
    const char* title;
    const char* text;
};

TStateMessage messageOf(TStreamState state)
{
    switch (state) {
    case kStateNoHeader:
        return {mk::kMsgWarning, mk::kMsgWaitSync, "No Header", "Wait for stream sync"};
    case kStateDisabledBySetup:
        return {mk::kMsgWarning, mk::kMsgOffBySetup, "Disabled", "Camera disabled by setup"};
    case kStateNormal:
        // Returning to normal sends a clear message, which takes back the warning or error
        // announced before.
        return {mk::kMsgClear, mk::kMsgClear, "", ""};
    case kStateDisabledByDetector:
        return {mk::kMsgGeneral, mk::kMsgOffByDetector, "Disabled", "Camera disabled by motion detector"};
    case kStateSignalLost:
        return {mk::kMsgError, mk::kMsgSignalLost, "Signal lost", "No signal from camera"};
    case kStateInitial:
        // The zero code returned below makes SendStateNotificationMessage stay silent.
        break;
    }
    return {0, 0, "", ""};
}

// A frame block of the record's bytes after its video head, joined once from the pieces, with the
// decoder's padding after them. The record's first piece holds the whole video head.
cVideoFrameBlock codedFrame(const cRecordPieces& record, const TVideoData& info, uint32_t kind)
{
    // The subtraction would wrap for a record shorter than the video head, so callers first check
    // that the first piece holds one.
    const size_t bytes = record.Size() - sizeof(DATA_T_VIDEO);
    cVideoFrameBlock frame = cVideoFrameBlock::WithTail(info, uint32_t(bytes), kCodedFramePadding, kind);
    record.CopyTo(sizeof(DATA_T_VIDEO), frame.GetWritableExtra());
    return frame;
}

} // namespace

CVRC3StreamVideo::CVRC3StreamVideo() : mHeader(cMemBlock())
{
    mKind = kStreamKindVideo;
}

CVRC3StreamVideo::~CVRC3StreamVideo() = default;

bool CVRC3StreamVideo::onCtrl(const cMemBlock& block)
{
    switch (block.GetType()) {
    // The general activity query is rewritten as a request for this brick's channel, with the same
    // time range and cell count.
    case mk::kGetActivity:
        if (markVisited(block, this)) {
            if (const auto* get = payloadOf<TCmdGetActivity>(block)) {
                TVRC3ActivityRequest request;
                request.from = get->from;
                request.to = get->to;
                request.cells = get->cells;
                request.channel = mChannel;
                SendCmd(cActivityRequestCmd(&request));
            }
        }
        return true;
    case mk::kPTZCommand:
    case mk::kGetPreview:
        SendCmd(block);
        return true;
    default:
        return CVRC3Stream::onCtrl(block);
    }
}

bool CVRC3StreamVideo::onData(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kStreamTag:
        OnTag(block);
        return true;
    case mk::kVRC3IndexPreview:
        // The index time is multiplied by 1000 to match the millisecond offsets that OnPreview
        // adds to it. The cast comes first, so the product is 64 bits wide.
        if (const auto* index = payloadOf<IDX_T>(block))
            mPreviewTime = uint64_t(index->time) * 1000;
        return true;
    case mk::kVRC3ArchiveHeaderPreview:
    case mk::kVRC3HeaderPreview:
    case mk::kVRC3DataPreview:
        return true;
    case mk::kVRC3Video:
    case mk::kVRC3Preview: {
        const std::optional<DATA_T> head = recordHeadOf(block);
        // Add returns true once the record is complete; until then the piece is just kept. Video
        // and preview records go through the same mPieces.
        if (!head || head->channel != mChannel || !mPieces.Add(block))
            return true;
        if (block.GetType() == mk::kVRC3Preview) {
            OnPreview(mPieces);
        } else {
            OnVideo(mPieces);
            // Records are counted even when OnVideo drops them. An empty record therefore still
            // counts, and a chunk with a lost signal isn't taken for one switched off by the
            // detector.
            ++mFramesInChunk;
        }
        return true;
    }
    default:
        return CVRC3Stream::onData(block);
    }
}

bool CVRC3StreamVideo::onNotify(const cMemBlock& block)
{
    CVRC3Stream::onNotify(block);
    if (notifySubKind(block) == mk::kNotifyMessage) {
        const auto* message = payloadOf<TNotifyMessage>(block);
        // A clear message from elsewhere would also wipe this channel's own warning, so the
        // current state is announced again.
        if (message && message->msgClass == mk::kMsgClear)
            SendStateNotificationMessage();
    }
    return true;
}

void CVRC3StreamVideo::ProcessActivityHist(const cMemBlock& gist)
{
    const auto* record = payloadOf<TActivityGist>(gist);
    if (record && record->channel == mChannel)
        SendData(gist);
}

void CVRC3StreamVideo::OnChunkCmd(const cMemBlock&)
{
    // Only the first request finds the initial state; from then on the channel reports that it
    // waits for a header.
    if (mState == kStateInitial)
        OnChangeState(mState, kStateNoHeader);
}

// ---- header and configuration

bool CVRC3StreamVideo::OnHeader(const cMemBlock& header)
{
    const HDR_T* record = payloadOf<HDR_T>(header);
    const STREAM_T& entry = EntryOf(header);
    // The state has to be settled first, because SendConfiguration leaves out the video details of
    // a channel disabled by setup. It also reads mHeader, mShareCount and mSourceName, so they are
    // filled before the call.
    CheckStateOnHeader(entry);
    mHeader = cHeaderBlock(header);
    uint32_t videoEntries = 0;
    for (const STREAM_T& s : record->streams)
        if (s.type == 1)
            ++videoEntries;
    // With three cameras channel 0 gets half of the recorder's frame budget, the others a quarter each.
    mShareCount = videoEntries == 3 ? (mChannel == 0 ? 2 : 4) : videoEntries;
    mSourceName = record->name;
    SendConfiguration(entry);
    return true;
}

void CVRC3StreamVideo::SendConfiguration(const STREAM_T& entry)
{
    TVideoStreamCfg cfg;
    cfg.cfgClass = mk::kVideoCfg;
    // For a disabled channel the format, size and rate keep the defaults of TVideoStreamCfg, while
    // the names and chunk duration are still sent.
    if (mState != kStateDisabledBySetup) {
        cfg.outputFormat = streamoptions::fourcc(entry.codec);
        cfg.outputKind = mk::kCodedVideo;
        cfg.width = uint32_t(streamoptions::number(entry.options, "-width="));
        cfg.height = uint32_t(streamoptions::number(entry.options, "-height="));
        // Frames per chunk, at three times the base rate: "-base_fps=25" gives 75.
        mBaseRate = float(3 * streamoptions::number(entry.options, "-base_fps="));
        cfg.motionMask = streamoptions::text(entry.options, "-motion_mask=");
        cfg.maskColumns = 22;
        cfg.maskRows = 18;
        // A missing "-fdiv=" reads as 0 and becomes 1, which also rules out a division by zero
        // below.
        int64_t divisor = streamoptions::number(entry.options, "-fdiv=");
        if (divisor <= 0)
            divisor = 1;
        // Without video entries there is no share to divide by, so the rate is marked as not a
        // number.
        if (mShareCount == 0) {
            mFrameRate = std::numeric_limits<float>::quiet_NaN();
        } else {
            // Without a base rate the budget of 75 frames is shared: two cameras get 37.5 each,
            // and "-fdiv=2" makes that ceil(18.75) = 19. Dividing by the chunk length then gives
            // frames per millisecond.
            float perChunk = mBaseRate >= 1.0f ? mBaseRate : 75.0f / float(mShareCount);
            if (divisor != 1)
                perChunk = std::ceil(perChunk / float(divisor));
            mFrameRate = perChunk / float(vrc3::kChunkMs);
        }
        cfg.frameRate = mFrameRate;
        if (const HDR_T* record = payloadOf<HDR_T>(mHeader)) {
            cfg.encoding = record->texts[1];
            cfg.timeZone = record->texts[2];
        }
    }
    cfg.chunkDuration = vrc3::kChunkMs;
    cfg.reserved = 0;
    if (!entry.name.isEmpty())
        cfg.channelName = entry.name;
    cfg.archiveName = mSourceName;
    SendData(cNotifyBlock<TVideoStreamCfg>(&cfg));
}

// ---- states

void CVRC3StreamVideo::SendStateNotificationMessage()
{
    const TStateMessage m = messageOf(mState);
    if (m.code == 0)
        return;
    SendData(messageNotify(GetSignature(), kStreamLevel, m.msgClass, m.code, QString::fromLatin1(m.title),
                           QString::fromLatin1(m.text)));
}

void CVRC3StreamVideo::OnChangeState(TStreamState, TStreamState to)
{
    // The state is stored before the announcement, since the message is chosen from mState.
    // Setting the same state again repeats its message.
    mState = to;
    SendStateNotificationMessage();
}

void CVRC3StreamVideo::CheckStateOnHeader(const STREAM_T& entry)
{
    if (entry.type == 0)
        OnChangeState(mState, kStateDisabledBySetup);
    else if (mState == kStateInitial || mState == kStateNoHeader || mState == kStateDisabledBySetup)
        OnChangeState(mState, kStateNormal);
}

void CVRC3StreamVideo::CheckStateOnTag(uint32_t subKind)
{
    // A chunk without any record of the channel: the motion detector has switched the camera off.
    if (subKind == mk::kTagFinish && (mState == kStateNormal || mState == kStateSignalLost) &&
        mFramesInChunk == 0)
        OnChangeState(mState, kStateDisabledByDetector);
}

void CVRC3StreamVideo::CheckStateOnData(const DATA_T_VIDEO& head)
{
    // A record of length 0 means no signal. The no-header and setup states are left alone here, as
    // only a header may end them.
    if (head.length != 0) {
        if (mState == kStateDisabledByDetector || mState == kStateSignalLost)
            OnChangeState(mState, kStateNormal);
    } else if (mState == kStateNormal || mState == kStateDisabledByDetector) {
        OnChangeState(mState, kStateSignalLost);
    }
}

// ---- tags and frames

void CVRC3StreamVideo::OnTag(const cMemBlock& tag)
{
    const TStreamTag* record = payloadOf<TStreamTag>(tag);
    if (!record)
        return;
    TStreamTag copy = *record;
    copy.streamKind = mKind;
    if (copy.subKind == mk::kTagFinish) {
        // Bits of the chunk divided by three, the same factor as in the base rate: 300000 bytes
        // give 800000. The counters are still intact here, because only the next start tag clears
        // them.
        copy.rate = mBytesInChunk * 8u / 3u;
        CheckStateOnTag(copy.subKind);
    } else if (copy.subKind == mk::kTagStart) {
        mChunkTime = copy.time;
        mFramesInChunk = 0;
        mBytesInChunk = 0;
    }
    // Tags take the same queue as the frames, so they keep their place around them.
    QueueBlock(cStreamTagBlock(&copy));
}

void CVRC3StreamVideo::FillFrameInfo(const DATA_T_VIDEO& head, TVideoData& info) const
{
    info.frameType = head.frameType;
    info.reserved2 = 0;
    info.time = mChunkTime + vrc3::frameOffsetMs(head.frameType, head.timeOffset);
    info.width = uint32_t(mFrameWidth);
    info.height = uint32_t(mFrameHeight);
    info.bytesPerPixel = 0;
    info.value5 = head.value5();
    info.flagBit = head.flagBit() ? 1 : 0;
}

void CVRC3StreamVideo::OnVideo(const cRecordPieces& record)
{
    const std::optional<DATA_T_VIDEO> head = videoHeadOf(record.First());
    if (!head)
        return;
    // The check runs before the state test so that the record that ends a signal loss is itself
    // queued. An empty record never leaves the state normal, so it is dropped below.
    CheckStateOnData(*head);
    if (mState != kStateNormal)
        return;
    TVideoData info;
    FillFrameInfo(*head, info);
    const cVideoFrameBlock frame = codedFrame(record, info, mk::kCodedVideo);
    mBytesInChunk += uint32_t(frame.GetExtraSize());
    QueueBlock(frame);
}

void CVRC3StreamVideo::OnPreview(const cRecordPieces& record)
{
    const std::optional<DATA_T_VIDEO> head = videoHeadOf(record.First());
    if (!head)
        return;
    TVideoData info;
    FillFrameInfo(*head, info);
    // FillFrameInfo has based the time on the current chunk; a preview belongs to the last preview
    // index instead, so this must follow it.
    info.time = mPreviewTime + vrc3::frameOffsetMs(head->frameType, head->timeOffset);
    SendData(codedFrame(record, info, mk::kCodedPreview));
}
