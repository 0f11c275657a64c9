/*
 * Readies a recording in order: data file, tag index, then the header, whose length comes from the
 * index or, for older recordings, from the data file.
 */
#include "bricks/readers/disk/diskentry.h"

bool TDiskEntry::Prepare()
{
    if (prepared)
        return true;
    if (!data->IsReady() && !data->Rewind())
        return false;
    if (!tag->IsLoaded() && !tag->Load())
        return false;
    // The size can be passed on only now that both files are open.
    tag->SetDataSize(data->Size());
    if (data->IsCurrentFormat()) {
        prepared = data->ReadHeaderPrefix(tag->HeaderSize());
        return prepared;
    }
    uint32_t size = 0;
    if (!data->ReadSizedHeader(size))
        return false;
    tag->SetHeaderSize(size);
    prepared = true;
    return true;
}
