#pragma once

#include "viewer/engine/patrolrecord.h"

class cMemBlock;

// Patrol data for the patrol channels (kind 6): the records of the raw binary blocks ("BRaw") of
// channel 252, read as patrolrecord.h lays them out.
namespace patroldata {

// Foreign for a block of another kind or one too short for its head (and for raw binary data
// that is no patrol record); Invalid with the reason for a damaged record.
patrolrecord::sParsed fromBlock(const cMemBlock& block);

} // namespace patroldata
