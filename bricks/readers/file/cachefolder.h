#pragma once

#include <QString>

#include <functional>

// The shared folder of index cache files and the rules about where cache files may lie.
namespace cachefolder {

// The subfolder of the per-user cache location that holds cache files of archives that cannot
// keep them beside themselves.
inline constexpr char kSubfolder[] = "Karn auxillary files";

// The per-user cache location; the place where the index cache folder is made. No trailing "/".
QString base();

// Creates the cache subfolder in base (owner-only access) when missing and returns its path, or
// an empty text when it cannot be made or is not a folder the user owns.
QString enter(const QString& base);

// An archive lying directly in a folder "videodata" at the root of a mounted file system lies on
// a recorder's disk: its cache files never go beside it.
bool onRecorderVideodata(const QString& archivePath);

// Deletes the oldest "*.id3", "*.hdr" and "*.evt" plain files of the folder (oldest modification
// first, files of equal time in listing order) until their total size is at most limitBytes.
void trim(const QString& folder, qint64 limitBytes);

// The size limit of the cache folder from the reader settings file, in bytes (default 100 MB);
// the setting is written back with its default when missing.
qint64 limitBytes();

// Tests: how the mount root of a folder is found (default: the file system's own answer).
void setMountRootProbe(std::function<QString(const QString& folder)> probe);

} // namespace cachefolder
