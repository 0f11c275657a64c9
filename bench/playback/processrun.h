#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// One whole program run, as a user starts it: wall time, peak resident memory of the process, and
// (when sampling) the resident size every `sampleMs`.
struct TProcessRun
{
    bool ok = false;   // started and exited with status 0
    double seconds = 0;
    int64_t peakKiB = 0; // the kernel's high-water mark of the process
    double cpuSeconds = 0; // user and system time of the process and its threads
    std::vector<int64_t> samplesKiB;
};

// Runs `program` with `args`, standard output to /dev/null (stderr kept). With sampleMs > 0 the
// resident size is read from /proc every sampleMs while it runs.
TProcessRun runProcess(const QString& program, const QStringList& args, int sampleMs = 0);
