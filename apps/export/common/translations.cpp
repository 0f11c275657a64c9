/*
 * Picks translation files by the first two letters of the system locale: de_DE gives "de" and so
 * the pattern "*_de.qm". A file that fails to load is passed over and the others are still
 * installed.
 */
#include "apps/export/common/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

void installTranslations()
{
    const QString language = QLocale::system().name().left(2);
    QDir folder(QCoreApplication::applicationDirPath());
    const QStringList names =
        folder.entryList({QStringLiteral("*_%1.qm").arg(language)},
                         QDir::Files | QDir::Readable | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : names) {
        auto* translator = new QTranslator(QCoreApplication::instance()); // kept for the process
        if (translator->load(name, folder.path()))
            QCoreApplication::installTranslator(translator);
    }
}
