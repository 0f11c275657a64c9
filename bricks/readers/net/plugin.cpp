// The plug-in entry of VRC3NetReader: the archive reader for input kind "Karn", the live camera
// reader for "Cam ".
#include "bricks/readers/net/camreader.h"
#include "bricks/readers/net/netreader.h"

#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kArchive = brickWords("CVRC3NetReader");
    static constexpr const TBrickWords& kCamera = brickWords("CVRC3CamReader");
    if (!config)
        return nullptr;
    if (kArchive.matches(*config))
        return createBrickOf<CVRC3NetReader>(*config);
    if (kCamera.matches(*config))
        return createBrickOf<CVRC3CamReader>(*config);
    return nullptr;
}
