// Benchmarks of the device link against the simulated instrument.
//
//  BM_SamplingFidelity  one simulated hour of 50 ms sampling on a manual
//                       clock whose waits jitter as a loaded PC's would
//                       (0..4 ms late, now and then a 20..60 ms stall);
//                       counters: records (goal exactly 72000) and drift =
//                       records - 72000. Arg 1: with the recording
//                       journal keeping the block on its own thread
//                       (journal_records: what the journal holds at the
//                       end, goal the same).
//  BM_IdleWorkerCpu     the real worker thread, connected and idle, for
//                       10 s of real time; counters: cpu_percent of one core
//                       used by that thread, wakes_per_s, and awake_ns, the
//                       mean wall time between two of its waits.
//  BM_TwoSleepFloor     a bare thread doing nothing but the former cycle's
//                       two 5 ms sleeps, for 10 s; counter: cpu_percent.
//                       The idle worker's goal is a quarter of it or less.
//  BM_IdleCycleWork     one connected, idle worker cycle with the waits
//                       taken out (wall clock, waits return at once): the
//                       cycle's own work, per cycle.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/files/journal_keeper.h"
#include "app/files/journal_recovery.h"
#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "bench/support/cpu_time.h"
#include "bench/support/manual_link_clock.h"
#include "sim/korvin_sim.h"
#include "usblib/korvinusb.h"

namespace sim = korvin::sim;

