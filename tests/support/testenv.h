#pragma once

#include <QString>
#include <QStringList>

// Helpers every test may use: where the build put things, a private folder, and running
// the project's own programs.
namespace ovtest {

// How long a test waits for a condition before it gives up. Waits end as soon as their condition
// holds, so a passing run never comes near this; it is only a last guard against a hang, and is
// long because a loaded machine running sanitized builds can be very slow.
constexpr int kPatienceMs = 120000;

QString binDir();        // programs and shared libraries
QString brickDir();      // brick plug-ins
QString sourceDir();     // the checkout
// Reference data beside the checkout, or where OV_SHARED_DATA_DIR names; may be absent.
QString sharedDataDir();
// True on a continuous-integration runner (CI=true in the environment).
bool underCi();
QString tempDir();       // a fresh folder for this test process, removed at exit

struct RunResult
{
    int exitCode = -1;
    bool crashed = false;
    bool timedOut = false;
    QByteArray out;
    QByteArray err;
};

// Runs a program (a bare name is looked up in binDir()) with an argument list, no shell.
RunResult run(const QString& program, const QStringList& args, int timeoutMs = 120000,
              const QByteArray& input = {});

// True when the program is on PATH.
bool haveTool(const QString& name);

} // namespace ovtest
