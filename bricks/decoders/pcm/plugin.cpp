/*
 * Creates the PCM decoder brick for a configuration that matches its words, and returns null for a
 * missing or different one.
 */
#include "bricks/decoders/pcm/pcmunpack.h"
#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("CPcmUnpack");
    if (!config || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<CPcmUnpack>(*config);
}
