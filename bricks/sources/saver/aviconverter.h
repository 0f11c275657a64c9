#pragma once

#include <QString>

namespace VideoSaving {

// The environment variable that names the converter program to run in place of "vrctoavi" of the
// program folder (a full path). Meant for tests, which run a stand-in converter.
inline constexpr char kConverterEnv[] = "OSTROVID_VRCTOAVI";

// The archive-to-AVI converter: OSTROVID_VRCTOAVI when set, else "vrctoavi" in the program folder.
QString converterProgram();

struct TConversion
{
    bool ok = false; // the program ended normally with status 0 and the AVI file is there
    QString error;   // why not, for the log
};

// Runs the converter on one archive part and waits for it without a time limit (it shows its
// options window and may wait for the user). The two paths go to it as separate arguments; no shell
// is involved.
TConversion convertToAvi(const QString& program, const QString& archive, const QString& avi);

} // namespace VideoSaving
