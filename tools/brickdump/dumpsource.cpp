/*
 * Sits between one archive reader and several streams, merging what the streams ask for. Start
 * requests the archive list, and OnArchives turns the answer into one time range, which it
 * announces. Plays are counted in mPlays and reach the reader only when the range is valid and
 * enough streams have sent the same one. SetReader must come before Start and before any stream
 * command.
 */
#include "dumpsource.h"

#include "parser/parserblocks.h"

#include "messages/catalogue/wire.h"

void cDumpSource::SetReader(CBrick* reader)
{
    mReader = reader;
    ConnectOwned(reader);
}

void cDumpSource::Start()
{
    const uint32_t unused = 0;
    mReader->enqueueControl(cCommandBlock<uint32_t, mk::kArchivesRequest>(&unused));
}

bool cDumpSource::onCtrl(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kArchivesInfo:
        OnArchives(block);
        break;
    case mk::kRequestChunk:
        // The same block can arrive by way of several streams; only its first visit becomes a
        // request to the reader.
        if (markVisited(block, this)) {
            if (const auto* request = payloadOf<TCmdRequestChunk>(block))
                mReader->enqueueControl(cChunkRequestCmd(request));
        }
        break;
    case mk::kPlay:
        if (const auto* play = payloadOf<TCmdPlay>(block)) {
            auto same = [&](const TPendingPlay& p) {
                return p.play.time == play->time && p.play.direction == play->direction &&
                       p.play.speed == play->speed;
            };
            auto it = std::find_if(mPlays.begin(), mPlays.end(), same);
            if (it == mPlays.end())
                it = mPlays.insert(mPlays.end(), TPendingPlay{*play, 0});
            // With three streams, the first two equal plays only raise the count; the third lets
            // SendPlays send one command.
            ++it->count;
            SendPlays();
        }
        break;
    case mk::kGetTimeRange:
        // A question that comes before the list is not answered here; OnArchives announces the
        // range once it is known.
        if (markVisited(block, this) && RangeValid())
            SendTimeRange();
        break;
    default:
        break;
    }
    return true;
}

void cDumpSource::OnArchives(const cMemBlock& block)
{
    const auto* info = payloadOf<TArchivesInfo>(block);
    if (!info)
        return;
    // Start values for min and max: if no row is usable they stay as they are and RangeValid is
    // false.
    mStart = ~uint64_t(0);
    mEnd = 0;
    const size_t rows = (block.GetSize() - sizeof(TArchivesInfo)) / TArchiveEntry::kSize;
    const auto* bytes = static_cast<const uint8_t*>(block.GetData()) + sizeof(TArchivesInfo);
    // Bounded by both numbers: a count of 5 in a block with room for 3 rows reads 3.
    for (size_t i = 0; i < std::min<size_t>(rows, info->count); ++i) {
        const auto row = decoded<TArchiveEntry>({bytes + i * TArchiveEntry::kSize, TArchiveEntry::kSize});
        // Skips times whose seconds turn negative in 32 bits, such as 2,147,483,648,000 ms.
        if (!row || int32_t(row->start / 1000) < 0 || int32_t(row->end / 1000) < 0)
            continue;
        mStart = std::min(mStart, row->start);
        mEnd = std::max(mEnd, row->end);
    }
    if (RangeValid())
        SendTimeRange();
    if (mOnRange)
        mOnRange(RangeValid(), mStart, mEnd);
    // Plays that came before the list were held back and can go now.
    SendPlays();
}

void cDumpSource::SendTimeRange()
{
    TSrcTimeRange range;
    range.start = mStart;
    range.end = mEnd;
    range.source = this;
    SendData(cNotifyBlock<TSrcTimeRange>(&range));
}

void cDumpSource::SendPlays()
{
    if (!RangeValid())
        return;
    for (auto it = mPlays.begin(); it != mPlays.end();) {
        if (it->count < mStreams) {
            ++it;
            continue;
        }
        TVRC3Play play;
        play.time = it->play.time;
        play.speed = it->play.speed;
        play.direction = it->play.direction;
        mReader->enqueueControl(cPlay3Cmd(&play));
        // erase gives the next element, so only the waiting branch advances the iterator. An equal
        // play that comes later starts a new count.
        it = mPlays.erase(it);
    }
}
