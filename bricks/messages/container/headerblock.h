#pragma once

#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/container/format.h"
#include "bricks/messages/container/result.h"

#include <QByteArray>
#include <QList>

#include <span>

// The header block: archive name, stream descriptors and (VRC3 only) text entries.
namespace vrc3 {

struct TVrc3Descriptor
{
    uint8_t channel = 0;
    uint8_t type = 0;
    QByteArray codec;
    QByteArray name;
    QByteArray options;
};

struct TVrc3TextEntry
{
    uint8_t index = 0;
    QByteArray text;
};

// A header block as it stands in the stream: every descriptor and text entry in stream order.
struct TVrc3Header
{
    eGeneration generation = eGeneration::Vrc3;
    uint32_t descriptorSize = 0; // VRC3: A, counted from the sync word; VRC: the u32 A after the head
    uint32_t textSize = 0;       // VRC3: B; VRC: 0
    QByteArray name;
    QList<TVrc3Descriptor> descriptors;
    QList<TVrc3TextEntry> texts;

    // Bytes of the block, from its sizes.
    size_t blockSize() const;
};

// The block's length from its 8-byte head (sync word, then A and B or the VRC length).
TSize headerBlockSize(std::span<const uint8_t> bytes);

// Parses the header block at the start of `bytes`; reads nothing beyond the block's length.
TParsed<TVrc3Header> parseHeaderBlock(std::span<const uint8_t> bytes);

// Appends the block, its sizes computed from its contents (the header's own sizes are not used).
// False, and nothing appended, when a size does not fit its field.
bool writeHeaderBlock(QByteArray& out, const TVrc3Header& header);

// The header record: a later descriptor for a channel replaces an earlier one; text entries go to
// the slot of their index (an index of 9 or more has none and is skipped). The sizes are copied.
HDR_T headerRecord(const TVrc3Header& header);

// A header to write from a header record: descriptors of the channels whose type is not 0, in
// channel order (those without codec, name and options first when one of them would otherwise
// stand last, where readers skip it); for VRC3 the text entries 1 to 8.
TVrc3Header headerFromRecord(const HDR_T& record, eGeneration generation = eGeneration::Vrc3);

TChannelTypes channelTypes(const HDR_T& record);
TChannelTypes channelTypes(const TVrc3Header& header);

} // namespace vrc3
