#include "decoders/pcm/pcmunpack.h"
#include "messages/config/brickentry.h"
#include "messages/config/brickwords.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("CPcmUnpack");
    if (!config || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<CPcmUnpack>(*config);
}
