// The plug-in entry of the archive source: files, folders, recorder disks and networked archives.
#include "bricks/sources/file/filesource.h"

#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("CVRC3FileSource");
    if (!config || isChildBrickClass(config->brickClass) || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<CVRC3FileSource>(*config);
}
