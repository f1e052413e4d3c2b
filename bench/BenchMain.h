#pragma once

#include "BenchRun.h"

#include <QApplication>

// A benchmark program's main: a QApplication (offscreen unless told otherwise) around the
// registered benchmarks.
inline int runBenchmarksInApplication(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runBenchmarksWith<QApplication>(argc, argv);
}
