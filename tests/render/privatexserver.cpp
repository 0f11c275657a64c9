/*
 * Forks Xvfb, reads the display number it writes into a pipe, and puts that number and the Qt and
 * OpenGL settings into this process's environment. One static object owns the child: after a
 * success, further calls return true at once. Its destructor terminates the server and waits for
 * it, so no zombie is left.
 */
#include "tests/render/privatexserver.h"

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Xvfb picks a free display itself and writes its number to the descriptor once it accepts
// clients.
class PrivateServer
{
public:
    bool start()
    {
        if (mRunning)
            return true;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        mPid = fork();
        if (mPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Both pipe ends close on exec, so the flag is cleared on the write end alone;
            // otherwise Xvfb could not write to the descriptor it is given.
            fcntl(fds[1], F_SETFD, 0);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2048x1280x24", "-nolisten", "tcp",
                   "-noreset", "+extension", "GLX", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must drop its own write end: if the child exits without writing, the read
        // below then meets end of file, number stays empty and start returns false instead of
        // blocking.
        close(fds[1]);
        std::string number;
        char c;
        while (mPid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // Mesa's driver stays loaded to the end, so that the leak check can name what it keeps.
        for (const char* library : {"libGLX_mesa.so.0", "swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        mRunning = true;
        return true;
    }
    ~PrivateServer()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }

private:
    pid_t mPid = -1;
    bool mRunning = false;
};

PrivateServer gServer;

} // namespace

bool startPrivateXServer()
{
    return gServer.start();
}
