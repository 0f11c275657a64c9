#pragma once

#include "bricks/messages/container/format.h"
#include "bricks/messages/container/result.h"

#include <span>

// What stands at a position of a stream and how long it is, from at most kMaxHeadSize bytes: the
// first question of an incremental reader. A reader that keeps its bytes in pieces copies up to
// kMaxHeadSize bytes from its read point into a small buffer, asks here, and once `size` bytes
// are buffered hands exactly those (copied once, or as a view when contiguous) to the block's parser.
namespace vrc3 {

enum class eBlock : unsigned char
{
    Header,
    Index,
    ArchiveHeader,
    Record
};

struct TBlockAt
{
    TSize size;                                 // Ok: the block's length; NeedMore: bytes to look at
    eBlock kind = eBlock::Record;               // valid once 4 bytes were seen
    eGeneration generation = eGeneration::Vrc3; // of the sync word; the stream's for records
};

// `stream` is the generation of the stream's header (it decides the record layout); index blocks
// are sized in the layout of their sync word.
TBlockAt blockAt(std::span<const uint8_t> bytes, eGeneration stream, const TChannelTypes& types);

} // namespace vrc3
