#pragma once

#include "bricks/readers/disk/datafile.h"
#include "bricks/readers/disk/eventfile.h"
#include "bricks/readers/disk/tagfile.h"

#include <cstdint>
#include <memory>

// One recording of a recorder disk: the files that share one hexadecimal number in "videodata".
struct TDiskEntry
{
    std::unique_ptr<CDataFile> data;    // never null in a volume's list
    std::unique_ptr<CTagFile> tag;      // never null in a volume's list
    std::unique_ptr<CEventFile> events; // null when the recording has none
    uint32_t number = 0;                // the value of the shared file name
    bool prepared = false;

    // Makes the recording readable once: its index loaded, its chunks bounded by the data file and
    // its data header read. A failed preparation leaves it as far as it got and is tried again on
    // the next call.
    bool Prepare();
    bool IsPrepared() const { return prepared; }
};
