/*
 * Converts the header block between its bytes, a TVrc3Header that keeps stream order and
 * duplicates, and an HDR_T with one slot per channel and per text index. Reading goes through
 * headerBlockSize, parseHeaderBlock and headerRecord; writing goes through headerFromRecord and
 * writeHeaderBlock. The two generations differ in what the length field counts, and sizing,
 * parsing and writing must agree on that. channelTypes reduces either form to the table that
 * record sizing needs.
 */
#include "bricks/messages/container/headerblock.h"

#include "bricks/messages/catalogue/bytes.h"

#include <algorithm>

namespace vrc3 {

namespace {

// Descriptors are read only while more than this many bytes remain before the end of their part.
constexpr size_t kMinDescriptorRoom = 5;

size_t textLength(const QByteArray& t)
{
    qsizetype n = t.indexOf('\0');
    return size_t(n < 0 ? t.size() : n);
}

// Channel and type bytes, then three texts, each counted up to its first zero byte plus one for
// that ending zero. Codec "H264", name "Door" and no options give 2 + 5 + 5 + 1 = 13; three empty
// texts give 5, the minimum.
size_t descriptorLength(const TVrc3Descriptor& d)
{
    return 2 + textLength(d.codec) + 1 + textLength(d.name) + 1 + textLength(d.options) + 1;
}

} // namespace

size_t TVrc3Header::blockSize() const
{
    // The VRC length leaves out the 8-byte head, while the VRC3 descriptor size includes it: a VRC
    // length of 100 means 108 bytes, VRC3 sizes of 100 and 20 mean 120.
    if (generation == eGeneration::Vrc)
        return size_t(descriptorSize) + kHeaderHeadSize;
    return size_t(descriptorSize) + textSize;
}

TSize headerBlockSize(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kHeaderHeadSize)
        return TSize::needMore(kHeaderHeadSize);
    cByteReader r(bytes);
    auto sync = classifySync(r.u32());
    if (!sync || sync->kind != eSync::Header)
        return TSize::invalid("no header sync word");
    if (sync->generation == eGeneration::Vrc) {
        uint32_t a = r.u32();
        if (a < 1)
            return TSize::invalid("VRC header too short for its name");
        // The field is 32 bits wide, so without this cap a damaged length could ask the caller for
        // gigabytes.
        if (a > kMaxVrcHeaderLength)
            return TSize::invalid("VRC header length too large");
        return TSize::okay(size_t(a) + kHeaderHeadSize);
    }
    uint16_t a = r.u16();
    uint16_t b = r.u16();
    // Nine is the least: the 8-byte head, which this size counts, and the ending zero of an empty
    // name.
    if (a < kHeaderHeadSize + 1)
        return TSize::invalid("header descriptor part too short for its name");
    return TSize::okay(size_t(a) + b);
}

TParsed<TVrc3Header> parseHeaderBlock(std::span<const uint8_t> bytes)
{
    const TSize size = headerBlockSize(bytes);
    if (!size.ok())
        return failed<TVrc3Header>(size);
    if (bytes.size() < size.size)
        return failed<TVrc3Header>(TSize::needMore(size.size));

    TParsed<TVrc3Header> out{eStatus::Ok, size.size, nullptr, {}};
    TVrc3Header& h = out.value;
    cByteReader r(bytes.first(size.size));
    h.generation = classifySync(r.u32())->generation;
    size_t descriptorEnd;
    if (h.generation == eGeneration::Vrc) {
        h.descriptorSize = r.u32();
        h.textSize = 0;
        descriptorEnd = size.size;
    } else {
        h.descriptorSize = r.u16();
        h.textSize = r.u16();
        descriptorEnd = h.descriptorSize;
    }

    h.name = r.text(descriptorEnd - r.pos());
    if (!r.ok())
        return failed<TVrc3Header>(TSize::invalid("archive name runs past the descriptor part"));

    // The first comparison keeps the unsigned subtraction from wrapping. With 6 bytes left another
    // descriptor is read; with 5 or fewer the loop ends and they stay unparsed.
    while (r.ok() && r.pos() < descriptorEnd && descriptorEnd - r.pos() > kMinDescriptorRoom) {
        TVrc3Descriptor d;
        d.channel = r.u8();
        d.type = r.u8();
        d.codec = r.text(descriptorEnd - r.pos());
        d.name = r.text(descriptorEnd - r.pos());
        d.options = r.text(descriptorEnd - r.pos());
        if (!r.ok())
            return failed<TVrc3Header>(TSize::invalid("stream descriptor runs past the descriptor part"));
        h.descriptors.append(d);
    }
    if (h.generation == eGeneration::Vrc)
        return out;

    // Text entries start at the descriptor size, not where the last descriptor ended, so up to 5
    // left-over bytes are passed over first.
    r.skip(descriptorEnd - r.pos());
    while (r.pos() < size.size && h.texts.size() < kTextEntries) {
        TVrc3TextEntry t;
        t.index = r.u8();
        t.text = r.text(size.size - r.pos());
        if (!r.ok())
            return failed<TVrc3Header>(TSize::invalid("text entry runs past the header block"));
        h.texts.append(t);
    }
    return out;
}

