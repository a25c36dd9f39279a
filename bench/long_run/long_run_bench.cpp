// Paint costs on the block of a day at 50 ms (1,728,000 records) against a
// short block (1,000 records) and an hour (72,000), so that the figures show
// a paint following what is visible and not the block's length:
//  - BM_ListPaint: the USB Mode record list's paint with its statistics
//    (gathering the picture under the store lock and drawing it) in the
//    window's list area, at display ratios 1 and 20;
//  - BM_GraphPaintAll: PaintRealGraph at "All" with Auto, 1200 x 700, and
//    BM_GraphColumns, its columns gathered from the block's summary;
//  - BM_ModeWindowPaint and BM_GraphWindowPaint: the whole USB Mode and
//    graph windows (800 x 600) rendered with every control, as a repaint
//    at the display interval draws them.
// Each block is painted once before timing, as the window has after its
// first paint (statistics, checkpoints and the graph's summary made).
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/long_run/long_run_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/windows/graph_columns.h"
#include "app/windows/graph_ladder.h"
#include "app/windows/real_graph_dlg.h"
#include "app/windows/real_graph_paint.h"
#include "app/windows/real_mode_dlg.h"
#include "app/windows/record_list.h"
#include "bench/support/window_bench_main.h"

namespace {

using korvin::ui::Rect;

// The list area of the USB Mode window at its 800 x 600 default size.
const Rect kListArea{336, 24, 780, 573};

class Host : public korvin::ui::RecordListHost {
public:
    explicit Host(int block) : block_(block) {}
    int CurrentBlock() const override { return block_; }
    Rect ListArea() const override { return kListArea; }
    void MeasureModeOff() override {}
    void FocusTabStrip() override {}
    void RefreshList() override {}
    void RefreshAll() override {}

private:
    int block_;
};

// A finished run of n readings at 50 ms shown every ratio x 50 ms, as the
// simulator's motor gives them: a run-up to about 15 % of the display's
// range with noise, so that figures cross resolution bands. Current, with
// the list scrolled to its last rows and the graph at All with Auto.
int MakeRun(int n, int ratio) {
    InitDataStores(0);
    korvin::ui::ResetGraphSummaries();
    korvin::ui::LoadGraphScaleLadder(0);
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    std::vector<float> raws(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float base = 15.0f * (1.0f - std::exp(-static_cast<float>(i) / 1200.0f));
        raws[static_cast<std::size_t>(i)] = base * (1.0f + noise(rng));
    }
    const int block = AddBlock(0, 50, 50 * ratio, 0, 0, 0);
    AppendRecords(block, raws.data(), n);
    SetPublishedCount(block, n);
    currentRealBlock = block;
    StoreLock lock;
    RealBlockView* view = BlockView(block);
    const int rows = korvin::ui::ListPage(kListArea) + 1;
    const int cols = korvin::ui::ListColumns(kListArea);
    view->firstVisibleRow = std::max(0, (n / ratio + cols - 1) / cols - rows);
    return block;
}

void Records(benchmark::State& state, int n) {
    state.counters["records"] = static_cast<double>(n);
}

void BM_ListPaint(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int block = MakeRun(n, static_cast<int>(state.range(1)));
    Host host(block);
    korvin::ui::RecordList list(host);
    QImage image(800, 600, QImage::Format_RGB32);
    {
        QPainter p(&image);
        list.Gather(block, kListArea);
        list.Draw(p);
    }
    for (auto _ : state) {
        QPainter p(&image);
        list.Gather(block, kListArea);
        list.Draw(p);
    }
    Records(state, n);
    state.counters["cells"] = static_cast<double>(list.Picture().cells.size());
    FreeAllBlocks();
}
BENCHMARK(BM_ListPaint)
    ->ArgNames({"records", "ratio"})
    ->Args({1000, 1})
    ->Args({72000, 1})
    ->Args({1728000, 1})
    ->Args({1000, 20})
    ->Args({72000, 20})
    ->Args({1728000, 20})
    ->Unit(benchmark::kMicrosecond);

void BM_GraphPaintAll(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    MakeRun(n, 1);
    QImage image(1200, 700, QImage::Format_RGB32);
    auto paint = [&image] {
        QPainter p(&image);
        korvin::ui::PaintRealGraph(p, Rect{0, 0, 1200, 700}, nullptr, nullptr, nullptr);
    };
    paint();
    for (auto _ : state) paint();
    Records(state, n);
    FreeAllBlocks();
}
BENCHMARK(BM_GraphPaintAll)->Arg(1000)->Arg(72000)->Arg(1728000)->Unit(benchmark::kMillisecond);

// The line's columns from the block's summary (part of the paint above):
// the summary keeps one entry per 64 records, so its share grows with the
// records in each pixel column.
void BM_GraphColumns(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int block = MakeRun(n, 1);
    const korvin::ui::GraphGeometry g = korvin::ui::ComputeGraphGeometry(Rect{0, 0, 1200, 700});
    korvin::ui::UpdateGraphSummary(block);
    std::vector<korvin::ui::GraphColumn> columns;
    for (auto _ : state) {
        korvin::ui::UpdateGraphSummary(block);
        korvin::ui::GatherGraphColumns({block, n, 1, 0, n, g.x0, g.x1}, columns);
    }
    Records(state, n);
    state.counters["columns"] = static_cast<double>(columns.size());
    FreeAllBlocks();
}
BENCHMARK(BM_GraphColumns)->Arg(1000)->Arg(72000)->Arg(1728000)->Unit(benchmark::kMillisecond);

// The whole window as its paint event draws it, its controls included.
template <class Window>
void RenderWindow(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    MakeRun(n, 1);
    ShownStates.realState.store(RealState::Ready);
    korvin::ui::SetMeasureMode(false);
    Window window;
    window.resize(800, 600);
    QImage image(window.size(), QImage::Format_RGB32);
    window.render(&image);
    for (auto _ : state) window.render(&image);
    Records(state, n);
    FreeAllBlocks();
}

void BM_ModeWindowPaint(benchmark::State& state) {
    RenderWindow<korvin::ui::CRealModeDlg>(state);
}
BENCHMARK(BM_ModeWindowPaint)->Arg(1000)->Arg(72000)->Arg(1728000)->Unit(benchmark::kMillisecond);

void BM_GraphWindowPaint(benchmark::State& state) {
    RenderWindow<korvin::ui::CRealGraphDlg>(state);
}
BENCHMARK(BM_GraphWindowPaint)->Arg(1000)->Arg(72000)->Arg(1728000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    korvin::bench::OffscreenUnlessGiven();
    return korvin::bench::RunWindowBenchmarks(argc, argv, [] {
        korvin::ResetSettings(korvin::SystemColoursFromPalette());
        InitDataStores(0);
        korvin::CreateSharedFonts();
    });
}
