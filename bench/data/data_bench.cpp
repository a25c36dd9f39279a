// Conversion cost per shown value, record storage per live reading, and the
// worker's append step under the store lock.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/meas_value.h"
#include "app/data/real_store.h"

namespace {

std::vector<float> SampleRaws() {
    std::vector<float> raws;
    for (int i = 0; i < 1024; ++i) raws.push_back(static_cast<float>(i) * 3.37f + 0.25f);
    return raws;
}

// FromRaw and Format into a narrow buffer, as a list row does per value.
void BM_FromRawFormat(benchmark::State& state) {
    const std::vector<float> raws = SampleRaws();
    const int setting = static_cast<int>(state.range(0));
    char text[16];
    std::size_t i = 0;
    int range = 1;
    for (auto _ : state) {
        CMeasValue v;
        v.FromRaw(raws[i], setting, range);
        range = v.RangeState();
        v.Format(text, sizeof text);
        benchmark::DoNotOptimize(text);
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FromRawFormat)->DenseRange(0, 9);

void BM_FromRawOnly(benchmark::State& state) {
    const std::vector<float> raws = SampleRaws();
    std::size_t i = 0;
    for (auto _ : state) {
        CMeasValue v;
        benchmark::DoNotOptimize(v.FromRaw(raws[i], 2));
        i = (i + 1) & 1023;
    }
}
BENCHMARK(BM_FromRawOnly);

constexpr int kRestartRecords = 1 << 20;

// The worker's step: one append plus the published count, under one hold of
// the store lock (uncontended).
void BM_AppendAndPublish(benchmark::State& state) {
    FreeAllBlocks();
    int block = AddBlock(0, 50, 100, 0, 0, 0);
    int n = 0;
    for (auto _ : state) {
        AppendAndPublish(block, static_cast<float>(n));
        if (++n == kRestartRecords) {
            state.PauseTiming();
            FreeAllBlocks();
            block = AddBlock(0, 50, 100, 0, 0, 0);
            n = 0;
            state.ResumeTiming();
        }
    }
    FreeAllBlocks();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendAndPublish);

// The run's step as the worker takes it: the block found by its id among
// older blocks and appended to, in one worker step.
void BM_AppendAndPublishById(benchmark::State& state) {
    FreeAllBlocks();
    const auto fresh = [] {
        for (int i = 0; i < 8; ++i) AddBlock(0, 50, 100, 0, 0, 0);  // earlier runs
        return AddBlockWithId(0, 50, 100, 0, 0, 0, nullptr);
    };
    std::uint64_t id = fresh();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AppendAndPublishById(id, static_cast<float>(n)));
        if (++n == kRestartRecords) {
            state.PauseTiming();
            FreeAllBlocks();
            id = fresh();
            n = 0;
            state.ResumeTiming();
        }
    }
    FreeAllBlocks();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendAndPublishById);

// The same step written out by a caller holding the lock explicitly.
void BM_AppendRecordUnderLock(benchmark::State& state) {
    FreeAllBlocks();
    int block = AddBlock(0, 50, 100, 0, 0, 0);
    int n = 0;
    for (auto _ : state) {
        {
            StoreLock lock;
            AppendRecord(block, static_cast<float>(n));
            SetPublishedCount(block, RecordCount(block));
        }
        if (++n == kRestartRecords) {
            state.PauseTiming();
            FreeAllBlocks();
            block = AddBlock(0, 50, 100, 0, 0, 0);
            n = 0;
            state.ResumeTiming();
        }
    }
    FreeAllBlocks();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendRecordUnderLock);

