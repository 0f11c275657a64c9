#pragma once

#include <QString>
#include <QStringList>

// What one run of the exporter has been told and has chosen.
struct TGpsRun
{
    QStringList arguments; // the program path included
    QStringList options;   // switches ("-", or "/" naming no file), not used further
    QStringList inputs;    // existing files named, or the file chosen in the open dialog
    QStringList outputs;   // at most one, after the save dialog
    QString filter;        // the save-dialog filter of the chosen form
    int accepted = 0;      // 1 once OK was pressed

    // Sorts the arguments after the program path into options and inputs.
    void readArguments(const QStringList& all);
};
