/*
 * Gathers the pieces of a split record and joins them in order of arrival. Add holds the blocks
 * and tells when the record is complete; Joined then makes one block and fills it through CopyTo.
 * The pieces stay held until a new record starts or Clear is called.
 */
#include "bricks/streams/base/recordpieces.h"

#include "bricks/messages/container/format.h"

#include <cstring>

bool cRecordPieces::Add(const cMemBlock& piece)
{
    const std::optional<DATA_T> head = recordHeadOf(piece);
    if (!head)
        return false;
    const uint8_t pieceClass = head->pieceClass();
    if (pieceClass == vrc3::kPieceWhole || pieceClass == vrc3::kPieceFirst) {
        mPieces.assign(1, piece);
        mSize = piece.GetSize();
        return pieceClass == vrc3::kPieceWhole;
    }
    if (mPieces.empty())
        return false;
    // Later heads are not counted: with 4-byte heads, pieces of 100 and 54 bytes make 150.
    const size_t bytes = piece.GetSize() - sizeof(DATA_T);
    if (mSize + bytes > kMaxBytes || mPieces.size() >= kMaxPieces) {
        // With nothing held, the remaining pieces of the oversized record are dropped as well.
        Clear();
        return false;
    }
    mPieces.push_back(piece);
    mSize += bytes;
    return pieceClass == vrc3::kPieceLast;
}

void cRecordPieces::Clear()
{
    mPieces.clear();
    mSize = 0;
}

void cRecordPieces::CopyTo(size_t from, uint8_t* out) const
{
    size_t skip = from;
    for (size_t i = 0; i < mPieces.size(); ++i) {
        const std::span<const uint8_t> bytes = recordBytesAfter(mPieces[i], i == 0 ? 0 : sizeof(DATA_T));
        // Starting at 120 in pieces giving 100 and 50 bytes, the first is passed over and copying
        // begins at byte 20 of the second.
        if (skip >= bytes.size()) {
            skip -= bytes.size();
            continue;
        }
        std::memcpy(out, bytes.data() + skip, bytes.size() - skip);
        out += bytes.size() - skip;
        skip = 0;
    }
}

cDataBlock cRecordPieces::Joined() const
{
    if (mPieces.empty())
        return cDataBlock(cMemBlock());
    if (mPieces.size() == 1)
        return cDataBlock(mPieces.front());
    cDataBlock joined(nullptr, int(mSize - sizeof(DATA_T)), mPieces.front().GetType());
    CopyTo(0, joined.GetWritableBytes());
    return joined;
}
