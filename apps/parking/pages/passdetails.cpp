/*
 * Turns one pass into the seven text lines shown beside it, and removes the client's leftover
 * files from a temporary folder. The two functions share no state: lines() reads nothing but the
 * Scan, and clearOwnFiles() works on the disk alone.
 */
#include "apps/parking/pages/passdetails.h"

#include "apps/parking/pages/tablesave.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/records/platerules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace passdetails {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("PassDetails", text);
}
} // namespace

QStringList lines(const Scan& pass)
{
    const QString sep = QStringLiteral(": ");
    QString number = pass.number();
    // Both marks appear as '#', so A?2*BC reads A#2#BC. The access check below still uses the
    // unchanged number.
    number.replace(QLatin1Char('?'), QLatin1Char('#'));
    number.replace(QLatin1Char('*'), QLatin1Char('#'));
    const QDateTime time = pass.time();
    const QString when =
        time.isValid() ? time.toLocalTime().toString(QStringLiteral("hh:mm:ss dd.MM.yyyy")) : QString();
    QString access;
    // The all-zero plate stands for a pass without a recognised number: with a key it counts as
    // opened by card, without one as opened by hand.
    if (platerules::transliterate(pass.number()) == QLatin1String("O000OO00"))
        access = pass.key().isEmpty() ? tr("Access: granted manually") : tr("Access: granted by card");
    else
        access = tr("Access: granted automatically");
    return {
        tr("Number") + sep + number,
        tr("Date") + sep + when,
        access,
        pass.inList() ? tr("The number is registered") : tr("The number is not registered"),
        pass.granted() ? tr("The thoroughfare is granted") : tr("The thoroughfare is not granted"),
        tr("Comment") + sep + pass.comment(),
        tr("Access key") + sep + pass.key(),
    };
}

void clearOwnFiles(const QString& folder, const QStringList& keep)
{
    // An empty path would make QDir mean the current folder, and files there would be removed.
    if (folder.isEmpty())
        return;
    const QDir top(folder);
    QStringList folders{top.absolutePath()};
    for (const QString& sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << top.absoluteFilePath(sub);
    for (const QString& path : folders) {
        for (const QFileInfo& f : QDir(path).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
            if (!parkingfiles::isOwnFile(f.fileName()))
                continue;
            bool kept = false;
            // Compared as files, not as strings, so a kept file may be named by a different path.
            for (const QString& k : keep)
                kept = kept || tablesave::sameFile(k, f.absoluteFilePath());
            if (!kept)
                QFile::remove(f.absoluteFilePath());
        }
    }
}

} // namespace passdetails
