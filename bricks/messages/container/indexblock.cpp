/*
 * Sizes, parses and writes the index block and builds the end marker. indexBlockSize decides from
 * the sync word, or from the caller's layout when one is given, whether item bytes follow, and
 * parseIndexBlock relies on its answer before reading a field. Parsed items remain a view, so the
 * input bytes must outlive the TVrc3Index.
 */
#include "bricks/messages/container/indexblock.h"

#include "bricks/messages/catalogue/bytes.h"

namespace vrc3 {

size_t TVrc3Index::blockSize() const
{
    return generation == eGeneration::Vrc ? kIndexSizeVrc : kIndexSizeVrc3 + items.size();
}

TSize indexBlockSize(std::span<const uint8_t> bytes, std::optional<eGeneration> layout)
{
    if (bytes.size() < 4)
        return TSize::needMore(4);
    cByteReader r(bytes);
    auto sync = classifySync(r.u32());
    if (!sync || sync->kind != eSync::Index)
        return TSize::invalid("no index sync word");
    // A given layout outranks the sync word: a VRC3 word read in VRC layout yields 12 bytes, and
    // no count byte is looked at.
    if (layout.value_or(sync->generation) == eGeneration::Vrc)
        return TSize::okay(kIndexSizeVrc);
    if (bytes.size() < kIndexSizeVrc3)
        return TSize::needMore(kIndexSizeVrc3);
    // Byte 12 follows three 4-byte words and counts the items: a 4 there gives 17 bytes.
    return TSize::okay(kIndexSizeVrc3 + bytes[12]);
}

TParsed<TVrc3Index> parseIndexBlock(std::span<const uint8_t> bytes, std::optional<eGeneration> layout)
{
    const TSize size = indexBlockSize(bytes, layout);
    if (!size.ok())
        return failed<TVrc3Index>(size);
    if (bytes.size() < size.size)
        return failed<TVrc3Index>(TSize::needMore(size.size));
    TParsed<TVrc3Index> out{eStatus::Ok, size.size, nullptr, {}};
    cByteReader r(bytes.first(size.size));
    const eGeneration bearer = classifySync(r.u32())->generation;
    out.value.generation = layout.value_or(bearer);
    out.value.time = r.u32();
    out.value.secondWord = r.u32();
    if (out.value.generation == eGeneration::Vrc3)
        out.value.items = r.bytes(r.u8());
    return out;
}

bool writeIndexBlock(QByteArray& out, const TVrc3Index& index)
{
    // The count is stored in one byte, where 256 items would wrap to 0.
    if (index.generation == eGeneration::Vrc3 && index.items.size() > 0xFF)
        return false;
    if (index.generation == eGeneration::Vrc && !index.items.empty())
        return false;
    cByteWriter w(out);
    w.u32(syncWord(eSync::Index, index.generation));
    w.u32(index.time);
    w.u32(index.secondWord);
    if (index.generation == eGeneration::Vrc3) {
        w.u8(uint8_t(index.items.size()));
        w.bytes(index.items);
    }
    return true;
}

void writeEndMarker(QByteArray& out)
{
    // A default TVrc3Index is the marker: the VRC3 sync word, two zero words and a zero count, 4 +
    // 8 + 1 = 13 bytes.
    writeIndexBlock(out, TVrc3Index{});
}

QByteArray endMarker()
{
    QByteArray out;
    writeEndMarker(out);
    return out;
}

IDX_T indexRecord(const TVrc3Index& index)
{
    IDX_T rec;
    rec.time = index.time;
    rec.secondWord = index.secondWord;
    rec.count = uint8_t(index.items.size());
    return rec;
}

} // namespace vrc3
