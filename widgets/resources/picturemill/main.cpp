// Paints the library's pictures into a folder, one file per resource path given on the command
// line. The build lists the paths; a path this program does not know, or a picture of its own
// that the build does not ask for, is an error, so the two lists cannot drift apart.
#include "widgets/resources/picturemill/pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: picturemill <output folder> <resource path>...\n");
        return 2;
    }
    const QDir out(args.first());
    const QList<Picture> pictures = allPictures();
    QSet<QString> wanted(args.begin() + 1, args.end());

    int failures = 0;
    for (const Picture& pic : pictures) {
        if (!wanted.remove(pic.path)) {
            std::fprintf(stderr, "picturemill: %s is not asked for by the build\n", qPrintable(pic.path));
            ++failures;
            continue;
        }
        const QString file = out.filePath(pic.path);
        QDir().mkpath(QFileInfo(file).path());
        QImage img = pic.make();
        const bool bmp = pic.path.endsWith(QLatin1String(".bmp"));
        if (bmp)
            img = img.convertToFormat(QImage::Format_RGB888);
        if (!img.save(file, bmp ? "BMP" : "PNG")) {
            std::fprintf(stderr, "picturemill: cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    for (const QString& unknown : std::as_const(wanted)) {
        std::fprintf(stderr, "picturemill: no picture is made for %s\n", qPrintable(unknown));
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
