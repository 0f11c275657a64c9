#pragma once

#include <QString>

// Saving a table file never touches the table being shown: the target is compared with it by
// canonical path first, and new files are written beside the target under a temporary name and
// renamed over it only when complete.
namespace tablesave {

// The same file, by canonical path (or by clean absolute path for a file not there yet).
bool sameFile(const QString& a, const QString& b);
// The error text for a save whose target is the shown table or one of its companions.
QString ontoItselfError();
// Copies source to target through a temporary file in the target's folder; an existing target is
// kept and the copy fails, as a plain file copy does. Returns the error text, empty on success.
QString copyFile(const QString& source, const QString& target);

} // namespace tablesave
