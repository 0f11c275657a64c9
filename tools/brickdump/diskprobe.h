#pragma once

#include "tools/brickdump/player.h"

#include <QString>

#include <vector>

class CBrick;
class cWorkerThreadReceiver;

// "disk:<signature:uuid@folder>" names a recorder disk partition (as the launcher lists it),
// found among the PC's drives and the images of OSTROVID_DISK_IMAGES and read by the recorder
// disk reader plug-in in place of the file feeder.
namespace dumpdisk {

bool IsDiskSource(const QString& source);

// The words and the partition name of a source brick's configuration for the disk.
bool SourceConfig(const QString& source, TBrickConfig& config, QString& error);

// The recordings' time range from the reader's list, and the header of the first recording
// through the parser plug-in: the reader is asked to play from the first recording's start.
// The bricks go into `made`.
bool Probe(cWorkerThreadReceiver* queue, const QString& source, int timeoutMs, std::vector<CBrick*>& made,
           TDumpProbe& probe, QString& error);

} // namespace dumpdisk
