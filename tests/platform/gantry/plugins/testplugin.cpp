/*
 * Gives a host one factory for test bricks, with three more calls that make a block, drop it and
 * count the free nodes of that block's type. The factory compares the config's input format and
 * kind with what this build accepts and returns null when they don't fit. A test can make a block,
 * drop it and compare the free node counts before and after.
 */
#include "tests/platform/gantry/plugins/testplugin.h"

#include "platform/diduda/brick.h"
#include "platform/diduda/structblock.h"
#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

namespace {

constexpr uint32_t kOwnFormat = FOURCC(OV_TEST_PLUGIN_FORMAT);
constexpr uint32_t kLetter = FOURCC(OV_TEST_PLUGIN_LETTER);

using cTestBlock = cStructBlock<TTestRecord, kTestBlockKind>;

class CTestPluginBrick : public CBrick
{
public:
    bool IsKnownOutput(const TContentDescriptor& c) const override
    {
        return c.format == FOURCC("plug") && c.kind == kLetter;
    }
};

} // namespace

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    // Plug-in B also takes the PCM decoder's words, so tools have a row of the suite's table to find.
    if (kLetter == FOURCC("B   ") && brickWords("CPcmUnpack").matches(*config))
        return createBrickOf<CTestPluginBrick>(*config);
    if ((config->inFormat != kOwnFormat && config->inFormat != FOURCC("tstx")) ||
        config->inKind != FOURCC("RDat"))
        return nullptr;
    return createBrickOf<CTestPluginBrick>(*config);
}

// out must already hold a constructed block, because it is assigned to and not built in place.
OV_BRICK_ENTRY void ovtestMakeBlock(cMemBlock* out, uint32_t extra)
{
    *out = cTestBlock(nullptr, int(extra));
}
OV_BRICK_ENTRY size_t ovtestFreeNodes()
{
    return cTestBlock::node::FreeNodeCount();
}
OV_BRICK_ENTRY void ovtestDropBlock(cMemBlock* block)
{
    *block = cMemBlock();
}
