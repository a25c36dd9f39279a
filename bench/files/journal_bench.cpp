// The recording journal's cost. A thread appends one record every 50 ms
// (real time) as the worker's run does, while the journal keeper writes and
// syncs the journal on its own thread ("korvin-journal"); the keeper
// thread's time on the CPU (the scheduler's figures) over the run.
//
//  BM_JournalCpuAt50ms  20 s of a 50 ms run; counters: journal_cpu_percent
//                       of one core (goal <= 0.5), journal_wakes_per_s (its
//                       passes and its waits for the disk), records and
//                       journal_bytes.
//  BM_JournalIdle       the keeper with nothing to record for 5 s;
//                       counter: journal_wakes_per_s (goal 0).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/data/real_store.h"
#include "app/files/journal_keeper.h"

namespace {

using namespace std::chrono_literals;

struct ThreadTimes {
    double cpuSeconds = -1;
    double wakes = 0;  // voluntary context switches
};

// The journal thread's times, found by its name.
ThreadTimes JournalThreadTimes() {
    ThreadTimes t;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return t;
    while (const dirent* e = readdir(dir)) {
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != "korvin-journal") continue;
        std::ifstream sched(task + "/schedstat");
        double ns = 0;
        sched >> ns;
        t.cpuSeconds = ns * 1e-9;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                t.wakes = std::stod(line.substr(24));
        }
    }
    closedir(dir);
    return t;
}

std::string TempFolder() {
    char pattern[] = "/tmp/korvin-journal-bench-XXXXXX";
    return mkdtemp(pattern);
}

void BM_JournalCpuAt50ms(benchmark::State& state) {
    const std::string folder = TempFolder();
    double percent = 0, wakes = 0, records = 0, bytes = 0;
    for (auto _ : state) {
        FreeAllBlocks();
        JournalKeeper keeper(folder + "/journal");
        const int block = AddBlock(0, 50, 100, 0, 0, 0);
        keeper.Flush();
        const ThreadTimes t0 = JournalThreadTimes();
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        int n = 0;
        while (std::chrono::steady_clock::now() - start < 20s) {
            next += 50ms;
            std::this_thread::sleep_until(next);
            AppendAndPublish(block, 1000.0f + static_cast<float>(n++ % 500) * 0.1f);
        }
        const ThreadTimes t1 = JournalThreadTimes();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        percent = 100.0 * (t1.cpuSeconds - t0.cpuSeconds) / wall;
        wakes = (t1.wakes - t0.wakes) / wall;
        records = n;
        EndLiveRun(block);
        keeper.Flush();
        for (const std::string& path : keeper.Paths()) {
            if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
                std::fseek(f, 0, SEEK_END);
                bytes = static_cast<double>(std::ftell(f));
                std::fclose(f);
            }
        }
        keeper.RemoveJournals();
        FreeAllBlocks();
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    state.counters["journal_cpu_percent"] = percent;
    state.counters["journal_wakes_per_s"] = wakes;
    state.counters["records"] = records;
    state.counters["journal_bytes"] = bytes;
}
BENCHMARK(BM_JournalCpuAt50ms)->Iterations(1)->Unit(benchmark::kSecond);

void BM_JournalIdle(benchmark::State& state) {
    const std::string folder = TempFolder();
    double wakes = 0;
    for (auto _ : state) {
        FreeAllBlocks();
        JournalKeeper keeper(folder + "/journal");
        keeper.Flush();
        // The pass has ended; let the thread reach its wait.
        std::this_thread::sleep_for(200ms);
        const ThreadTimes t0 = JournalThreadTimes();
        std::this_thread::sleep_for(5s);
        const ThreadTimes t1 = JournalThreadTimes();
        wakes = (t1.wakes - t0.wakes) / 5.0;
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    state.counters["journal_wakes_per_s"] = wakes;
}
BENCHMARK(BM_JournalIdle)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
