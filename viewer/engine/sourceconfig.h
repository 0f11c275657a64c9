#pragma once

#include "platform/diduda/brickconfig.h"

#include <QString>

// The words and texts a source brick is asked for through the loader (class "Srce"). The output
// words stay zero: no reader accepts them, so the loader, which walks the plug-ins in file-name
// order, can never hand a source's configuration to a reader.
namespace sourceconfig {

// An archive file or a folder of archive files, by path.
void Folder(const QString& path, TBrickConfig& config);
// A recorder disk partition by the name the launcher lists.
void Disk(const QString& name, TBrickConfig& config);
// A networked recorder's archive ("Karn") or its live cameras ("Cam "): the address (host and
// optional port) and "login:digest".
void Recorder(bool live, const QString& address, const QString& login, const QString& digest,
              TBrickConfig& config);

} // namespace sourceconfig
