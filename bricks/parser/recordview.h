#pragma once

#include "parserblocks.h"

#include <cstdint>

// A data record block that is a view into the received raw bytes it was parsed from, for a record
// that lies within one received block: the record's head and bytes already stand there exactly as
// the block's payload would hold them, so they are not copied. The raw block stays alive with the
// view. A writer gets a private pooled copy, since the raw bytes are shared.
class cRecordViewNode final : public cMemBlock::node
{
public:
    cRecordViewNode(const cMemBlock& raw, const uint8_t* at, uint32_t size, uint32_t kind);

    void release() override;
    cMemBlock::node* clone() override;
    void* payload() override;

private:
    ~cRecordViewNode() override = default;

    cMemBlock mRaw;
    const uint8_t* mAt;
};

// The view as a data record block.
cDataBlock recordView(const cMemBlock& raw, const uint8_t* at, uint32_t size, uint32_t kind);
