#pragma once

#include "diduda/brick.h"
#include "messages/catalogue/commandrecords.h"

#include <functional>
#include <vector>

// Stands in for the archive source brick at the head of brickdump's chain: it asks its reader for
// the archive list and announces the time range to the streams ("TimR"), turns the streams' chunk
// requests ("Chun", once per block) into chunk requests of the reader ("CRq3"), and sends the
// reader one play command ("Pla3") once every stream has passed the same "Play".
class cDumpSource : public CBrick
{
public:
    // Called in the chain's thread once the archive list has arrived; valid is false when the
    // list holds no usable entry.
    using RangeHandler = std::function<void(bool valid, uint64_t startMs, uint64_t endMs)>;

    // The reader's commands ("ArcA") reach this brick.
    void SetReader(CBrick* reader);
    void SetStreamCount(int count) { mStreams = count; }
    void OnRange(RangeHandler handler) { mOnRange = std::move(handler); }
    // Asks the reader for the archive list.
    void Start();

    bool onCtrl(const cMemBlock& block) override;

private:
    struct TPendingPlay
    {
        TCmdPlay play;
        int count = 0;
    };

    void OnArchives(const cMemBlock& block);
    void SendTimeRange();
    void SendPlays();
    bool RangeValid() const { return mStart != ~uint64_t(0) && mEnd != 0 && mEnd >= mStart; }

    CBrick* mReader = nullptr;
    int mStreams = 0;
    uint64_t mStart = ~uint64_t(0);
    uint64_t mEnd = 0;
    std::vector<TPendingPlay> mPlays;
    RangeHandler mOnRange;
};
