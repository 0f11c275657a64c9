#pragma once

// The peer of the reading benchmarks: one whole `cat FILE > /dev/null` process, timed.
#include <QProcess>
#include <QString>

#include <chrono>

// Seconds the run took, or a negative value when cat failed.
inline double timedCatSeconds(const QString& path)
{
    const auto start = std::chrono::steady_clock::now();
    QProcess cat;
    cat.setStandardOutputFile(QProcess::nullDevice());
    cat.start("cat", {path});
    if (!cat.waitForFinished(600000) || cat.exitCode() != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
