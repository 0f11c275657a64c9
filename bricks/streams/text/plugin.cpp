// The VRC3TextStream plug-in: builds the text stream brick of one channel.
#include "bricks/streams/text/textstream.h"

#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("CVRC3StreamText");
    if (!config || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<CVRC3StreamText>(*config);
}
