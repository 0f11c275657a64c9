// vrcgps: saves the GPS track of an archive as raw NMEA text, GPX, PLT or KML.
#include "apps/export/vrcgps/gpsapp.h"
#include "widgets/style/orbstyle.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vrcgps."));
    std::setlocale(LC_CTYPE, "");
    QApplication::setStyle(new OrbStyle);
    QApplication::setPalette(QApplication::style()->standardPalette());
    installTranslations();
    return runGpsExporter(QCoreApplication::arguments());
}
