/*
 * Passes on the payload of matching packets unchanged and drops all other packets.
 */
#include "apps/export/vrcgps/gpsraw.h"

#include "bricks/messages/container/format.h"

void cGpsRaw::slot_Data(const vrcexport::DATA_T& data)
{
    if (data.channel == kGpsChannel && data.streamType == vrc3::kStreamText)
        emit signal_Data(data.payload);
}
