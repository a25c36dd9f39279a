// Benchmarks of the real-time graph: a whole paint of a block at "All" by
// its length, drawn from the per-column summary and, for comparison, as the
// plain polyline of every displayed sample; the parts of a paint; and the
// worker's longest wait for the store lock while the graph repaints a
// growing block.
//
//   QT_QPA_PLATFORM=offscreen build/<dir>/bench/graph/graph_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/shell/app_style.h"
#include "app/windows/block_stats.h"
#include "app/windows/graph_columns.h"
#include "app/windows/graph_ladder.h"
#include "app/windows/real_graph_paint.h"
#include "tests/windows/graph_fixture.h"

namespace {

using korvin::ui::Rect;

constexpr int kWidth = 1200;
constexpr int kHeight = 700;

// One block of n readings (a wandering speed around 1500 rpm with gaps),
// current, shown at All with Auto.
int MakeBlock(int n) {
    InitDataStores(300);
    korvin::ui::ResetGraphSummaries();
    korvin::ui::LoadGraphScaleLadder(0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> step(-0.2f, 0.2f);
    std::vector<float> raws(static_cast<std::size_t>(n));
    float v = 25.0f;
    for (std::size_t i = 0; i < raws.size(); ++i) {
        v = std::clamp(v + step(rng), 5.0f, 40.0f);
        raws[i] = i % 1000 == 999 ? -1.0f : v;
    }
    const int b = korvin::ui::test::AddFilledBlock(0, 50, 50, raws);
    SetCurrentRealBlockAt(b);
    return b;
}

void Paint(QImage& img, const korvin::ui::GraphLineDrawer& line = {}) {
    QPainter p(&img);
    korvin::ui::PaintRealGraph(p, Rect{0, 0, kWidth, kHeight}, nullptr, nullptr, nullptr, line);
}

// A paint at All, the summary up to date (as it is from the second paint).
void BM_GraphPaintAll(benchmark::State& state) {
    MakeBlock(static_cast<int>(state.range(0)));
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    Paint(img);
    for (auto _ : state) Paint(img);
    state.counters["records"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_GraphPaintAll)->Arg(1000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// The same paint drawing one segment to every displayed sample.
void BM_GraphPaintAllPolyline(benchmark::State& state) {
    MakeBlock(static_cast<int>(state.range(0)));
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) Paint(img, korvin::ui::test::ReferenceLine);
}
BENCHMARK(BM_GraphPaintAllPolyline)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The parts: the statistics pass (ComputeBlockStats) and the line's own
// work (summary update, columns, points, drawing).
void BM_GraphBlockStats(benchmark::State& state) {
    const int b = MakeBlock(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(korvin::ui::ComputeBlockStats(b, 50));
}
BENCHMARK(BM_GraphBlockStats)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The line's own work: the summary brought up to date and the columns
// taken from it ...
void BM_GraphColumns(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int b = MakeBlock(n);
    const korvin::ui::GraphGeometry g =
        korvin::ui::ComputeGraphGeometry(Rect{0, 0, kWidth, kHeight});
    // The window holds the block's id: no look-up of it in the loop.
    const std::uint64_t id = BlockId(b);
    korvin::ui::UpdateGraphSummary(id);
    std::vector<korvin::ui::GraphColumn> columns;
    for (auto _ : state) {
        korvin::ui::UpdateGraphSummary(id);
        korvin::ui::GatherGraphColumns({id, n, 1, 0, n, g.x0, g.x1}, columns);
    }
    state.counters["columns"] = static_cast<double>(columns.size());
}
BENCHMARK(BM_GraphColumns)->Arg(1000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// ... and drawn (the painter's cost follows the pixels of the line).
void BM_GraphLineDraw(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int b = MakeBlock(n);
    const korvin::ui::GraphGeometry g =
        korvin::ui::ComputeGraphGeometry(Rect{0, 0, kWidth, kHeight});
    korvin::ui::UpdateGraphSummary(BlockId(b));
    korvin::ui::GraphFrame f;
    f.x = korvin::ui::ComputeXExtent(0, 0, n, 50, 300);
    f.y = korvin::ui::ComputeYExtent(korvin::ui::CurrentGraphScaleLadder(), 0, 0,
                                     korvin::ui::ComputeBlockStats(b, 50).max.Raw(), 0, 8);
    korvin::ui::GatherGraphColumns({BlockId(b), n, 1, 0, n, g.x0, g.x1}, f.columns);
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&img);
    for (auto _ : state) korvin::ui::DrawGraphColumns(p, g, f);
    state.counters["points"] =
        static_cast<double>(korvin::ui::GraphLinePoints(f.columns, g, f.y).size());
}
BENCHMARK(BM_GraphLineDraw)->Arg(1000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// The first paint of a long block builds its summary.
void BM_GraphSummaryBuild(benchmark::State& state) {
    const std::uint64_t id = BlockId(MakeBlock(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        korvin::ui::ResetGraphSummaries();
        korvin::ui::UpdateGraphSummary(id);
    }
}
BENCHMARK(BM_GraphSummaryBuild)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A run in progress on a block of a million records: the worker appends a
// reading every millisecond (50 times the fastest interval) while the graph
// repaints every 50 ms (the shortest display interval).  Counters: the
// worker's longest and mean wait for its store step, in microseconds.
void BM_GraphWorkerWaitWhileRepainting(benchmark::State& state) {
    const int b = MakeBlock(1000000);
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    Paint(img);
    std::atomic<bool> stop{false};
    std::atomic<long long> longestNs{0};
    std::atomic<long long> totalNs{0};
    std::atomic<long long> steps{0};
    std::thread worker([&] {
        while (!stop.load()) {
            const auto t0 = std::chrono::steady_clock::now();
            AppendAndPublish(b, 25.0f);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - t0)
                                .count();
            if (ns > longestNs.load()) longestNs.store(ns);
            totalNs += ns;
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Paint(img);
        state.PauseTiming();
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(50));
        state.ResumeTiming();
    }
    stop.store(true);
    worker.join();
    state.counters["worker_longest_wait_us"] = static_cast<double>(longestNs.load()) / 1000.0;
    state.counters["worker_mean_wait_us"] = static_cast<double>(totalNs.load()) / 1000.0 /
                                            static_cast<double>(std::max(1LL, steps.load()));
}
BENCHMARK(BM_GraphWorkerWaitWhileRepainting)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korvin::ResetSettings(korvin::SystemColoursFromPalette());
    korvin::CreateSharedFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
