// Cost of the simulator's port calls: one vendor request, one owed sample,
// one full memory dump.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "sim/korvin_sim.h"

namespace {

using namespace korvin::sim;

// Drives the simulator's port directly. Each benchmark starts with a Setup, which installs a
// manual clock at 0, resets the simulator and opens the device, then closes it and resets again at
// the end of its scope. Commands go through Send on the device handle, while data is read from a
// handle that Pipe opens and the benchmark itself closes. Samples fall due by advancing the clock,
// not by waiting.
struct Setup {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(0);
    const KorvinDriverPort* port = korvin_sim_port();
    KorvinHandle dev;
    Setup() {
        SetClock(clock);
        Reset();
        dev = port->open(kDevicePath);
    }
    ~Setup() {
        port->close(dev);
        Reset();
    }
    int Send(bool isOut, uint8_t request, uint16_t length, const std::vector<uint8_t>& data,
             uint8_t* out) {
        // Byte 0 becomes 3 for an out request and 2 for an in request. Only the low byte of length
        // is stored, so it must stay below 256, and data must fit in the block behind its first 12
        // bytes.
        std::array<uint8_t, KORVIN_REQUEST_BLOCK_SIZE> b{};
        b[0] = static_cast<uint8_t>((isOut ? 1 : 0) | 2);
        b[3] = request;
        b[8] = static_cast<uint8_t>(length);
        for (size_t i = 0; i < data.size(); ++i) b[12 + i] = data[i];
        uint32_t got = 0;
        return port->request(dev, IOCTL_CONTROL_TRANSFER, b.data(), KORVIN_REQUEST_BLOCK_SIZE, out,
                             isOut ? 0 : length, &got);
    }
    KorvinHandle Pipe(int n) {
        // n must be a single digit: 1 gives a path ending in PIPE01.
        return port->open((std::string(kDevicePath) + "\\PIPE0" + std::to_string(n)).c_str());
    }
};

void BM_StatusRequest(benchmark::State& state) {
    Setup s;
    uint8_t status[6];
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.Send(false, REQ_GET_STATUS, 6, {}, status));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusRequest);

// A reader that is late by `range(0)` samples catches up.
void BM_OwedSamples(benchmark::State& state) {
    Setup s;
    s.Send(true, REQ_SET_INTERVAL, 1, {0}, nullptr);
    s.Send(true, REQ_RT_START_1, 0, {}, nullptr);
    s.Send(true, REQ_RT_START_2, 0, {}, nullptr);
    KorvinHandle p = s.Pipe(0);
    const int64_t owed = state.range(0);
    for (auto _ : state) {
        // One sample per 50 ms: with owed at 100 the clock jumps 5000 ms, then the loop reads 100
        // samples.
        s.clock->AdvanceMs(50 * owed);
        for (int64_t i = 0; i < owed; ++i) {
            uint8_t buf[4];
            uint32_t got = 0;
            benchmark::DoNotOptimize(s.port->read(p, buf, 4, &got));
        }
    }
    state.SetItemsProcessed(state.iterations() * owed);
    s.port->close(p);
}
BENCHMARK(BM_OwedSamples)->Arg(1)->Arg(100);

// REQ_READ_MEMORY and the read of a full Standard memory (255 blocks).
void BM_FullStandardDump(benchmark::State& state) {
    Setup s;
    std::vector<StdBlock> blocks(
        255, MakeStdBlock(0, {2026, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    SetStandardMemory(blocks);
    KorvinHandle p = s.Pipe(1);
    // Two leading bytes plus 255 blocks of 128, 32642 bytes in all, fetched by two reads.
    std::vector<uint8_t> buf(2 + 255 * 128);
    for (auto _ : state) {
        s.Send(true, REQ_READ_MEMORY, 0, {}, nullptr);
        uint32_t got = 0;
        s.port->read(p, buf.data(), 2, &got);
        s.port->read(p, buf.data() + 2, 255 * 128, &got);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buf.size()));
    s.port->close(p);
}
BENCHMARK(BM_FullStandardDump);

}  // namespace
