/*
 * Copies a table file block by block, refusing a target that is the source itself or that already
 * exists. copyFile asks sameFile first, which resolves both paths through canonical, so a link
 * does not hide a match. Failures come back as an error text, and an empty text means the finished
 * copy stands under the target's name.
 */
#include "apps/parking/pages/tablesave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tablesave {

namespace {

QString canonical(const QString& path)
{
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    if (!c.isEmpty())
        return c;
    // Not there yet: its folder may still be reached through a link.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // With /link pointing to /data, a missing /link/new.dat becomes /data/new.dat.
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') +
                           info.fileName());
}

} // namespace

bool sameFile(const QString& a, const QString& b)
{
    // An empty path names no file, so even two empty ones do not match.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return canonical(a) == canonical(b);
}

QString ontoItselfError()
{
    return QCoreApplication::translate("tablesave", "The table cannot be saved onto the table being shown.");
}

QString copyFile(const QString& source, const QString& target)
{
    if (sameFile(source, target))
        return ontoItselfError();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    // QSaveFile would replace an existing target on commit, so this check is what keeps it.
    if (QFileInfo::exists(target))
        return QCoreApplication::translate("tablesave", "Destination file exists");
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        // A read error is negative and must stay apart from the end of the file at 0, or a cut-off
        // copy would be committed.
        if (got < 0) {
            out.cancelWriting();
            return in.errorString();
        }
        if (got == 0)
            break;
        if (out.write(buffer, got) != got) {
            out.cancelWriting();
            return out.errorString();
        }
    }
    if (!out.commit())
        return out.errorString();
    return QString();
}

} // namespace tablesave
