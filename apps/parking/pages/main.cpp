// karnparking: the parking control client.
#include "apps/parking/pages/appwindows.h"
#include "apps/parking/pages/mainwindow.h"
#include "apps/parking/pages/startup.h"
#include "apps/parking/records/platerules.h"
#include "apps/parking/settings/parkingsettings.h"
#include "widgets/style/orbstyle.h"
#include "widgets/window/orbwindow.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include <memory>

int main(int argc, char** argv)
{
    // Held by pointer so that the end of main() can destroy it explicitly, after the widgets and
    // translators.
    auto app = std::make_unique<QApplication>(argc, argv);
    new Settings(app.get());
    if (!Settings::instance())
        return -1;
    Settings::instance()->writeDefaults();

    // installTranslator() does not take ownership, so both translators must live until the event
    // loop is done.
    auto qtTranslator = std::make_unique<QTranslator>();
    // For the locale de_DE this asks for qt_de_DE, and QTranslator then tries shorter names such
    // as qt_de. If nothing loads, the source texts stay.
    if (qtTranslator->load(QStringLiteral("qt_") + QLocale::system().name()))
        QApplication::installTranslator(qtTranslator.get());
    auto ownTranslator = std::make_unique<QTranslator>();
    if (ownTranslator->load(QStringLiteral("karnparking_") + QLocale::system().name()))
        QApplication::installTranslator(ownTranslator.get());

    platerules::initPlateRules();
    startup::makeWorkTree();

    auto frame = std::make_unique<OrbWindow>();
    // Must precede the creation of MainWindow, whose constructor asks appwindows::frame() for the
    // title bar that gets its tab buttons.
    appwindows::setFrame(frame.get());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon1.ico")));
    auto* mainWindow = new MainWindow; // a child of the frame window once laid into it
    frame->setCentralWidget(mainWindow);

    auto* style = new OrbStyle;
    frame->setWindowTitle(QStringLiteral("<i>") + mainWindow->windowTitle() + QStringLiteral(" </i>"));
    // The application takes ownership of the style, so it is not deleted below.
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
    frame->setMinimumSize(1024, 512);
    startup::restoreGeometry(frame.get());
    startup::parseCommandLine(argc, argv);

    QObject::connect(app.get(), &QGuiApplication::lastWindowClosed, app.get(), &QCoreApplication::quit);
    const int code = QApplication::exec();
    if (code == 0)
        startup::saveGeometry(frame.get());

    // Goes before the frame and the application, since its destructor still syncs Settings and
    // unregisters itself from appwindows.
    delete mainWindow;
    frame.reset();
    appwindows::setFrame(nullptr);
    ownTranslator.reset();
    qtTranslator.reset();
    app.reset();
    return 0;
}
