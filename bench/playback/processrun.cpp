/*
 * Measures a child program from the parent's side. The argument list is prepared first, then the
 * process is forked and reaped with wait4, which returns its exit status and resource usage
 * together. With sampling on, the parent alternates non-blocking waits with reads of the child's
 * resident size; otherwise it blocks until the exit. A failed fork returns the default result,
 * with ok false.
 */
#include "bench/playback/processrun.h"

#include <QFile>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int64_t residentKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   5120 kB" loses its label, is trimmed and split at the space, giving
    // 5120.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

TProcessRun runProcess(const QString& program, const QStringList& args, int sampleMs)
{
    TProcessRun run;
    // Owns the bytes argv points into, so it must stay alive and unchanged until exec.
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    // execvp returns only on failure; status 127 then makes ok false in the parent.
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (sampleMs > 0) {
        for (;;) {
            const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
            if (done == pid)
                break;
            // An exited child not yet reaped has no VmRSS line, so the -1 is dropped here.
            const int64_t kib = residentKiB(pid);
            if (kib > 0)
                run.samplesKiB.push_back(kib);
            // An exit during this sleep is noticed only afterwards, so seconds can include up to
            // about one interval.
            std::this_thread::sleep_for(std::chrono::milliseconds(sampleMs));
        }
    } else {
        ::wait4(pid, &status, 0, &usage);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}
