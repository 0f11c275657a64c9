#pragma once

// What every benchmark program's main does once its application object stands: the benchmarks
// the command line picks are run and reported.
#include <benchmark/benchmark.h>

#include <QtGlobal>

// False when the command line holds arguments the benchmark library does not know; main then
// returns 1.
inline bool runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

// Widgets are drawn off screen unless QT_QPA_PLATFORM names a platform; called before the
// application object is made.
inline void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
