#pragma once

#include "platform/gantry/export.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The play speed code of the play commands.
using TPlaySpeed = int32_t;

// The engine's debug log: one line per call, written with a time stamp to "debug.log" in the
// per-user data folder ("<GenericDataLocation>/Ostrovid/"), and kept in memory (the latest lines)
// for tests. Safe from any thread. Lines reach the file in order within a short delay (at once
// through Flush, and at the end of the process).
class GANTRY_EXPORT cDebugLog
{
public:
    static void Write_to_log(const QString& line);
    // A readable form of a play speed code, for log lines.
    static QString Speed_to_str(TPlaySpeed speed);
    // Writes the lines still waiting in memory to the file.
    static void Flush();

    // The log file in use.
    static QString LogFilePath();
    // The lines written since the last ClearCapture (at most kCaptureLines, oldest dropped).
    static QStringList Captured();
    static void ClearCapture();

    static constexpr int kCaptureLines = 4096;
    // Beyond this size the file is renamed to "debug.log.1" (replacing an older one) and a new
    // one started.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
};
