#include "tests/render/xserver.h"

#include "tests/support/testenv.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <csignal>
#include <dlfcn.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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

// Xvfb picks a free display itself and writes its number to the descriptor once it accepts
// clients; it ends with this process.
class PrivateServer
{
public:
    PrivateServer()
    {
        if (listingTests())
            return;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        mPid = fork();
        if (mPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            fcntl(fds[1], F_SETFD, 0);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-noreset", "+extension", "GLX", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (mPid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // Mesa's driver stays loaded to the end, so that the leak check can name what it keeps.
        for (const char* library : {"libGLX_mesa.so.0", "swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        mRunning = true;
    }
    ~PrivateServer()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    bool running() const { return mRunning; }

private:
    pid_t mPid = -1;
    bool mRunning = false;
};

const PrivateServer gServer;

} // namespace

namespace xserver {

bool running()
{
    return gServer.running() && QGuiApplication::platformName() == QLatin1String("xcb");
}

bool showExposed(QWidget& widget, const QSize& size)
{
    widget.resize(size);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget, ovtest::kPatienceMs);
}

QImage grabWhen(QWidget& widget, const std::function<bool(const QImage&)>& ready)
{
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
