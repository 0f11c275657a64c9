/*
 * Runs an external program that turns one archive part into an AVI file, and judges by the file on
 * disk whether it worked. The state of the AVI path is noted before the run and compared
 * afterwards, so a normal exit with status 0 is not enough by itself. The calling thread is
 * blocked until the program ends.
 */
#include "bricks/sources/saver/aviconverter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>

namespace VideoSaving {

QString converterProgram()
{
    const QString chosen = qEnvironmentVariable(kConverterEnv);
    if (!chosen.isEmpty())
        return chosen;
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return folder + QLatin1String("/vrctoavi");
}

TConversion convertToAvi(const QString& program, const QString& archive, const QString& avi)
{
    // A file the user allowed to be replaced may already stand at the AVI path; only a new or
    // rewritten one counts as the converter's output.
    const QFileInfo before(avi);
    const bool existed = before.exists();
    const QDateTime modified = existed ? before.lastModified() : QDateTime();
    // QFileInfo reads lazily and caches, so the values are taken out here, before the program can
    // touch the file.
    const qint64 size = existed ? before.size() : -1;

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(program, {archive, avi}, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return {false, QStringLiteral("cannot start %1: %2").arg(program, process.errorString())};
    process.waitForFinished(-1);
    // The exit code means nothing after a crash, so the exit status is tested first.
    if (process.exitStatus() != QProcess::NormalExit)
        return {false, QStringLiteral("%1 crashed").arg(program)};
    if (process.exitCode() != 0)
        return {false, QStringLiteral("%1 ended with status %2").arg(program).arg(process.exitCode())};

    const QFileInfo after(avi);
    if (!after.exists())
        return {false, QStringLiteral("%1 wrote no %2").arg(program, avi)};
    // Either a new time or a new size counts as a rewrite.
    if (existed && after.lastModified() == modified && after.size() == size)
        return {false, QStringLiteral("%1 left %2 as it was").arg(program, avi)};
    return {true, {}};
}

} // namespace VideoSaving
