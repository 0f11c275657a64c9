/*
 * Serves archived recordings: it builds a parser and a reader, asks the reader for its archive
 * list and reduces the answer to one time range. Control blocks enter through onCtrl and are
 * relayed to the reader, answered from the range or handled as logins. A play waits in
 * mPendingPlays until enough equal ones have come and the range is valid. Range queries and plays
 * that come too early set flags, which OnArchives acts on when the list arrives.
 */
#include "bricks/sources/file/filesource.h"

#include "platform/gantry/brickloader.h"
#include "platform/gantry/debuglog.h"
#include "bricks/messages/catalogue/wire.h"
#include "bricks/messages/catalogue/blocks.h"
#include "bricks/sources/saver/saver.h"

#include <algorithm>
#include <memory>

CVRC3FileSource::CVRC3FileSource() = default;

CVRC3FileSource::~CVRC3FileSource() = default;

void CVRC3FileSource::onCreate(const TBrickConfig& config)
{
    Log("CVRC3FileSource::onCreate");
    mParser = MakeParser();

    // The reader inherits the source's own configuration, so its texts and queue carry over; only
    // the class, the formats and the output kind are replaced.
    TBrickConfig rc = config;
    rc.brickClass = FOURCC("Read");
    rc.inFormat = mk::kFormatVrc3;
    rc.outFormat = mk::kFormatVrc3;
    rc.outKind = mk::kRawData;
    mReader = CBrickLoader::CreateBrick(FOURCC("Read"), rc);
    if (!mReader)
        return;
    // The reader's commands (archive list, login requests) reach this source.
    ConnectOwned(mReader);
    if (mParser)
        mParser->ConnectAfter(mReader);
    Add(mReader);
    const uint32_t unused = 0;
    // Asked last, after ConnectOwned, so that the list has a way back to onCtrl.
    ToReader(cArchivesRequestCmd(&unused));
}

bool CVRC3FileSource::onData(const cMemBlock&)
{
    return true;
}

bool CVRC3FileSource::onCtrl(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kSafeModeOn:
    case mk::kSafeModeOff:
    case mk::kChannelOn:
    case mk::kVRC3ActivityRequest:
        ToReader(block);
        break;
    case mk::kGetPreview:
        if (markVisited(block, this))
            ToReader(block);
        break;
    case mk::kGetTimeRange:
        if (markVisited(block, this))
            OnCmdGetTimeRange();
        break;
    case mk::kRequestChunk:
        if (markVisited(block, this))
            OnChunkRequest(block);
        break;
    // Plays skip the markVisited check used above: OnCmdPlay counts equal arrivals, so the repeat
    // from each stream has to get through.
    case mk::kPlay:
        OnCmdPlay(block);
        break;
    case mk::kArchivesInfo:
        OnArchives(block);
        break;
    default:
        OnLoginCommand(block);
        break;
    }
    return true;
}

void CVRC3FileSource::GetQueueReceiver(cWorkerThreadReceiver** queue)
{
    *queue = mConfig.queue;
}

void CVRC3FileSource::AddBrick(CBrick* brick)
{
    FileBySignature(brick);
}

// Until a list with a usable row has come, the caller gets start at the 64-bit maximum and end at
// 0, with no other sign of failure.
void CVRC3FileSource::GetTimeRange(uint64_t& start, uint64_t& end)
{
    start = mStart;
    end = mEnd;
}

CBrick* CVRC3FileSource::CreateStream(uint32_t channel)
{
    CBrick* stream = MakeStream(channel, "CVRC3FileSource::CreateStream");
    if (!stream)
        return nullptr;
    stream->ConnectAfter(this);
    if (mParser)
        stream->ConnectAfter(mParser);
    // Filing the stream raises the number of equal plays DelayedSendPlay waits for, also for those
    // already queued.
    AddBrick(stream);
    ChannelOnToReader(channel);
    Log("CVRC3FileSource::CreateStream", QStringLiteral("send ChannelOn and TimeRange"));
    // The list may have been handled before this stream existed, so the known range is sent again.
    if (TimeRangeValid())
        SendTimeRange();
    return stream;
}

CBrick* CVRC3FileSource::CreateSaver(VideoSaving::TSaverParams* params)
{
    auto saver = std::make_unique<CVRC3Saver>();
    TBrickConfig c = ChildConfig();
    TBrickConfig::PutPointer(c.param, params);
    if (!saver->Create(c))
        return nullptr;
    mSaver = saver.release();
    if (mParser)
        mSaver->ConnectAfter(mParser);
    ConnectOwned(mSaver);
    return mSaver;
}

// ---- time range

