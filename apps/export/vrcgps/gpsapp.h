#pragma once

#include <QStringList>

// The exporter's whole run after the application exists: input, window, output file, export,
// window state. Returns the exit code.
int runGpsExporter(const QStringList& arguments);

// Installs every translation of the program folder for the system language.
void installTranslations();
