#pragma once

#include "tools/brickdump/player.h"

#include <QString>

#include <vector>

class CBrick;
class cWorkerThreadReceiver;

// An archive file or a folder of archive files, read by the archive file reader plug-in.
namespace dumpfile {

// The words and the path of a source brick's configuration for the file or folder; false, with
// the error, when it does not exist.
bool SourceConfig(const QString& source, TBrickConfig& config, QString& error);

// The archive's time range from the reader's list (the first chunk's start, and the start of the
// chunk that holds the end of the list's range), and the header of the first recording through
// the parser plug-in. The bricks go into `made`.
bool Probe(cWorkerThreadReceiver* queue, const QString& source, int timeoutMs, std::vector<CBrick*>& made,
           TDumpProbe& probe, QString& error);

} // namespace dumpfile
