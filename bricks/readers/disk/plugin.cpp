// The VRC3DiskReader plug-in: its only export builds the recorder-disk reader.
#include "platform/diduda/brickentry.h"
#include "bricks/readers/disk/diskreader.h"

OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    return config ? CVRC3DiskReader::CreateBrick(*config) : nullptr;
}
