#pragma once
// The start of a benchmark program that needs a QApplication.
#include <QApplication>
#include <benchmark/benchmark.h>

// The offscreen platform, unless the caller chose one (an X server, to measure drawing there).
inline void UseOffscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Runs the benchmarks the command line asks for inside a QApplication. Called last in main(),
// after whatever must come before the application (the environment, the settings' folder).
inline int RunWithApplication(int argc, char **argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
