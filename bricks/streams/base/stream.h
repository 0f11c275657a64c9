#pragma once

#include "bricks/streams/base/recordpieces.h"
#include "bricks/streams/base/streamblocks.h"

#include "platform/diduda/brick.h"
#include "bricks/messages/container/format.h"

#include <cstdint>
#include <deque>

// The base of the stream bricks: each cuts one channel out of the parsed archive and releases
// it downstream one whole chunk per chunk request. It keeps the chunk bookkeeping (requests, the
// empty chunks that answer requests outside the source's time range, the release queue), joins
// data records split into pieces, and handles the time range, reset, event and activity
// notifications and the ready notification.
class CVRC3Stream : public CBrick
{
public:
    // An empty chunk's finish tag lies this long after its start tag.
    static constexpr uint64_t kEmptyChunkMs = 2970;

    CVRC3Stream();
    ~CVRC3Stream() override;

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;

    // Called for each accepted chunk request inside the time range, before it is counted.
    virtual void OnChunkCmd(const cMemBlock& request) = 0;
    // Empties the release queue and forgets the outstanding requests.
    virtual void DoReset();
    // An activity histogram; dropped here.
    virtual void ProcessActivityHist(const cMemBlock& gist);
    // The archive header; false here.
    virtual bool OnHeader(const cMemBlock& header);

protected:
    // Drops the block until a header was handled; otherwise queues it and releases what the
    // outstanding requests allow.
    void QueueBlock(const cMemBlock& block);
    // Adds one piece of a data record to mPieces; true when the record is complete, and then
    // mRecord holds it joined.
    bool AssembleRecord(const cMemBlock& piece);
    // The stream entry of this brick's channel in an archive header ("Hdr3").
    const STREAM_T& EntryOf(const cMemBlock& header) const;

    uint32_t mChannel = 256;
    cRecordPieces mPieces;
    cDataBlock mRecord;
    int32_t mOutstanding = 0;
    uint64_t mRangeStart = 0;
    uint64_t mRangeEnd = ~uint64_t(0);
    uint32_t mKind = 0;
    bool mForward = true;
    bool mHeaderSeen = false;
    std::deque<cMemBlock> mQueue;

private:
    void OnChunkRequest(const cMemBlock& block);
    void AnswerWithEmptyChunk(const TCmdRequestChunk& request, bool beforeRange);
    void FlushQueue();
    void OnReset(const cMemBlock& block);
    void OnEvents(const cMemBlock& block);
    void OnEvents2(const cMemBlock& block);
};
