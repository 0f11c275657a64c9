#pragma once

// The peer of the reading benchmarks: one whole `cat FILE > /dev/null` process, timed.
#include <benchmark/benchmark.h>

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

// The peer's benchmark body: times `cat` over `path` once per iteration, adding each run to
// `seconds` and `runs` for the closing ratio. False when cat failed (the benchmark is skipped).
inline bool runCatBenchmark(benchmark::State& state, const QString& path, double& seconds, int& runs)
{
    for (auto _ : state) {
        const double s = timedCatSeconds(path);
        if (s < 0) {
            state.SkipWithError("cat failed");
            return false;
        }
        seconds += s;
        ++runs;
        state.SetIterationTime(s);
    }
    return true;
}