void CVRC3FileSource::OnArchives(const cMemBlock& block)
{
    const auto* info = payloadOf<TArchivesInfo>(block);
    if (!info)
        return;
    // Starting from an empty range lets a new list replace the old one; without a usable row the
    // range stays invalid.
    mStart = ~uint64_t(0);
    mEnd = 0;
    // The loop is bounded by the rows that fit in the block as well as by the announced count; the
    // division drops an incomplete last row.
    const size_t rows = (block.GetSize() - sizeof(TArchivesInfo)) / TArchiveEntry::kSize;
    const auto* bytes = static_cast<const uint8_t*>(block.GetData()) + sizeof(TArchivesInfo);
    for (size_t i = 0; i < std::min<size_t>(rows, info->count); ++i) {
        const auto row = decoded<TArchiveEntry>({bytes + i * TArchiveEntry::kSize, TArchiveEntry::kSize});
        // Times are taken as signed 64-bit numbers: a 32-bit count of seconds turns negative in
        // 2038 and would drop every recording made since.
        if (!row || int64_t(row->start) < 0 || int64_t(row->end) < 0)
            continue;
        // Rows 1000 to 5000 and 3000 to 9000 give 1000 to 9000; gaps between recordings are not
        // kept.
        mStart = std::min(mStart, row->start);
        mEnd = std::max(mEnd, row->end);
    }
    if (mTimeRangeWanted)
        SendTimeRange();
    if (mPlayWanted)
        DelayedSendPlay();
}

void CVRC3FileSource::SendTimeRange()
{
    Log("CVRC3FileSource::SendTimeRange");
    TSrcTimeRange range;
    range.start = mStart;
    range.end = mEnd;
    range.source = this;
    SendData(cNotifyBlock<TSrcTimeRange>(&range));
    mTimeRangeWanted = false;
}

void CVRC3FileSource::OnCmdGetTimeRange()
{
    Log("CVRC3FileSource::OnCmdGetTimeRange");
    if (TimeRangeValid()) {
        // Once a range is known, OnCmdPlay may warn again if it is lost later.
        mRangeWarningSent = false;
        SendTimeRange();
        return;
    }
    mTimeRangeWanted = true;
    SendWarning(mk::kMsgWaitTimeRange, QStringLiteral("Wait time range"),
                QStringLiteral("Wait time range data from source"));
}

// ---- warnings and chunks

void CVRC3FileSource::SendWarning(uint32_t code, const QString& title, const QString& text)
{
    SendData(messageNotify(GetSignature(), kSourceLevel, mk::kMsgWarning, code, title, text));
    mWarningShown = true;
}

void CVRC3FileSource::ClearWarning()
{
    if (!mWarningShown)
        return;
    SendData(messageNotify(GetSignature(), kSourceLevel, mk::kMsgClear, 0));
    mWarningShown = false;
}

void CVRC3FileSource::OnChunkRequest(const cMemBlock& block)
{
    Log("CVRC3FileSource::OnChunkRequest");
    if (const auto* request = payloadOf<TCmdRequestChunk>(block))
        ToReader(cChunkRequestCmd(request));
    ClearWarning();
}

// ---- play

void CVRC3FileSource::OnCmdPlay(const cMemBlock& block)
{
    const auto* play = payloadOf<TCmdPlay>(block);
    if (!play)
        return;
    Log("CVRC3FileSource::OnCmdPlay",
        QStringLiteral("speed is '%1'").arg(cDebugLog::Speed_to_str(play->speed)));
    auto same = [&](const TPendingPlay& p) {
        return p.time == play->time && p.direction == play->direction && p.speed == play->speed;
    };
    // With three streams, the first play is stored with count 1, an equal second makes it 2 and
    // the third makes it 3, which lets DelayedSendPlay send it. A different time, direction or
    // speed starts its own entry.
    auto it = std::find_if(mPendingPlays.begin(), mPendingPlays.end(), same);
    if (it != mPendingPlays.end()) {
        ++it->count;
    } else {
        if (mPendingPlays.size() >= kMaxPendingPlays)
            mPendingPlays.erase(mPendingPlays.begin());
        mPendingPlays.push_back({play->time, play->direction, play->speed, 1});
    }
    DelayedSendPlay();
    if (TimeRangeValid()) {
        mPlayWanted = false;
        return;
    }
    if (!mRangeWarningSent) {
        mRangeWarningSent = true;
        SendWarning(mk::kMsgNoTimeRange, QStringLiteral("Time range is not assigned."),
                    QStringLiteral("Archives time range is not assigned currently."));
    }
    mPlayWanted = true;
}

void CVRC3FileSource::DelayedSendPlay()
{
    if (!TimeRangeValid())
        return;
    const int32_t streams = int32_t(mStreams.size());
    for (size_t i = 0; i < mPendingPlays.size();) {
        const TPendingPlay p = mPendingPlays[i];
        // The count is compared with the streams present now: after one is removed a smaller count
        // is enough at the next pass, and with no streams a single play passes at once.
        if (p.count < streams) {
            ++i;
            continue;
        }
        Log("CVRC3FileSource::DelayedSendPlay",
            QStringLiteral("speed is '%1'").arg(cDebugLog::Speed_to_str(p.speed)));
        ToReader(play3Cmd(p.time, p.direction, p.speed));
        mPendingPlays.erase(mPendingPlays.begin() + ptrdiff_t(i));
    }
}
