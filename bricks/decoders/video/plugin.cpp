/*
 * Creates the video decoder brick, but only for a configuration that matches its words.
 */
#include "bricks/decoders/video/viddecoder.h"
#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("CVidDecoder");
    // The null test must come first, since the match dereferences config.
    if (!config || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<CVidDecoder>(*config);
}
