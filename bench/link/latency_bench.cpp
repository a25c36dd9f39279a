// The real worker thread on the system clock, connected to the simulated
// instrument: how soon it acts on a window's request, and what a recording
// costs it.
//
//  BM_RequestToFirstUsbCall/<request>  counters: median_us, max_us over the
//                       samples (goal: median <= 1000 us).  Requests: 0
//                       clear (served in the cycle that sees it), 1 download
//                       and 2 start (their sequence begins the step after the
//                       one that takes the flag), 3 device change (the probe
//                       is two steps on), 4 clock sync (a few samples only:
//                       its result shows 5 s before the next is served).
//                       Idle at first; a request flag is set and the time
//                       until the worker's first call into the driver port
//                       (the first USB transfer of the request's sequence)
//                       is taken.
//  BM_RecordingWorkerCpu  a run at the 50 ms measurement interval with the
//                       100 ms display interval for 10 s; counters:
//                       cpu_percent of one core used by the worker thread,
//                       records. Arg 1: the same with the recording journal
//                       keeping the block (the worker's share is unchanged).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/files/journal_keeper.h"
#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "bench/support/cpu_time.h"
#include "sim/korvin_sim.h"
#include "usblib/korvinusb.h"
#include "usblib/korvinusb_internal.h"

namespace sim = korvin::sim;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

using korvin::bench::ThreadCpuSeconds;

constexpr WindowHandle kMain = 0x1000;

class NullSink final : public NoticeSink {
public:
    bool Post(WindowHandle, std::uint32_t, std::uint32_t, std::int32_t) override { return true; }
};

// The time of the first port request after Arm().
std::atomic<bool> armed{false};
std::atomic<std::int64_t> firstCallNs{0};

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

int TimedRequest(KorvinHandle h, std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                 std::uint32_t outLen, std::uint32_t* returned) {
    if (armed.exchange(false)) firstCallNs.store(NowNs());
    return korvin_sim_port()->request(h, code, in, inLen, out, outLen, returned);
}

template <class Pred>
void WaitFor(Pred pred) {
    const auto end = Clock::now() + 10s;
    while (!pred() && Clock::now() < end) std::this_thread::sleep_for(1ms);
}

bool Idle() {
    return LinkStatus.deviceOpen.load() == 1 && LinkStatus.connState.load() == ConnState::Idle &&
           LinkStatus.realState.load() == RealState::Ready &&
           LinkStatus.stdState.load() == MemState::Ready &&
           LinkStatus.aveState.load() == MemState::Ready &&
           LinkStatus.syncState.load() == SyncState::Idle;
}

// Sets the request and returns the microseconds until the first port call.
template <class Flag>
double TimeOne(Flag& flag) {
    // Away from a clock second, so the cycle of the tick does not stand in
    // for the wake-up.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count() %
                    1000;
    if (ms < 100 || ms > 900) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    firstCallNs.store(0);
    armed.store(true);
    const std::int64_t t0 = NowNs();
    flag.store(1);
    WaitFor([] { return firstCallNs.load() != 0; });
    armed.store(false);
    const std::int64_t t1 = firstCallNs.load();
    return t1 != 0 ? static_cast<double>(t1 - t0) / 1000.0 : -1.0;
}

void BM_RequestToFirstUsbCall(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const int samples = which == 4 ? 3 : 40;
    // A fresh start of the link's words, as in a new process: the words the
    // case before left (the instrument open, every machine ready) would
    // pass for the idle state before this worker has reset them, and the
    // first request would be set before that reset and lost with it.
    ResetLinkWords();
    KorvinDriverPort port = *korvin_sim_port();
    port.request = &TimedRequest;
    korvinusb::InstallPort(&port);
    sim::SetClock(nullptr);
    sim::Reset();
    InitDataStores(300);
    acqSettings.measIntervalIndex = 3;

    NullSink sink;
    for (auto& slot : NotifyWindows) slot.store(0);
    std::thread worker([&sink] { CommWorkerProc(SystemLinkClock(), sink); });
    NotifyWindows[kSlotMain].store(kMain);
    WaitFor(Idle);

    std::vector<double> us;
    for (auto _ : state) {
        for (int i = 0; i < samples; ++i) {
            switch (which) {
                case 0:
                    us.push_back(TimeOne(LinkRequests.stdClear));
                    break;
                case 1:
                    us.push_back(TimeOne(LinkRequests.stdDownload));
                    break;
                case 2:
                    us.push_back(TimeOne(LinkRequests.realStart));
                    WaitFor([] { return LinkStatus.realState.load() == RealState::Running; });
                    LinkRequests.realStop.store(1);
                    break;
                case 3:
                    us.push_back(TimeOne(LinkRequests.connect));
                    break;
                default:
                    us.push_back(TimeOne(LinkRequests.timeSync));
                    WaitFor([] { return LinkStatus.syncState.load() == SyncState::Done; });
                    break;
            }
            WaitFor(Idle);
        }
    }
    NotifyWindows[kSlotMain].store(0);
    worker.join();
    CloseDevice();
    korvinusb::InstallPort(korvin_sim_port());

    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us.empty() ? 0.0 : us[us.size() / 2];
    state.counters["max_us"] = us.empty() ? 0.0 : us.back();
    state.counters["samples"] = static_cast<double>(us.size());
}
BENCHMARK(BM_RequestToFirstUsbCall)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RecordingWorkerCpu(benchmark::State& state) {
    // Arg 1: with the recording journal keeping the block.
    std::optional<JournalKeeper> keeper;
    char pattern[] = "/tmp/korvin-latency-bench-XXXXXX";
    const std::string folder = state.range(0) != 0 ? std::string(mkdtemp(pattern)) : std::string();
    if (!folder.empty()) keeper.emplace(folder + "/journal");
    // A fresh start of the link's words, as in a new process.
    ResetLinkWords();
    korvinusb::InstallPort(korvin_sim_port());
    sim::SetClock(nullptr);
    sim::Reset();
    InitDataStores(300);
    NullSink sink;
    for (auto& slot : NotifyWindows) slot.store(0);
    std::thread worker([&sink] { CommWorkerProc(SystemLinkClock(), sink); });
    NotifyWindows[kSlotMain].store(kMain);
    WaitFor(Idle);
    double percent = 0.0;
    int records = 0;
    for (auto _ : state) {
        acqSettings.measIntervalIndex = 0;     // 50 ms
        acqSettings.displayIntervalIndex = 1;  // 100 ms
        acqSettings.timeLimit = 0;
        LinkRequests.realStart.store(1);
        WaitFor([] { return LinkStatus.realState.load() == RealState::Running; });
        const double cpu0 = ThreadCpuSeconds(worker.native_handle());
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(10s);
        const double cpu1 = ThreadCpuSeconds(worker.native_handle());
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        LinkRequests.realStop.store(1);
        WaitFor(Idle);
        percent = 100.0 * (cpu1 - cpu0) / wall;
        records = RecordCount(BlockCount() - 1);
    }
    NotifyWindows[kSlotMain].store(0);
    worker.join();
    CloseDevice();
    if (keeper) {
        keeper->RemoveJournals();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    state.counters["cpu_percent"] = percent;
    state.counters["records"] = records;
}
BENCHMARK(BM_RecordingWorkerCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
