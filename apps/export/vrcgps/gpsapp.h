#pragma once

#include "apps/export/common/translations.h"

#include <QStringList>

// The exporter's whole run after the application exists: input, window, output file, export,
// window state. Returns the exit code.
int runGpsExporter(const QStringList& arguments);
