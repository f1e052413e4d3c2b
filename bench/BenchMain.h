#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

// A benchmark program's main: a QApplication (offscreen unless told otherwise) around the
// registered benchmarks.
inline int runBenchmarksInApplication(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
