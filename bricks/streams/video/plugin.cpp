// The VRC3VideoStream plug-in: builds the video stream brick of one channel.
#include "bricks/streams/video/videostream.h"

#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("CVRC3StreamVideo");
    if (!config || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<CVRC3StreamVideo>(*config);
}
