/*
 * Starts a private X server during static initialisation, unless the program only lists its tests,
 * and then shows widgets on it and reads their pixels back. Both waits end after
 * ovtest::kPatienceMs.
 */
#include "tests/render/xserver.h"

#include "tests/render/privatexserver.h"

#include "tests/support/testenv.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <fstream>
#include <string>

namespace {

// Runs before main, so the arguments are read from /proc, where a zero byte ends each one. If that
// file cannot be read the answer is false and the server is started.
bool listingTests()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) {
        if (arg.rfind("--gtest_list_tests", 0) == 0)
            return true;
    }
    return false;
}

// Started before main: the application object of the test main connects to it.
const bool gServerRunning = !listingTests() && startPrivateXServer();

} // namespace

namespace xserver {

bool running()
{
    // Needs the application object to exist. A started server alone is not enough, since the
    // application may run on another platform plugin.
    return gServerRunning && QGuiApplication::platformName() == QLatin1String("xcb");
}

bool showExposed(QWidget& widget, const QSize& size)
{
    widget.resize(size);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget, ovtest::kPatienceMs);
}

QImage grabWhen(QWidget& widget, const std::function<bool(const QImage&)>& ready)
{
    // Kept outside the lambda so that a timeout still returns the last grab, which may be null.
    QImage shot;
    (void)QTest::qWaitFor(
        [&] {
            QScreen* screen = widget.screen();
            shot = screen ? screen->grabWindow(widget.winId()).toImage() : QImage();
            return !shot.isNull() && ready(shot);
        },
        ovtest::kPatienceMs);
    return shot;
}

} // namespace xserver
