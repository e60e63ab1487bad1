#pragma once
// The start of a benchmark program that needs an event loop but no widgets.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

// Runs the benchmarks the command line asks for inside a QCoreApplication.
inline int RunWithCoreApplication(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
