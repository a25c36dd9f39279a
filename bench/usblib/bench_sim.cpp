// Time per control transfer and per 4-byte pipe read through the twelve
// exports of libKORVINUSB, on the instrument simulator.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "sim/korvin_sim.h"
#include "usblib/korvinusb.h"

namespace sim = korvin::sim;

namespace {

void OpenInstrument() {
    sim::Reset();
    if (OpenDevice() == 0 && IsWorkingDevice() == 0) std::abort();
}

void BM_ControlTransferIn(benchmark::State& state) {
    OpenInstrument();
    unsigned char status[6];
    for (auto _ : state) {
        if (ControlTransfer(0, 2, 0, 0, 16, 0, 0, 6, status) != 6) state.SkipWithError("failed");
        benchmark::DoNotOptimize(status);
    }
    CloseDevice();
}
BENCHMARK(BM_ControlTransferIn);

void BM_ControlTransferOut(benchmark::State& state) {
    OpenInstrument();
    unsigned char hold[4] = {0, 0, 3, 0xE8};
    for (auto _ : state) {
        if (ControlTransfer(1, 2, 0, 0, 36, 0, 0, 4, hold) != 4) state.SkipWithError("failed");
    }
    CloseDevice();
}
BENCHMARK(BM_ControlTransferOut);

// Virtual time: every read finds its sample due at once, so this measures
// the library and the simulator, not the measurement interval.
void BM_ReadPipe4(benchmark::State& state) {
    sim::SetClock(std::make_shared<sim::ManualClock>(0));
    OpenInstrument();
    unsigned char none[1] = {};
    ControlTransfer(1, 2, 0, 0, 64, 0, 0, 0, none);
    ControlTransfer(1, 2, 0, 0, 66, 0, 0, 0, none);
    if (OpenPipe(0) == 0) std::abort();
    unsigned char sample[4];
    for (auto _ : state) {
        if (ReadPipe(4, sample) != 4) state.SkipWithError("failed");
        benchmark::DoNotOptimize(sample);
    }
    ClosePipe();
    CloseDevice();
    sim::SetClock(nullptr);
}
BENCHMARK(BM_ReadPipe4);

}  // namespace
