#pragma once

#include <QString>

// Where the reader finds its folders on this platform.
namespace platformfolders {

// The user's local application-data folder (the generic data location); no trailing "/".
QString localAppData();
// The folder of the running program.
QString programFolder();
// The per-user cache location under which the index cache folder lives.
QString cacheBase();

} // namespace platformfolders