// A restore's step: a million figures into a restored block, one at a time
// under one hold of the lock (arg 0) or in one bulk append (arg 1); time per
// record.
void BM_RestoreAppendPerRecord(benchmark::State& state) {
    constexpr int kRecords = 1'000'000;
    std::vector<float> raws(kRecords);
    for (int i = 0; i < kRecords; ++i)
        raws[static_cast<std::size_t>(i)] = static_cast<float>(i % 1600);
    const bool bulk = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreeAllBlocks();
        state.ResumeTiming();
        StoreLock lock;
        const int block = AddBlock(0, 50, 50, 1, 0, 0);
        if (bulk) {
            AppendRecords(block, raws.data(), kRecords);
        } else {
            for (float raw : raws) AppendRecord(block, raw);
        }
        SetPublishedCount(block, RecordCount(block));
    }
    FreeAllBlocks();
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RestoreAppendPerRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The worker's step while a window runs back-to-back reading passes over a
// second block of state.range(0) records (a statistics pass in bulk): how
// long the worker waits for the lock. Reports the longest single step.
void BM_AppendAndPublishWhileReading(benchmark::State& state) {
    FreeAllBlocks();
    const int shown = AddBlock(0, 50, 100, 0, 0, 0);
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) AppendAndPublish(shown, static_cast<float>(i));
    int block = AddBlock(0, 50, 100, 0, 0, 0);

    std::atomic<bool> stop{false};
    std::atomic<long> passes{0};
    std::thread window([&] {
        std::vector<float> raws(1024);
        while (!stop.load(std::memory_order_relaxed)) {
            StoreLock lock;
            float sum = 0.0f;
            const int published = PublishedCount(shown);
            for (int first = 0; first < published; first += 1024) {
                const int got = CopyRecordRaws(shown, first, 1024, raws.data());
                for (int i = 0; i < got; ++i) sum += raws[static_cast<std::size_t>(i)];
            }
            benchmark::DoNotOptimize(sum);
            passes.fetch_add(1, std::memory_order_relaxed);
        }
    });

    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    int appended = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        AppendAndPublish(block, static_cast<float>(appended));
        longest = std::max(longest, Clock::now() - t0);
        if (++appended == kRestartRecords) {
            state.PauseTiming();
            DeleteBlock(block);
            block = AddBlock(0, 50, 100, 0, 0, 0);
            appended = 0;
            state.ResumeTiming();
        }
    }
    stop = true;
    window.join();
    state.counters["longest_step_us"] = std::chrono::duration<double, std::micro>(longest).count();
    state.counters["reading_passes"] = static_cast<double>(passes.load());
    state.SetItemsProcessed(state.iterations());
    FreeAllBlocks();
}
BENCHMARK(BM_AppendAndPublishWhileReading)->Arg(10000)->Arg(1000000)->UseRealTime();

// Heap held per live record with 1,000,000 records in one block: the store's
// own accounting and the allocator's view (mallinfo2).
void BM_MemoryPerRecord(benchmark::State& state) {
    constexpr int kRecords = 1000000;
    for (auto _ : state) {
        FreeAllBlocks();
        const std::size_t heapBefore = mallinfo2().uordblks;
        const int block = AddBlock(0, 50, 100, 0, 0, 0);
        for (int i = 0; i < kRecords; ++i) AppendAndPublish(block, static_cast<float>(i));
        const std::size_t heapAfter = mallinfo2().uordblks;
        state.counters["store_bytes_per_record"] =
            static_cast<double>(RecordStorageBytes()) / kRecords;
        state.counters["heap_bytes_per_record"] =
            static_cast<double>(heapAfter - heapBefore) / kRecords;
        FreeAllBlocks();
    }
}
BENCHMARK(BM_MemoryPerRecord)->Iterations(1)->Unit(benchmark::kMillisecond);

// One reading pass over a large block, as a statistics pass makes it.
void BM_ReadingPassPerRecord(benchmark::State& state) {
    FreeAllBlocks();
    const int block = AddBlock(0, 50, 100, 0, 0, 0);
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) AppendAndPublish(block, static_cast<float>(i));
    for (auto _ : state) {
        StoreLock lock;
        float sum = 0.0f;
        const int published = PublishedCount(block);
        for (int i = 0; i < published; ++i) sum += RecordRaw(block, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    FreeAllBlocks();
}
BENCHMARK(BM_ReadingPassPerRecord)->Arg(100000);

// The same pass reading the figures in bulk.
void BM_ReadingPassBulkPerRecord(benchmark::State& state) {
    FreeAllBlocks();
    const int block = AddBlock(0, 50, 100, 0, 0, 0);
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) AppendAndPublish(block, static_cast<float>(i));
    std::vector<float> raws(1024);
    for (auto _ : state) {
        StoreLock lock;
        float sum = 0.0f;
        const int published = PublishedCount(block);
        for (int first = 0; first < published; first += 1024) {
            const int got = CopyRecordRaws(block, first, 1024, raws.data());
            for (int i = 0; i < got; ++i) sum += raws[static_cast<std::size_t>(i)];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    FreeAllBlocks();
}
BENCHMARK(BM_ReadingPassBulkPerRecord)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
