#include "apps/export/vrcgps/gpsrun.h"

#include <QFileInfo>

void TGpsRun::readArguments(const QStringList& all)
{
    arguments = all;
    for (qsizetype i = 1; i < all.size(); ++i) {
        // Here an absolute path begins with "/" too: a "/" word is a switch only when it names
        // no file.
        const QString& a = all[i];
        if (a.startsWith(QLatin1Char('-')))
            options.append(a);
        else if (QFileInfo(a).isFile())
            inputs.append(a);
        else if (a.startsWith(QLatin1Char('/')))
            options.append(a);
    }
}
