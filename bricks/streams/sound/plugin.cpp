// The VRC3SoundStream plug-in: builds the sound stream brick of one channel.
#include "bricks/streams/sound/soundstream.h"

#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("CVrc3StreamSound");
    if (!config || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<CVrc3StreamSound>(*config);
}
