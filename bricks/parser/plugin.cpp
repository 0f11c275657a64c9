// The VRC3Parser plug-in: builds the container parser brick for raw archive bytes.
#include "bricks/parser/parser.h"

#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("CVrc3Parser");
    if (!config || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<CVrc3Parser>(*config);
}
