/*
 * Checks a block's type and size before viewing it as raw binary, then parses the bytes behind its
 * head as a patrol record.
 */
#include "viewer/engine/patroldata.h"

#include "bricks/messages/catalogue/blocks.h"

namespace patroldata {

patrolrecord::sParsed fromBlock(const cMemBlock& block)
{
    if (block.GetType() != mk::kRawBinary || block.GetSize() < sizeof(TRawBinaryData))
        return {};
    const cRawBinaryBlock b(block);
    return patrolrecord::parse(
        QByteArrayView(reinterpret_cast<const char*>(b.GetExtra()), qsizetype(b.GetExtraSize())));
}

} // namespace patroldata
