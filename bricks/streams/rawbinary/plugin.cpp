// The VRC3RawBinaryStream plug-in: builds the rawbinary stream brick of one channel.
#include "bricks/streams/rawbinary/rawbinarystream.h"

#include "platform/diduda/brickentry.h"
#include "bricks/messages/config/brickwords.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    static constexpr const TBrickWords& kWords = brickWords("cVRC3RawBinaryStream");
    if (!config || !kWords.matches(*config))
        return nullptr;
    return createBrickOf<cVRC3RawBinaryStream>(*config);
}
