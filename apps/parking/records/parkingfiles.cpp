/*
 * Derives the names of index files, photo folders and photos from a table name or a pass, and
 * recognises such names again when a folder is cleared. The naming and the recognising side must
 * agree: a change to the form made by photoFileName() needs the same change in the pattern of
 * isOwnFile(), or removeOwnFiles() leaves the new files behind.
 */
#include "apps/parking/records/parkingfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace parkingfiles {

QString indexSuffix()
{
    return QLatin1String(kPassTableExt) + QLatin1String(".index");
}

QString indexFileName(const QString& tableName)
{
    const QFileInfo info(tableName);
    return info.absolutePath() + QDir::separator() + info.baseName() + indexSuffix();
}

QString photoFolderName(const QString& base)
{
    if (base.isEmpty())
        return QLatin1String(kPhotoFolder);
    return base + QLatin1Char('.') + QLatin1String(kPhotoFolder);
}

QString withSuffix(const QString& name, const QString& suffix)
{
    return name.endsWith(suffix, Qt::CaseSensitive) ? name : name + suffix;
}

QString photoFileName(const QDateTime& time, const QString& number)
{
    // UTC keeps the name the same in every time zone. An invalid time leaves this part empty, as
    // in "_A123BC77.jpeg", which isOwnFile() accepts.
    const QString when = time.isValid() ? time.toUTC().toString(QLatin1String(kPhotoTimeFormat)) : QString();
    QString plate = number;
    plate.replace(QLatin1Char('?'), QLatin1Char('-'));
    plate.replace(QLatin1Char('*'), QLatin1Char('-'));
    for (QChar& c : plate)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('-');
    return QStringLiteral("%1_%2.jpeg").arg(when, plate);
}

bool isSafeFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool isOwnFile(const QString& fileName)
{
    static const QRegularExpression own(
        QStringLiteral("^(.+\\.(tpp|tpa)|.+\\.tpp\\.index|(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)?_[^/"
                       "\\\\]*\\.jpeg|video\\d+\\.jpeg)$"));
    // The name check also rejects a trailing newline, which "$" in the pattern would let through.
    // "video3.jpeg" passes both tests, "holiday.jpeg" fails the pattern.
    return isSafeFileName(fileName) && own.match(fileName).hasMatch();
}

int removeOwnFiles(const QString& folder)
{
    int removed = 0;
    const QDir top(folder);
    QStringList folders{top.absolutePath()};
    for (const QString& sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << top.absoluteFilePath(sub);
    for (const QString& path : folders) {
        QDir dir(path);
        // The list is complete before the first removal, so deleting does not disturb the loop.
        // Links are skipped, and a file that cannot be removed stays and is not counted.
        for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoSymLinks))
            if (isOwnFile(f.fileName()) && QFile::remove(f.absoluteFilePath()))
                ++removed;
    }
    return removed;
}

} // namespace parkingfiles
