#pragma once

#include "bricks/streams/base/streamblocks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A data record as the parser delivered it, whole or in pieces: the blocks are held where they lie
// and joined only by whoever needs the record in one place, so a record is copied once however
// many pieces it came in. Joined, the record is the first piece (its head included) followed by
// the record bytes of every later piece (without their 4-byte heads); its head is the first
// piece's, so its length field is the first piece's length.
class cRecordPieces
{
public:
    // A record joined from pieces beyond this size, or from more pieces than this, is dropped.
    static constexpr size_t kMaxBytes = 16u << 20;
    static constexpr size_t kMaxPieces = 16384;

    // Adds one piece (a data record block); true when the record is complete. A whole record or a
    // first piece starts a new record; a middle or last piece goes after whatever is held, even a
    // record that was complete, and is dropped when nothing is held. A block too short for a
    // record head is ignored.
    bool Add(const cMemBlock& piece);
    void Clear();

    bool IsEmpty() const { return mPieces.empty(); }
    // The bytes of the joined record.
    size_t Size() const { return mSize; }
    // The first piece: the record head (and a video record's video head) lie in it.
    const cMemBlock& First() const { return mPieces.front(); }
    size_t Count() const { return mPieces.size(); }

    // Copies the joined record's bytes from `from` to its end to `out`.
    void CopyTo(size_t from, uint8_t* out) const;
    // The joined record as one block of the first piece's kind: that piece itself when it is the
    // whole record, otherwise a new block.
    cDataBlock Joined() const;

private:
    std::vector<cMemBlock> mPieces;
    size_t mSize = 0;
};
