// vrctoavi: converts a VRC3 archive into an AVI file (video, sound and burnt-in subtitles).
#include "apps/export/vrctoavi/aviapp.h"
#include "apps/export/common/translations.h"
#include "widgets/style/orbstyle.h"

#include <QApplication>

#include <clocale>

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vrctoavi."));
    std::setlocale(LC_CTYPE, "");
    QApplication::setStyle(new OrbStyle);
    QApplication::setPalette(QApplication::style()->standardPalette());
    installTranslations();
    av_log_set_level(AV_LOG_ERROR); // FFmpeg's notes about the streams are no user's business
    return vrcexport::runAviConverter(QCoreApplication::arguments());
}
