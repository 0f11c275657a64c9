#pragma once

#include "apps/parking/records/scan.h"

#include <QString>
#include <QStringList>

// What the on-line and archive pages show beside a pass: the seven detail lines, and the folder
// clearing of their temporary tables.
namespace passdetails {

QStringList lines(const Scan& pass);

// Removes the client's own files in the folder and its direct subfolders, except the named files.
void clearOwnFiles(const QString& folder, const QStringList& keep = {});

} // namespace passdetails
