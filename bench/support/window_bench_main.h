// The main() of the benchmarks that paint windows: a QApplication, what the
// program makes before its first window (setUp), then the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

namespace korvin::bench {

// Off the screen unless a platform is given.
inline void OffscreenUnlessGiven() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

template <typename SetUp>
int RunWindowBenchmarks(int argc, char** argv, SetUp setUp) {
    QApplication app(argc, argv);
    setUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace korvin::bench
