// Benchmarks of korvin-cli against the simulated instrument.
//
//  BM_RecordCpu         korvin-cli record at 50 ms for 10 s in a process of
//                       its own, the way a user runs it (start-up included);
//                       counter cpu_percent: its user and system time over
//                       the wall time, in percent of one core (goal <= 1).
//                       Arguments: 0 into a file, 1 -o - into /dev/null,
//                       2 --follow at 50 ms into /dev/null.
//  BM_VirtualHour       record -o FILE at 50 ms in this process on the
//                       simulator's manual clock: the worker's sleeps move
//                       the clock, and one hour after the run started a
//                       SIGTERM's interrupt arrives at that very moment of
//                       virtual time; counters: records in the file (goal
//                       exactly 72000) and drift = records - 72000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/data/real_store.h"
#include "app/link/link_clock.h"
#include "app/link/link_state.h"
#include "sim/korvin_sim.h"
#include "tools/cli/commands.h"
#include "tools/cli/notice_queue.h"

namespace sim = korvin::sim;

namespace {

constexpr std::int64_t kEpoch = 1797584400;  // 2026-12-18 09:00:00 UTC

std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

void BM_RecordCpu(benchmark::State& state) {
    const int variant = static_cast<int>(state.range(0));
    const std::string file = TempPath("korvin-cli-bench.csv");
    double percent = 0.0;
    for (auto _ : state) {
        std::vector<std::string> args = {"record", "--interval", "50", "--seconds", "10"};
        if (variant == 0) args.insert(args.end(), {"-o", file});
        if (variant == 1) args.insert(args.end(), {"-o", "-"});
        if (variant == 2) args.insert(args.end(), {"--follow", "--display", "50"});
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            std::vector<char*> argv = {const_cast<char*>(KORVIN_CLI_PATH)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(KORVIN_CLI_PATH, argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu =
            static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("record failed");
        percent = 100.0 * cpu / wall;
    }
    std::remove(file.c_str());
    state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_RecordCpu)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1);

// The worker's clock on the simulator's manual clock.  Its waits move the
// clock; an hour after the run started it delivers the interrupt and holds
// the clock still until korvin-cli has asked the worker to stop, as a signal
// arriving at that moment would.
class VirtualHourClock final : public LinkClock {
public:
    explicit VirtualHourClock(std::shared_ptr<sim::ManualClock> clock) : clock_(std::move(clock)) {}
    LinkTime Now() override {
        const std::int64_t ms = kEpoch * 1000 + clock_->NowMs();
        return {ms / 1000, static_cast<int>(ms % 1000)};
    }
    // Each wait moves the clock by one former worker cycle, 10 ms.
    void WaitUntil(const LinkTime&, LinkWake& wake) override {
        wake.TakePending();
        const int ms = 10;
        if (start_ < 0 && LinkStatus.realState.load() == RealState::Running) {
            start_ = clock_->NowMs();
        }
        if (start_ >= 0 && !interrupted_ && clock_->NowMs() - start_ >= 3600 * 1000) {
            interrupted_ = true;
            queue_.load()->Interrupt();
            while (LinkRequests.realStop.load() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        clock_->AdvanceMs(ms);
    }
    std::atomic<korvincli::NoticeQueue*> queue_{nullptr};

private:
    std::shared_ptr<sim::ManualClock> clock_;
    std::int64_t start_ = -1;
    bool interrupted_ = false;
};

VirtualHourClock* storeClock = nullptr;
std::int64_t StoreSeconds() {
    return storeClock->Now().seconds;
}

void BM_VirtualHour(benchmark::State& state) {
    const std::string file = TempPath("korvin-cli-hour.csv");
    long records = 0;
    for (auto _ : state) {
        auto manual = std::make_shared<sim::ManualClock>(0);
        sim::SetClock(manual);
        sim::Reset();
        VirtualHourClock clock(manual);
        storeClock = &clock;
        SetStoreClock(&StoreSeconds);

        std::FILE* err = std::tmpfile();
        korvincli::CliIo io;
        io.err = err;
        io.clock = &clock;
        io.watchSignals = false;
        io.onQueue = [&clock](korvincli::NoticeQueue& q) { clock.queue_.store(&q); };
        const int status =
            korvincli::RunCli({"record", "-o", file, "--interval", "50", "--seconds", "0"}, io);
        if (status != korvincli::kExitDone) {
            std::rewind(err);
            char line[512] = "";
            if (std::fgets(line, sizeof line, err) == nullptr) line[0] = '\0';
            state.SkipWithError(line);
        }
        std::fclose(err);

        // Lines 5 and on are the records.
        records = -4;
        if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;) records += c == '\n' ? 1 : 0;
            std::fclose(f);
        }
        SetStoreClock(nullptr);
        storeClock = nullptr;
    }
    std::remove(file.c_str());
    sim::SetClock(nullptr);
    state.counters["records"] = static_cast<double>(records);
    state.counters["drift"] = static_cast<double>(records - 72000);
}
BENCHMARK(BM_VirtualHour)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
