// The plug-in entry of the live camera source.
#include "bricks/sources/net/netsource.h"

#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

// Builds a CVRC3NetSource brick from its configuration, and returns null when the configuration is
// missing, names a child brick class or does not match the brick words.
OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("CVRC3NetSource");
    if (!config || isChildBrickClass(config->brickClass) || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<CVRC3NetSource>(*config);
}
