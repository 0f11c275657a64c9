// The plug-in entry of the archive file reader.
#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"
#include "bricks/readers/file/filereader.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("CVrc3FileReader");
    if (!config || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<CVrc3FileReader>(*config);
}
