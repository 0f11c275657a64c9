/*
 * Resolves build and data folders from compile-time paths and the environment, and runs programs
 * to completion, returning their output and how they ended.
 */
#include "tests/support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace ovtest {

QString binDir() { return QStringLiteral(OV_TEST_BIN_DIR); }
QString brickDir() { return QStringLiteral(OV_TEST_BRICK_DIR); }
QString sourceDir() { return QStringLiteral(OV_TEST_SOURCE_DIR); }
QString sharedDataDir()
{
    return QDir::cleanPath(qEnvironmentVariable("OV_SHARED_DATA_DIR", QStringLiteral(OV_TEST_SHARED_DATA_DIR)));
}

bool underCi()
{
    return qEnvironmentVariable("CI").compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

QString tempDir()
{
    QString root = QString::fromLocal8Bit(qgetenv("OV_TEST_TMP"));
    return root + "/work";
}

RunResult run(const QString& program, const QStringList& args, int timeoutMs, const QByteArray& input)
{
    QString path = program;
    // A bare name prefers the build's own program over one on PATH; a name with a slash is used as
    // given.
    if (!program.contains('/')) {
        QString local = binDir() + "/" + program;
        path = QFileInfo::exists(local) ? local : QStandardPaths::findExecutable(program);
    }
    RunResult r;
    QProcess p;
    p.start(path, args);
    if (!p.waitForStarted(10000)) {
        // A failed start leaves exitCode at -1 and puts the reason in err.
        r.err = ("cannot start " + path).toUtf8();
        return r;
    }
    if (!input.isEmpty())
        p.write(input);
    // Closing the input lets a program that reads to the end of stdin finish.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        r.timedOut = true;
        // A killed program reports both timedOut and crashed, and its output so far is still
        // collected.
        p.kill();
        p.waitForFinished(5000);
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    return r;
}

bool haveTool(const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

} // namespace ovtest
