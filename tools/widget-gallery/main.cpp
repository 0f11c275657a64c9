// widget-gallery: every widget and control of the style library in one window.
//   widget-gallery [--style orb|fusion] [--screenshot FILE] [--sheet FILE]
// With --screenshot the window is shown, left to settle, saved as a PNG and the program ends;
// --sheet saves the library's pictures alone.
#include "tools/widget-gallery/gallery.h"

#include "widgets/style/orbstyle.h"
#include "widgets/window/orbwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("widget-gallery"));

    QCommandLineParser cli;
    cli.addHelpOption();
    QCommandLineOption styleOption(QStringLiteral("style"), QStringLiteral("orb (default) or fusion"),
                                   QStringLiteral("name"), QStringLiteral("orb"));
    QCommandLineOption shotOption(QStringLiteral("screenshot"),
                                  QStringLiteral("Save the window as a PNG and quit."),
                                  QStringLiteral("file"));
    QCommandLineOption sheetOption(QStringLiteral("sheet"),
                                   QStringLiteral("Save the picture sheet as a PNG and quit."),
                                   QStringLiteral("file"));
    cli.addOptions({styleOption, shotOption, sheetOption});
    cli.process(app);

    // A pinned font keeps text widths, and so screenshots, the same between machines.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    if (cli.value(styleOption) == QLatin1String("fusion")) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    } else {
        auto* style = new OrbStyle;
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
    }

    if (cli.isSet(sheetOption)) {
        QWidget* sheet = gallery::buildPictureSheet(nullptr);
        sheet->resize(600, sheet->heightForWidth(600));
        const bool ok = sheet->grab().save(cli.value(sheetOption), "PNG");
        delete sheet;
        return ok ? 0 : 1;
    }

    OrbWindow* window = gallery::buildGallery();
    QSize size = window->sizeHint().expandedTo(QSize(1200, 900));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    window->resize(size);
    window->move(0, 0);
    window->show();
    // Focus shows only in the active window; with no window manager nobody else activates it.
    window->activateWindow();

    if (cli.isSet(shotOption)) {
        const QString file = cli.value(shotOption);
        QTimer::singleShot(500, window, [window, file] {
            const bool ok = window->grab().save(file, "PNG");
            if (!ok)
                std::fprintf(stderr, "widget-gallery: cannot write %s\n", qPrintable(file));
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }
    const int rc = app.exec();
    delete window;
    return rc;
}