bool writeHeaderBlock(QByteArray& out, const TVrc3Header& h)
{
    // Both sizes are worked out before anything is written, so a failed call leaves out unchanged.
    // The count includes the 8-byte head: name "A" without descriptors gives 10, stored as 10 in
    // VRC3 and as 2 in VRC.
    size_t descriptors = kHeaderHeadSize + textLength(h.name) + 1;
    for (const TVrc3Descriptor& d : h.descriptors)
        descriptors += descriptorLength(d);
    size_t texts = 0;
    if (h.generation == eGeneration::Vrc3) {
        for (const TVrc3TextEntry& t : h.texts)
            texts += 1 + textLength(t.text) + 1;
        if (descriptors > 0xFFFF || texts > 0xFFFF)
            return false;
    } else if (descriptors - kHeaderHeadSize > kMaxVrcHeaderLength) {
        // The 32-bit field could hold more, but headerBlockSize rejects a longer VRC header.
        return false;
    }

    cByteWriter w(out);
    w.u32(syncWord(eSync::Header, h.generation));
    if (h.generation == eGeneration::Vrc) {
        w.u32(uint32_t(descriptors - kHeaderHeadSize));
    } else {
        w.u16(uint16_t(descriptors));
        w.u16(uint16_t(texts));
    }
    w.text(h.name);
    for (const TVrc3Descriptor& d : h.descriptors) {
        w.u8(d.channel);
        w.u8(d.type);
        w.text(d.codec);
        w.text(d.name);
        w.text(d.options);
    }
    if (h.generation == eGeneration::Vrc3) {
        for (const TVrc3TextEntry& t : h.texts) {
            w.u8(t.index);
            w.text(t.text);
        }
    }
    return true;
}

HDR_T headerRecord(const TVrc3Header& header)
{
    HDR_T rec;
    rec.descriptorSize = header.descriptorSize;
    rec.textSize = header.textSize;
    rec.name = header.name;
    for (const TVrc3Descriptor& d : header.descriptors) {
        STREAM_T& s = rec.streams[d.channel];
        s.channel = d.channel;
        s.type = d.type;
        s.codec = d.codec;
        s.name = d.name;
        s.options = d.options;
    }
    for (const TVrc3TextEntry& t : header.texts) {
        if (t.index < HDR_T::kTexts)
            rec.texts[t.index] = t.text;
    }
    return rec;
}

TVrc3Header headerFromRecord(const HDR_T& record, eGeneration generation)
{
    TVrc3Header h;
    h.generation = generation;
    h.name = record.name;
    for (int ch = 0; ch < HDR_T::kStreams; ++ch) {
        const STREAM_T& s = record.streams[ch];
        if (s.type == 0)
            continue;
        h.descriptors.append({uint8_t(ch), s.type, s.codec, s.name, s.options});
    }
    // A last descriptor of five bytes (no codec, name or options) would not be read back: such
    // descriptors go first when that would happen.
    if (!h.descriptors.isEmpty() && descriptorLength(h.descriptors.last()) == kMinDescriptorRoom)
        std::stable_partition(h.descriptors.begin(), h.descriptors.end(), [](const TVrc3Descriptor& d) {
            return descriptorLength(d) == kMinDescriptorRoom;
        });
    if (generation == eGeneration::Vrc3) {
        // Entry 0 is not written. Empty texts are, at two bytes each for the index and the ending
        // zero.
        for (int i = 1; i < HDR_T::kTexts; ++i)
            h.texts.append({uint8_t(i), record.texts[i]});
    }
    // The sizes the block will have when written.
    QByteArray probe;
    // Writes a trial block and reads its size fields back, so the sizes come from the same
    // arithmetic as the real write. If the contents do not fit, both sizes stay 0.
    if (writeHeaderBlock(probe, h)) {
        cByteReader r(byteView(probe));
        r.u32();
        if (generation == eGeneration::Vrc) {
            h.descriptorSize = r.u32();
        } else {
            h.descriptorSize = r.u16();
            h.textSize = r.u16();
        }
    }
    return h;
}

TChannelTypes channelTypes(const HDR_T& record)
{
    TChannelTypes types{};
    for (int ch = 0; ch < HDR_T::kStreams; ++ch)
        types[ch] = record.streams[ch].type;
    return types;
}

TChannelTypes channelTypes(const TVrc3Header& header)
{
    TChannelTypes types{};
    // A later descriptor overwrites an earlier one for the same channel, as in headerRecord, so
    // both overloads agree on the same header.
    for (const TVrc3Descriptor& d : header.descriptors)
        types[d.channel] = d.type;
    return types;
}

} // namespace vrc3
