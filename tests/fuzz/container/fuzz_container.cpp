// Any bytes through the container library: the stream walk, every block parser at every offset of
// the input, and the incremental sizing; nothing may read past the input or stall.
#include "bricks/messages/container/block.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/container/streamreader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vrc3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is a heap overflow.
    std::vector<uint8_t> copy(data, data + size);
    const std::span<const uint8_t> in(copy);

    cVrc3StreamReader reader(in);
    cVrc3StreamReader::TItem item;
    size_t covered = 0, steps = 0;
    while (reader.next(item)) {
        if (item.offset != covered || item.size == 0 || ++steps > size)
            std::abort();
        covered += item.size;
        if (item.kind == cVrc3StreamReader::eItem::Header)
            headerRecord(item.header);
    }
    if (covered != size)
        std::abort();

    TChannelTypes types{};
    for (size_t i = 0; i < types.size(); ++i)
        types[i] = uint8_t(1u << (i % 6)) & 0x1F;
    for (size_t at = 0; at < size && at < 4096; ++at) {
        const auto rest = in.subspan(at);
        const TBlockAt b = blockAt(rest.first(std::min(rest.size(), kMaxHeadSize)), eGeneration::Vrc3, types);
        if (b.size.ok() && b.size.size <= rest.size()) {
            switch (b.kind) {
            case eBlock::Header:
                if (!parseHeaderBlock(rest).ok())
                    break;
                break;
            case eBlock::Index:
                parseIndexBlock(rest);
                parseIndexBlock(rest, eGeneration::Vrc3);
                break;
            case eBlock::ArchiveHeader:
                parseArchiveHeaderBlock(rest);
                break;
            case eBlock::Record:
                parseRecord(rest, eGeneration::Vrc3, types);
                parseRecord(rest, eGeneration::Vrc, types);
                break;
            }
        }
    }
    return 0;
}
