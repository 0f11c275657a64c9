/*
 * Prepares the parking client around its main window: picks the first page from the command line,
 * creates the work folders, and restores or saves the window's place. The steps share state
 * through Settings and through the process's current folder, which makeWorkTree() changes.
 * parseCommandLine() acts only once the main window exists.
 */
#include "apps/parking/pages/startup.h"

#include "apps/parking/pages/appwindows.h"
#include "apps/parking/pages/mainwindow.h"
#include "apps/parking/settings/parkingsettings.h"
#include "widgets/window/orbwindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace startup {

// An argument without a leading dash is the address, and unknown options are passed over. With
// --archive alone the page is 0 but the address stays empty, so selects() is false and the page is
// not changed.
CommandLine parseArguments(const QStringList& arguments)
{
    CommandLine line;
    for (const QString& a : arguments) {
        if (!a.startsWith(QLatin1Char('-')))
            line.address = a;
        else if (a == QLatin1String("--archive"))
            line.page = 0;
        else if (a == QLatin1String("--sufferred"))
            line.page = 1;
        else if (a == QLatin1String("--online"))
            line.page = 2;
        else if (a == QLatin1String("--onliner") || a == QLatin1String("--show"))
            line.page = 3;
    }
    return line;
}

void parseCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLatin1(argv[i]);
    const CommandLine line = parseArguments(arguments);
    if (line.selects() && appwindows::main())
        appwindows::main()->setPage(line.page, line.address);
}

namespace {

// Creates the folder when missing; true when it is there afterwards.
bool ensure(const QString& folder)
{
    // mkpath also creates missing parents, so a nested setting needs no extra steps.
    return QDir(folder).exists() || QDir().mkpath(folder);
}

void ensurePhotoFolder(const QString& tableFolder)
{
    if (ensure(tableFolder))
        ensure(tableFolder + QLatin1String("/jpegdata"));
}

} // namespace

void makeWorkTree()
{
    Settings* s = Settings::instance();
    if (!s)
        return;
    // A relative setting is taken under the home folder.
    QDir::setCurrent(QDir::homePath());
    // absoluteFilePath() returns an absolute setting unchanged and puts a relative one under the
    // home folder.
    const QString work = QDir(QDir::homePath()).absoluteFilePath(s->workingDirectory());
    ensure(work);
    QDir::setCurrent(work);
    auto underHome = [](const QString& path) { return QDir(QDir::homePath()).absoluteFilePath(path); };
    ensurePhotoFolder(underHome(s->archiveTempDirectory()));
    ensure(underHome(s->sufferedTempDirectory()));
    ensurePhotoFolder(underHome(s->onLineTempDirectory()));
    ensure(underHome(s->videoTempDirectory()));
}

QRect placedGeometry(const QRect& stored, const QRect& screen)
{
    // On a 1920 by 1080 screen at (0, 0) a corner at x = 2019 is still kept, while x = 2020 sends
    // the window to (0, 0). The size is not changed in either case.
    const QRect extended = screen.adjusted(0, 0, 100, 100);
    QRect target = stored;
    if (!extended.contains(target.topLeft()))
        target.moveTopLeft(QPoint(0, 0));
    return target;
}

void restoreGeometry(OrbWindow* window)
{
    Settings* s = Settings::instance();
    if (!s) {
        window->show();
        return;
    }
    const QPoint position = s->readValue(QStringLiteral("LastWindowPosition")).toPoint();
    // A value not stored yet reads as an invalid size, and the window then takes its minimum size.
    QSize size = s->readValue(QStringLiteral("LastWindowSize")).toSize();
    if (!size.isValid())
        size = window->minimumSize();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int number = s->readValue(QStringLiteral("LastWindowScreen"), 0).toInt();
    // The stored screen may have been unplugged since; a number out of range falls back to the
    // primary screen.
    QScreen* screen =
        number >= 0 && number < screens.size() ? screens[number] : QGuiApplication::primaryScreen();
    const QRect target = placedGeometry(QRect(position, size), screen ? screen->geometry() : QRect());
    if (s->readValue(QStringLiteral("WindowMaximized")).toBool()) {
        // Moved before it is maximized, so that it fills the screen its corner lies on.
        window->move(target.topLeft());
        window->showMaximized();
    } else {
        window->setGeometry(target);
        window->show();
    }
}

void saveGeometry(OrbWindow* window)
{
    Settings* s = Settings::instance();
    if (!s)
        return;
    const QRect g = window->geometry();
    s->writeValue(QStringLiteral("LastWindowSize"), g.size());
    s->writeValue(QStringLiteral("LastWindowPosition"), g.topLeft());
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Stays 0, the first screen, when no screen contains the corner.
    int number = 0;
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->geometry().contains(g.topLeft())) {
            number = i;
            break;
        }
    s->writeValue(QStringLiteral("LastWindowScreen"), number);
    s->writeValue(QStringLiteral("WindowMaximized"), window->isMaximized());
}

} // namespace startup
