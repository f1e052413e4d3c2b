#pragma once

#include "support/PrivateHome.h"
#include <benchmark/benchmark.h>

// A benchmark program's main around the registered benchmarks, inside an application object of
// type App (a QCoreApplication for what runs without a display, a QApplication for windows).
template <typename App> int runBenchmarksWith(int argc, char** argv) {
    vora::test::PrivateHome home;
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
