/*
 * Queues live bytes as pieces cut at the framer's marks and limits how many may wait. append cuts
 * and pushes the pieces, then enforceCap drops old chunks, while take removes from the front;
 * mBytes stays the sum of the waiting sizes throughout. When the chunk dropped is the last one
 * queued, mSkipToChunk makes push discard its later pieces too.
 */
#include "bricks/readers/net/livequeue.h"

#include <algorithm>
#include <optional>

int cLiveQueue::append(const QByteArray& bytes, const std::vector<cArchiveFramer::TMark>& marks)
{
    qsizetype from = 0;
    TPiece current;
    // Offsets must ascend. Bytes before the first mark continue the previous chunk: 100 bytes with
    // an index mark at 40 give an unmarked piece of 40 and a chunk start of 60.
    for (const cArchiveFramer::TMark& m : marks) {
        const qsizetype at = qsizetype(std::min<uint64_t>(m.offset, uint64_t(bytes.size())));
        if (at > from) {
            current.bytes = bytes.mid(from, at - from);
            push(current);
        }
        current = TPiece{};
        current.chunkStart = m.kind == cArchiveFramer::eMark::Index;
        current.header = m.kind == cArchiveFramer::eMark::Header;
        from = at;
    }
    if (bytes.size() > from) {
        current.bytes = from == 0 ? bytes : bytes.mid(from);
        push(current);
    }
    return enforceCap();
}

void cLiveQueue::push(TPiece piece)
{
    if (mSkipToChunk) {
        if (piece.chunkStart)
            mSkipToChunk = false;
        else if (!piece.header)
            return;
    }
    mBytes += uint64_t(piece.bytes.size());
    mPieces.push_back(std::move(piece));
}

int cLiveQueue::enforceCap()
{
    int dropped = 0;
    while (mBytes > mCap) {
        // Header pieces at the front stay; the oldest chunk after them ends where the next begins.
        size_t begin = 0;
        while (begin < mPieces.size() && mPieces[begin].header)
            ++begin;
        if (begin == mPieces.size())
            break;
        size_t end = begin + 1;
        while (end < mPieces.size() && !mPieces[end].chunkStart)
            ++end;
        // The latest header in the dropped range goes back to the front. With a cap of 10 and
        // pieces of header 2, chunk 5 and chunk 6, the total falls from 13 to 6, then rises to 8
        // with the header.
        std::optional<TPiece> header;
        for (size_t i = 0; i < end; ++i) {
            if (mPieces[i].header)
                header = mPieces[i];
            mBytes -= uint64_t(mPieces[i].bytes.size());
        }
        const bool wasLast = end == mPieces.size();
        mPieces.erase(mPieces.begin(), mPieces.begin() + ptrdiff_t(end));
        if (header) {
            mBytes += uint64_t(header->bytes.size());
            mPieces.push_front(std::move(*header));
        }
        ++dropped;
        if (wasLast) {
            mSkipToChunk = true; // the rest of the chunk still arriving goes too
            break;
        }
    }
    return dropped;
}

QByteArray cLiveQueue::take()
{
    TPiece p = std::move(mPieces.front());
    mPieces.pop_front();
    mBytes -= uint64_t(p.bytes.size());
    return p.bytes;
}

void cLiveQueue::clear()
{
    mPieces.clear();
    mBytes = 0;
    mSkipToChunk = false;
}
