#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace vrcexport {

// What one run of the converter has been told and has chosen in its options window.
struct TAviRun
{
    QStringList arguments; // the program path included
    QStringList inputs;    // existing files named on the command line, in order
    QStringList outputs;

    QVector<int> cameras; // 0 to 3, ascending
    int sound = -1;       // -1 none, 0 channel 16, 1 channel 17
    bool deviceName = true;
    bool channelName = true;
    bool time = true;
    bool channelSubtitles = true;
    bool veltSubtitles = true;
    bool systemSubtitles = true;
    bool patrol = true;
    bool accepted = false;

    // Sorts the arguments after the program path: existing files not starting with "/" or "-"
    // are inputs.
    void readArguments(const QStringList& all);
    // The AVI beside an input: its last extension replaced by ".avi".
    static QString outputFor(const QString& input);
};

} // namespace vrcexport
