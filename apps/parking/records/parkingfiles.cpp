#include "apps/parking/records/parkingfiles.h"

#include <QDir>
#include <QFileInfo>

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

} // namespace parkingfiles
