#pragma once

#include <QDateTime>
#include <QString>

// Names of the files that belong to a parking table.
namespace parkingfiles {

inline constexpr char kPassTableExt[] = ".tpp";
inline constexpr char kAccessTableExt[] = ".tpa";
inline constexpr char kPhotoFolder[] = "jpegdata";
inline constexpr char kPhotoTimeFormat[] = "yyyy-MM-dd_hh-mm-ss";
inline constexpr int kIndexEntrySize = 32;

// ".tpp.index": the companion index file of a pass table.
QString indexSuffix();
// The index file of a pass table: its folder, its base name up to the first dot, ".tpp.index".
QString indexFileName(const QString& tableName);
// "jpegdata" for an empty base, else "<base>.jpegdata".
QString photoFolderName(const QString& base);
// The name with the suffix appended unless it already ends with it (case-sensitive).
QString withSuffix(const QString& name, const QString& suffix);
// "<UTC time>_<number>.jpeg" with "?" and "*" as "-"; separators and control characters of a
// number read from the recorder become "-" as well, so the name never leaves its folder.
QString photoFileName(const QDateTime& time, const QString& number);
// A plain file name: not empty, no "/" or "\", not "." or "..", no control characters.
bool isSafeFileName(const QString& name);

// Files the client itself writes into its temporary folders: tables (".tpp", ".tpa"), their
// indexes, pass photos ("<time>_<number>.jpeg") and snapshots ("video<n>.jpeg"). Clearing a
// folder removes only these, whatever else a user keeps there.
bool isOwnFile(const QString& fileName);
// Removes the client's own files in a folder and in its direct subfolders; returns how many.
int removeOwnFiles(const QString& folder);

} // namespace parkingfiles
