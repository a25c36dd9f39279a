// The main() of the benchmarks that run against the simulated instrument,
// with local time in UTC so that the figures written do not depend on the
// machine's zone.
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("KORVIN_SIMULATOR", "1", 1);
    setenv("TZ", "UTC", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