namespace {

using korvin::bench::ThreadCpuSeconds;

constexpr std::int64_t kEpoch = 1797584400;  // 2026-12-18 09:00:00 UTC
constexpr WindowHandle kMain = 0x1000;

class NullSink final : public NoticeSink {
public:
    bool Post(WindowHandle, std::uint32_t, std::uint32_t, std::int32_t) override { return true; }
};

// The worker's clock on the simulator's manual clock, with late wake-ups:
// every wait ends at its deadline (at once when woken) plus 0..4 ms, and
// now and then 20..60 ms more.
korvin::bench::ManualLinkClock::Lateness JitterLateness() {
    return [rng = std::mt19937(12345)]() mutable {
        int late = static_cast<int>(rng() % 5);
        if (rng() % 500 == 0) late += 20 + static_cast<int>(rng() % 41);
        return std::int64_t{late};
    };
}

korvin::bench::ManualLinkClock* storeClock = nullptr;
std::int64_t StoreSeconds() {
    return storeClock->Now().seconds;
}

std::string BenchFolder() {
    char pattern[] = "/tmp/korvin-link-bench-XXXXXX";
    return mkdtemp(pattern);
}

void BM_SamplingFidelity(benchmark::State& state) {
    std::int64_t records = 0;
    std::int64_t journaled = -1;
    const bool journal = state.range(0) != 0;
    const std::string folder = journal ? BenchFolder() : std::string();
    for (auto _ : state) {
        std::optional<JournalKeeper> keeper;
        if (journal) keeper.emplace(folder + "/journal");
        auto manual = std::make_shared<sim::ManualClock>(0);
        sim::SetClock(manual);
        sim::Reset();
        korvin::bench::ManualLinkClock clock(manual, kEpoch, JitterLateness());
        storeClock = &clock;
        SetStoreClock(&StoreSeconds);
        InitDataStores(0);
        acqSettings.timeLimit = 0;
        acqSettings.measIntervalIndex = 0;     // 50 ms
        acqSettings.displayIntervalIndex = 1;  // 100 ms
        NotifyWindows[kSlotMain].store(kMain);
        NullSink sink;
        CommWorker worker(clock, sink);
        worker.Initialise();
        while (LinkStatus.realState.load() != RealState::Ready) worker.RunCycle();

        LinkRequests.realStart.store(1);
        while (LinkStatus.realState.load() != RealState::Running) worker.RunCycle();
        // The run's clock mark is the Running transition; sample for one hour
        // of simulated time from there.
        const std::int64_t start = manual->NowMs();
        while (manual->NowMs() - start < 3600 * 1000) worker.RunCycle();
        LinkRequests.realStop.store(1);
        while (LinkStatus.realState.load() != RealState::Ready) worker.RunCycle();
        records = RecordCount(0);
        if (keeper) {
            keeper->Flush();
            const auto paths = keeper->Paths();
            std::string text;
            if (!paths.empty()) {
                if (std::FILE* f = std::fopen(paths[0].c_str(), "rb")) {
                    char buf[1 << 16];
                    std::size_t n;
                    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
                    std::fclose(f);
                }
            }
            RealBlockData data;
            if (ReadJournalBlock(text, data) == JournalContent::kBlock)
                journaled = static_cast<std::int64_t>(data.raws.size());
            keeper->RemoveJournals();
        }

        FreeAllBlocks();
        ClosePipe();
        CloseDevice();
        SetStoreClock(nullptr);
        storeClock = nullptr;
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["drift"] = static_cast<double>(records - 72000);
    if (journal) {
        state.counters["journal_records"] = static_cast<double>(journaled);
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    sim::SetClock(nullptr);
}
BENCHMARK(BM_SamplingFidelity)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The system clock, timing the worker's time awake: from the return of each
// wait to the start of the next one (steady clock, no system call).
class AwakeTimingClock final : public LinkClock {
public:
    LinkTime Now() override { return SystemLinkClock().Now(); }
    void WaitUntil(const LinkTime& deadline, LinkWake& wake) override {
        const auto before = std::chrono::steady_clock::now();
        if (woke_.time_since_epoch().count() != 0) {
            awakeNs_.fetch_add(
                std::chrono::duration_cast<std::chrono::nanoseconds>(before - woke_).count());
            awakes_.fetch_add(1);
        }
        SystemLinkClock().WaitUntil(deadline, wake);
        woke_ = std::chrono::steady_clock::now();
    }
    void Restart() {
        awakeNs_.store(0);
        awakes_.store(0);
    }
    std::int64_t Wakes() const { return awakes_.load(); }
    // Mean nanoseconds awake between two waits.
    double MeanAwakeNs() const {
        const auto n = awakes_.load();
        return n > 0 ? static_cast<double>(awakeNs_.load()) / static_cast<double>(n) : 0.0;
    }

private:
    std::chrono::steady_clock::time_point woke_{};
    std::atomic<std::int64_t> awakeNs_{0};
    std::atomic<std::int64_t> awakes_{0};
};

void BM_IdleWorkerCpu(benchmark::State& state) {
    double percent = 0.0;
    double awakeNs = 0.0;
    double wakesPerSecond = 0.0;
    for (auto _ : state) {
        sim::SetClock(nullptr);
        sim::Reset();
        InitDataStores(300);
        NullSink sink;
        AwakeTimingClock clock;
        NotifyWindows[kSlotMain].store(kMain);
        std::thread worker([&sink, &clock] { CommWorkerProc(clock, sink); });
        while (LinkStatus.deviceOpen.load() == 0 ||
               LinkStatus.connState.load() != ConnState::Idle ||
               LinkStatus.stdState.load() != MemState::Ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        clock.Restart();
        const double cpu0 = ThreadCpuSeconds(worker.native_handle());
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double cpu1 = ThreadCpuSeconds(worker.native_handle());
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        awakeNs = clock.MeanAwakeNs();
        wakesPerSecond = static_cast<double>(clock.Wakes()) / wall;
        NotifyWindows[kSlotMain].store(0);
        worker.join();
        CloseDevice();
        percent = 100.0 * (cpu1 - cpu0) / wall;
    }
    state.counters["cpu_percent"] = percent;
    // Between two waits: the work of one cycle.
    state.counters["awake_ns"] = awakeNs;
    state.counters["wakes_per_s"] = wakesPerSecond;
}
BENCHMARK(BM_IdleWorkerCpu)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TwoSleepFloor(benchmark::State& state) {
    double percent = 0.0;
    for (auto _ : state) {
        std::atomic<int> run{1};
        std::thread sleeper([&run] {
            while (run.load() != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const double cpu0 = ThreadCpuSeconds(sleeper.native_handle());
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double cpu1 = ThreadCpuSeconds(sleeper.native_handle());
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        run.store(0);
        sleeper.join();
        percent = 100.0 * (cpu1 - cpu0) / wall;
    }
    state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_TwoSleepFloor)->Unit(benchmark::kSecond)->Iterations(1);

// The wall clock of the worker, with waits that return at once.
class NoSleepClock final : public LinkClock {
public:
    LinkTime Now() override { return SystemLinkClock().Now(); }
    void WaitUntil(const LinkTime&, LinkWake& wake) override { wake.TakePending(); }
};

void BM_IdleCycleWork(benchmark::State& state) {
    sim::SetClock(nullptr);
    sim::Reset();
    InitDataStores(300);
    NullSink sink;
    NoSleepClock clock;
    NotifyWindows[kSlotMain].store(kMain);
    CommWorker worker(clock, sink);
    worker.Initialise();
    while (LinkStatus.deviceOpen.load() == 0 || LinkStatus.connState.load() != ConnState::Idle ||
           LinkStatus.stdState.load() != MemState::Ready) {
        worker.RunCycle();
    }
    for (auto _ : state) worker.RunCycle();
    NotifyWindows[kSlotMain].store(0);
    CloseDevice();
}
BENCHMARK(BM_IdleCycleWork)->Unit(benchmark::kNanosecond);

}  // namespace
