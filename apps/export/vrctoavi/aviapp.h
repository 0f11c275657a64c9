#pragma once

#include <QStringList>

namespace vrcexport {

// Exit codes of the converter: the fragment saver learns from them whether an AVI was made.
enum eAviExit
{
    ExitConverted = 0,
    ExitCancelled = 1,
    ExitFailed = 2
};

// The converter's whole run after the application exists: input, options window, conversion
// with its progress dialog, window state. Returns the exit code.
int runAviConverter(const QStringList& arguments);

} // namespace vrcexport
