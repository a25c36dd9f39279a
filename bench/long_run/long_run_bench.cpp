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
//    at the display interval draws them;
//  - BM_MemoryOverRun: the heap and resident memory over a run of an hour
//    and of a day on the simulated instrument, the list and the graph
//    painting the live block as it grows.
// Each prebuilt block is painted once before timing, as the window has after its
// first paint (statistics, checkpoints and the graph's summary made).
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/long_run/long_run_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/windows/graph_columns.h"
#include "app/windows/graph_ladder.h"
#include "app/windows/real_graph_dlg.h"
#include "app/windows/real_graph_paint.h"
#include "app/windows/real_mode_dlg.h"
#include "app/windows/record_list.h"
#include "bench/support/manual_link_clock.h"
#include "bench/support/memory_use.h"
#include "bench/support/window_bench_main.h"
#include "sim/korvin_sim.h"
#include "usblib/korvinusb.h"

namespace sim = korvin::sim;

namespace {

using korvin::ui::Rect;

constexpr std::int64_t kRunEpoch = 1797584400;  // 2026-12-18 09:00:00 UTC
constexpr WindowHandle kRunMain = 0x1000;

// The list area of the USB Mode window at its 800 x 600 default size.
const Rect kListArea{336, 24, 780, 573};

class Host : public korvin::ui::RecordListHost {
public:
    explicit Host(int block) : block_(block) {}
    std::uint64_t CurrentBlockId() const override { return BlockId(block_); }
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
    SetCurrentRealBlockAt(block);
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
        list.Gather(BlockId(block), kListArea);
        list.Draw(p);
    }
    for (auto _ : state) {
        QPainter p(&image);
        list.Gather(BlockId(block), kListArea);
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
    korvin::ui::UpdateGraphSummary(BlockId(block));
    std::vector<korvin::ui::GraphColumn> columns;
    for (auto _ : state) {
        korvin::ui::UpdateGraphSummary(BlockId(block));
        korvin::ui::GatherGraphColumns({BlockId(block), n, 1, 0, n, g.x0, g.x1}, columns);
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

// Memory over a run: the real worker on the simulated instrument, on a
// manual clock that moves to each deadline at once, records at 50 ms shown
// every 100 ms for the simulated hours of the argument, while the USB Mode
// list (scrolled to the newest rows) and the graph at All paint the live
// block once a simulated minute, so that what they keep of it grows with
// it.  The heap in use (glibc's accounting) and the process's resident
// bytes are read after the run's first minute and at eight even steps of
// it; counters: records, heap and resident bytes per record over the run, the
// heap per record over the run's second half (what a longer run adds),
// and the largest resident figure.
korvin::bench::ManualLinkClock* runClock = nullptr;
std::int64_t RunSeconds() {
    return runClock->Now().seconds;
}

class NullSink final : public NoticeSink {
public:
    bool Post(WindowHandle, std::uint32_t, std::uint32_t, std::int32_t) override { return true; }
};

// Readings of the heap over a run, evenly spaced.
constexpr int kMemoryReadings = 8;

void BM_MemoryOverRun(benchmark::State& state) {
    using korvin::bench::HeapBytesInUse;
    using korvin::bench::ResidentBytes;
    const std::int64_t hours = state.range(0);
    double records = 0;
    double heapPerRecord = 0;
    double residentPerRecord = 0;
    double secondHalfHeapPerRecord = 0;
    double peakResident = 0;
    for (auto _ : state) {
        auto manual = std::make_shared<sim::ManualClock>(0);
        sim::SetClock(manual);
        sim::Reset();
        korvin::bench::ManualLinkClock clock(manual, kRunEpoch);
        runClock = &clock;
        SetStoreClock(&RunSeconds);
        InitDataStores(0);
        korvin::ui::ResetGraphSummaries();
        korvin::ui::LoadGraphScaleLadder(0);
        ResetLinkWords();
        acqSettings.timeLimit = 0;
        acqSettings.measIntervalIndex = 0;     // 50 ms
        acqSettings.displayIntervalIndex = 1;  // 100 ms
        NotifyWindows[kSlotMain].store(kRunMain);
        NullSink sink;
        CommWorker worker(clock, sink);
        worker.Initialise();
        while (LinkStatus.realState.load() != RealState::Ready) worker.RunCycle();
        LinkRequests.realStart.store(1);
        while (LinkStatus.realState.load() != RealState::Running) worker.RunCycle();

        const int block = BlockCount() - 1;
        SetCurrentRealBlockAt(block);
        Host host(block);
        korvin::ui::RecordList list(host);
        QImage listImage(800, 600, QImage::Format_RGB32);
        QImage graphImage(1200, 700, QImage::Format_RGB32);
        const int rows = korvin::ui::ListPage(kListArea) + 1;
        const int cols = korvin::ui::ListColumns(kListArea);
        auto paint = [&] {
            {
                StoreLock lock;
                const int shown = RecordCount(block) / 2;
                BlockView(block)->firstVisibleRow = std::max(0, (shown + cols - 1) / cols - rows);
            }
            QPainter lp(&listImage);
            list.Gather(BlockId(block), kListArea);
            list.Draw(lp);
            QPainter gp(&graphImage);
            korvin::ui::PaintRealGraph(gp, Rect{0, 0, 1200, 700}, nullptr, nullptr, nullptr);
        };
        const std::int64_t start = manual->NowMs();
        auto runUntil = [&](std::int64_t ms) {
            std::int64_t nextPaint = manual->NowMs() - start + 60'000;
            while (manual->NowMs() - start < ms) {
                worker.RunCycle();
                if (manual->NowMs() - start >= nextPaint) {
                    paint();
                    nextPaint += 60'000;
                }
            }
        };
        // The list's drawn texts are a cache of a few screens that empties
        // itself when full: let go before each reading, they would make the
        // figures follow where it stands rather than the run.
        auto heapNow = [&list] {
            list.ForgetDrawnTexts();
            return HeapBytesInUse();
        };
        runUntil(60'000);
        paint();
        const double heap0 = heapNow();
        const double resident0 = ResidentBytes();
        const double records0 = RecordCount(block);
        double heapHalf = heap0;
        double recordsHalf = records0;
        peakResident = resident0;
        const std::int64_t total = hours * 3'600'000;
        for (int step = 1; step <= kMemoryReadings; ++step) {
            runUntil(total * step / kMemoryReadings);
            paint();
            peakResident = std::max(peakResident, ResidentBytes());
            if (step == kMemoryReadings / 2) {
                heapHalf = heapNow();
                recordsHalf = RecordCount(block);
            }
        }
        const double heap1 = heapNow();
        const double resident1 = ResidentBytes();
        records = RecordCount(block);
        const double grown = records - records0;
        heapPerRecord = (heap1 - heap0) / grown;
        residentPerRecord = (resident1 - resident0) / grown;
        secondHalfHeapPerRecord = (heap1 - heapHalf) / (records - recordsHalf);

        LinkRequests.realStop.store(1);
        while (LinkStatus.realState.load() != RealState::Ready) worker.RunCycle();
        NotifyWindows[kSlotMain].store(0);
        FreeAllBlocks();
        ClosePipe();
        CloseDevice();
        SetStoreClock(nullptr);
        runClock = nullptr;
        sim::SetClock(nullptr);
    }
    state.counters["records"] = records;
    state.counters["heap_bytes_per_record"] = heapPerRecord;
    state.counters["resident_bytes_per_record"] = residentPerRecord;
    state.counters["second_half_heap_bytes_per_record"] = secondHalfHeapPerRecord;
    state.counters["peak_resident_mb"] = peakResident / (1024.0 * 1024.0);
}
BENCHMARK(BM_MemoryOverRun)
    ->ArgName("hours")
    ->Arg(1)
    ->Arg(24)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    korvin::bench::OffscreenUnlessGiven();
    // The run below is on the simulated instrument, in UTC.
    setenv("KORVIN_SIMULATOR", "1", 1);
    setenv("TZ", "UTC", 1);
    return korvin::bench::RunWindowBenchmarks(argc, argv, [] {
        korvin::ResetSettings(korvin::SystemColoursFromPalette());
        InitDataStores(0);
        korvin::CreateSharedFonts();
    });
}
