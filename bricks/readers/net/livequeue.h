#pragma once

#include "bricks/readers/net/archiveframer.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <vector>

// Live archive bytes waiting for the parser, in whole container blocks, cut into pieces where a
// header or index block begins. When the parser falls behind and the bytes waiting pass the cap,
// the oldest whole chunk is dropped (up to the next index block); the latest header block is kept
// so that the parser can still read what follows. A chunk longer than the cap is dropped as it
// arrives until the next index block.
class cLiveQueue
{
public:
    static constexpr uint64_t kDefaultCap = 32u << 20;

    explicit cLiveQueue(uint64_t capBytes = kDefaultCap) : mCap(capBytes) {}

    // Appends released bytes with the marks the framer reported for them. Returns the number of
    // chunks dropped to stay within the cap.
    int append(const QByteArray& bytes, const std::vector<cArchiveFramer::TMark>& marks);
    bool empty() const { return mPieces.empty(); }
    // The oldest piece; the queue must not be empty.
    QByteArray take();
    void clear();

    uint64_t bytes() const { return mBytes; }
    size_t pieces() const { return mPieces.size(); }
    uint64_t cap() const { return mCap; }

private:
    struct TPiece
    {
        QByteArray bytes;
        bool chunkStart = false; // begins with an index block
        bool header = false;     // begins with a header block
    };

    void push(TPiece piece);
    int enforceCap();

    std::deque<TPiece> mPieces;
    uint64_t mBytes = 0;
    uint64_t mCap;
    bool mSkipToChunk = false; // a chunk longer than the cap is being dropped
};
