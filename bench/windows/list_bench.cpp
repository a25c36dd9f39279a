// Benchmarks of the USB Mode record list:
//  - a full paint of the list with its statistics (gathering the picture
//    under the store lock and drawing it) at 1,000 and 1,000,000 records,
//    ratios 1 and 20, for the list and for the straightforward walk of
//    tests/windows/reference_list.h;
//  - repaints of a growing 1,000,000-record block back to back;
//  - the first paint of a block the list has not seen yet;
//  - the worker's longest wait for the store lock, and the median and
//    longest repaint, while the window repaints a growing 1,000,000-record
//    block 20 times a second, beside the same block repainted still;
//  - memory per live record, measured on the heap: the store and the
//    list's kept figures.
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/windows/windows_list_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/shell/app_style.h"
#include "app/shell/settings.h"
#include "app/ui/paint_helpers.h"
#include "app/windows/record_list.h"
#include "bench/support/memory_use.h"
#include "bench/support/window_bench_main.h"
#include "tests/windows/reference_list.h"

namespace {

using korvin::ui::RecordList;
using korvin::ui::Rect;
namespace reference = korvin::ui::reference;

// The list area of a window at its 800 x 600 default size, and of one at
// its 640 x 450 minimum (two columns).
const Rect kDefaultArea{336, 24, 780, 573};
const Rect kMinimumArea{336, 24, 606, 423};

class Host : public korvin::ui::RecordListHost {
public:
    explicit Host(int block, Rect area) : block_(block), area_(area) {}
    std::uint64_t CurrentBlockId() const override { return BlockId(block_); }
    Rect ListArea() const override { return area_; }
    void MeasureModeOff() override {}
    void FocusTabStrip() override {}
    void RefreshList() override {}
    void RefreshAll() override {}

private:
    int block_;
    Rect area_;
};

// A block of n records, display interval ratio x 50 ms, a slow run-up with
// noise so that figures cross resolution bands.
int MakeBlock(int n, int ratio) {
    FreeAllBlocks();
    const int block = AddBlock(0, 50, 50 * ratio, 0, 0, 0);
    std::vector<float> raws(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        raws[static_cast<std::size_t>(i)] =
            150.0f + 30.0f * static_cast<float>((i * 7919) % 101) / 101.0f;
    }
    AppendRecords(block, raws.data(), n);
    SetPublishedCount(block, n);
    StoreLock lock;
    // A scrolled list with a selection in view.
    BlockView(block)->firstVisibleRow = n / ratio / 8;
    BlockView(block)->selectionFirst = n / 2;
    BlockView(block)->selectionLast = n / 2 + 3 * ratio;
    return block;
}

// Draws the straightforward list's picture as the list draws its own.
void DrawReference(QPainter& p, const reference::List::Picture& pic, const Rect& area) {
    using namespace korvin::ui;
    for (int c = 0; c < pic.cols; ++c) {
        const int x = area.left + 96 * c;
        DrawTextLine(p, Rect{x, area.top, x + 40, area.top + 24}, QStringLiteral("No."),
                     Qt::AlignHCenter, kBlack, kWhite);
        DrawTextLine(p, Rect{x + 40, area.top, x + 96, area.top + 24}, QStringLiteral("RPM"),
                     Qt::AlignHCenter, kBlack, kWhite);
    }
    for (const reference::Cell& cell : pic.cells) {
        const Colour back = cell.selected ? Rgb(0, 120, 215) : kWhite;
        if (cell.selected) FillSolid(p, cell.rect, back);
        DrawTextLine(p, Rect{cell.rect.left, cell.rect.top, cell.rect.left + 40, cell.rect.bottom},
                     QString::number(cell.number), Qt::AlignHCenter, kBlack, back);
        DrawTextLine(
            p, Rect{cell.rect.left + 40, cell.rect.top, cell.rect.left + 94, cell.rect.bottom},
            QString::fromStdString(cell.text), Qt::AlignRight, kBlack, back);
    }
    p.setPen(SolidPen(kBlack));
    p.drawLine(area.left, area.top + 22, area.right - 1, area.top + 22);
    for (int m = 0; m <= pic.page; ++m) {
        p.drawLine(area.left, area.top + 24 * (m + 1), area.right - 1, area.top + 24 * (m + 1));
    }
    for (int c = 0; c < pic.cols; ++c) {
        for (int dx : {40, 96, 98}) {
            const int x = area.left + 96 * c + dx;
            p.drawLine(x, area.top, x, area.bottom - 1);
        }
    }
}

// One full paint: args records, ratio, area (0 default, 1 minimum).
void BM_ListPaint(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int ratio = static_cast<int>(state.range(1));
    const Rect area = state.range(2) == 0 ? kDefaultArea : kMinimumArea;
    const int block = MakeBlock(n, ratio);
    Host host(block, area);
    RecordList list(host);
    QImage image(800, 600, QImage::Format_RGB32);
    // The window holds the block's id: no look-up of it in the loop.
    const std::uint64_t id = BlockId(block);
    list.Gather(id, area);  // the block's kept figures, as after its first paint
    for (auto _ : state) {
        QPainter p(&image);
        list.Gather(id, area);
        list.Draw(p);
    }
    state.counters["cells"] = static_cast<double>(list.Picture().cells.size());
    FreeAllBlocks();
}
BENCHMARK(BM_ListPaint)
    ->ArgNames({"records", "ratio", "minsize"})
    ->Args({1000, 1, 0})
    ->Args({1000000, 1, 0})
    ->Args({1000, 20, 0})
    ->Args({1000000, 20, 0})
    ->Args({1000, 1, 1})
    ->Args({1000000, 1, 1})
    ->Args({1000, 20, 1})
    ->Args({1000000, 20, 1})
    ->Unit(benchmark::kMicrosecond);

// Repaints of a growing 1,000,000-record block, back to back: before each
// the block gains args records (1: a reading per repaint; 180: what the
// worker's 0.2 ms steps add in 50 ms), which moves every column after the
// first down the block.  The appends are outside the timing.
void BM_ListPaintGrowing(benchmark::State& state) {
    const int more = static_cast<int>(state.range(0));
    const int block = MakeBlock(1000000, 1);
    Host host(block, kDefaultArea);
    RecordList list(host);
    QImage image(800, 600, QImage::Format_RGB32);
    const std::uint64_t id = BlockId(block);
    list.Gather(id, kDefaultArea);
    std::vector<float> raws(static_cast<std::size_t>(more));
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (float& raw : raws)
            raw = 150.0f + 30.0f * static_cast<float>((i++ * 7919) % 101) / 101.0f;
        AppendRecords(block, raws.data(), more);
        SetPublishedCount(block, RecordCount(block));
        state.ResumeTiming();
        QPainter p(&image);
        list.Gather(id, kDefaultArea);
        list.Draw(p);
    }
    FreeAllBlocks();
}
BENCHMARK(BM_ListPaintGrowing)
    ->ArgName("per_paint")
    ->Arg(1)
    ->Arg(180)
    ->Unit(benchmark::kMicrosecond);

void BM_PlainWalkPaint(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int ratio = static_cast<int>(state.range(1));
    const Rect area = state.range(2) == 0 ? kDefaultArea : kMinimumArea;
    const int block = MakeBlock(n, ratio);
    reference::List list;
    QImage image(800, 600, QImage::Format_RGB32);
    std::size_t cells = 0;
    for (auto _ : state) {
        QPainter p(&image);
        const reference::List::Picture pic = list.Paint(block, area);
        DrawReference(p, pic, area);
        cells = pic.cells.size();
    }
    state.counters["cells"] = static_cast<double>(cells);
    FreeAllBlocks();
}
BENCHMARK(BM_PlainWalkPaint)
    ->ArgNames({"records", "ratio", "minsize"})
    ->Args({1000, 1, 0})
    ->Args({1000000, 1, 0})
    ->Args({1000, 20, 0})
    ->Args({1000000, 20, 0})
    ->Unit(benchmark::kMicrosecond);

// The first paint of a 1,000,000-record block: the statistics and the
// checkpoints are worked out once.
void BM_ListFirstPaint(benchmark::State& state) {
    const int ratio = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const int block = MakeBlock(1000000, ratio);
        Host host(block, kDefaultArea);
        RecordList list(host);
        state.ResumeTiming();
        list.Gather(BlockId(block), kDefaultArea);
    }
    FreeAllBlocks();
}
BENCHMARK(BM_ListFirstPaint)->Arg(1)->Arg(20)->Iterations(5)->Unit(benchmark::kMillisecond);

// The worker appends a reading every 0.2 ms (faster than any measurement
// interval, for many samples) to a block of 1,000,000 records while the
// user-interface thread repaints the list 20 times a second for 5 s; the
// longest time the worker's step took, waiting for the lock included, and
// the median and longest repaint.  Then the worker stops and the same
// block, still, is repainted as often at the same pace: its median and
// longest repaint, measured in the same run, are the yardstick of the
// growing block's.  The window's first paint of the block comes before and
// is told by itself.
//
// The list's case runs once more with the repaints back to back for the
// same 5 s (list_back_to_back): the same paint, the same block and worker,
// only without the 50 ms pause in which the machine's caches go to other
// work.  Its longest repaint beside the paced one tells how much of a
// paced repaint is the paint's own work and how much its cold start.
enum class Painter { List, PlainWalk, None };
enum class Pace { Window, BackToBack };

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double MedianMillis(std::vector<std::chrono::steady_clock::duration> times) {
    if (times.empty()) return 0.0;
    std::sort(times.begin(), times.end());
    return Millis(times[times.size() / 2]);
}

template <Painter kPainter, Pace kPace = Pace::Window>
void BM_WorkerWaitWhileRepainting(benchmark::State& state) {
    for (auto _ : state) {
        const int block = MakeBlock(1000000, 1);
        Host host(block, kDefaultArea);
        RecordList list(host);
        reference::List plain;
        QImage image(800, 600, QImage::Format_RGB32);
        using Clock = std::chrono::steady_clock;
        // The window's first paint of the block, before it grows: the faces
        // are made and every text is drawn for the first time.
        Clock::duration firstPaint{};
        if constexpr (kPainter == Painter::List) {
            const auto t0 = Clock::now();
            QPainter p(&image);
            list.Gather(BlockId(block), kDefaultArea);
            list.Draw(p);
            firstPaint = Clock::now() - t0;
        }

        std::atomic<bool> stop{false};
        Clock::duration longest{};
        long steps = 0;
        long slowSteps = 0;  // over 1 ms
        Clock::duration longestWait{};
        std::thread worker([&] {
            float raw = 160.0f;
            while (!stop.load()) {
                const auto t0 = Clock::now();
                {
                    StoreLock lock(kWorkerStep);
                    const auto took = Clock::now() - t0;
                    longestWait = std::max(longestWait, took);
                    AppendAndPublish(block, raw);
                }
                const auto took = Clock::now() - t0;
                longest = std::max(longest, took);
                if (took > std::chrono::milliseconds(1)) ++slowSteps;
                ++steps;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        Clock::duration longestGather{};
        // One repaint of the list as the window does it; its duration.
        auto paint = [&] {
            const auto t0 = Clock::now();
            {
                QPainter p(&image);
                if constexpr (kPainter == Painter::PlainWalk) {
                    DrawReference(p, plain.Paint(block, kDefaultArea), kDefaultArea);
                } else if constexpr (kPainter == Painter::List) {
                    const auto g0 = Clock::now();
                    list.Gather(BlockId(block), kDefaultArea);
                    longestGather = std::max(longestGather, Clock::now() - g0);
                    list.Draw(p);
                }
            }
            return Clock::now() - t0;
        };
        // Repaints at 20 Hz for 5 s (100 repaints, so that the median stands on more than
        // a few of them), or back to back for as long.
        auto paintFor5s = [&] {
            std::vector<Clock::duration> times;
            const auto end = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < end) {
                const auto t0 = Clock::now();
                times.push_back(paint());
                if constexpr (kPace == Pace::Window) {
                    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(50));
                }
            }
            return times;
        };
        const std::vector<Clock::duration> growing = paintFor5s();
        stop = true;
        worker.join();
        const std::vector<Clock::duration> still = paintFor5s();

        state.counters["longest_worker_step_us"] =
            std::chrono::duration<double, std::micro>(longest).count();
        state.counters["first_paint_ms"] = Millis(firstPaint);
        state.counters["median_paint_ms"] = MedianMillis(growing);
        state.counters["longest_paint_ms"] =
            Millis(*std::max_element(growing.begin(), growing.end()));
        state.counters["still_median_paint_ms"] = MedianMillis(still);
        state.counters["still_longest_paint_ms"] =
            Millis(*std::max_element(still.begin(), still.end()));
        state.counters["longest_lock_wait_us"] =
            std::chrono::duration<double, std::micro>(longestWait).count();
        state.counters["longest_gather_us"] =
            std::chrono::duration<double, std::micro>(longestGather).count();
        state.counters["worker_steps_over_1ms"] = static_cast<double>(slowSteps);
        state.counters["paints"] = static_cast<double>(growing.size());
        state.counters["worker_steps"] = static_cast<double>(steps);
        FreeAllBlocks();
    }
}
BENCHMARK(BM_WorkerWaitWhileRepainting<Painter::List>)
    ->Name("BM_WorkerWaitWhileRepainting/list")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_WorkerWaitWhileRepainting<Painter::List, Pace::BackToBack>)
    ->Name("BM_WorkerWaitWhileRepainting/list_back_to_back")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_WorkerWaitWhileRepainting<Painter::PlainWalk>)
    ->Name("BM_WorkerWaitWhileRepainting/plain_walk")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// The same worker with no window painting: what the machine itself adds.
BENCHMARK(BM_WorkerWaitWhileRepainting<Painter::None>)
    ->Name("BM_WorkerWaitWhileRepainting/no_paint")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Heap per live record, measured: the heap in use grown by appending the
// readings one by one as a run does (store_bytes_per_record; the store's
// own accounting beside it), and grown by the list's first paint of that
// block, which makes what it keeps of the block (its statistics and
// range-state checkpoints: checkpoint_bytes_per_record).  The texts the
// list keeps drawn are a few screens' worth whatever the block's length:
// they are let go before the reading and given alone (drawn_text_bytes).
// A list has painted a short block before, so the fonts' and the painter's
// caches are made and not counted.  The process's resident bytes grown over
// the same steps are given beside.  Arg: records.
void BM_MemoryPerLiveRecord(benchmark::State& state) {
    using korvin::bench::HeapBytesInUse;
    using korvin::bench::ResidentBytes;
    const int records = static_cast<int>(state.range(0));
    const double n = static_cast<double>(records);
    QImage image(800, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        FreeAllBlocks();
        {
            const int warm = MakeBlock(1000, 2);
            Host host(warm, kDefaultArea);
            RecordList list(host);
            QPainter p(&image);
            list.Gather(BlockId(warm), kDefaultArea);
            list.Draw(p);
        }
        FreeAllBlocks();

        const double heap0 = HeapBytesInUse();
        const double resident0 = ResidentBytes();
        const int block = AddBlock(0, 50, 100, 0, 0, 0);
        for (int i = 0; i < records; ++i) AppendAndPublish(block, static_cast<float>(i % 1000));
        const double heap1 = HeapBytesInUse();
        const double resident1 = ResidentBytes();
        {
            StoreLock lock;
            BlockView(block)->firstVisibleRow = records / 2 / 8;
        }
        Host host(block, kDefaultArea);
        RecordList list(host);
        {
            QPainter p(&image);
            list.Gather(BlockId(block), kDefaultArea);
            list.Draw(p);
        }
        const double heapDrawn = HeapBytesInUse();
        list.ForgetDrawnTexts();
        const double heap2 = HeapBytesInUse();
        const double resident2 = ResidentBytes();

        state.counters["store_bytes_per_record"] = (heap1 - heap0) / n;
        state.counters["store_accounted_bytes_per_record"] =
            static_cast<double>(RecordStorageBytes()) / n;
        state.counters["checkpoint_bytes_per_record"] = (heap2 - heap1) / n;
        state.counters["drawn_text_bytes"] = heapDrawn - heap2;
        state.counters["store_resident_bytes_per_record"] = (resident1 - resident0) / n;
        state.counters["list_resident_bytes_per_record"] = (resident2 - resident1) / n;
        FreeAllBlocks();
    }
}
BENCHMARK(BM_MemoryPerLiveRecord)
    ->ArgName("records")
    ->Arg(1000000)
    ->Arg(4000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    korvin::bench::OffscreenUnlessGiven();
    return korvin::bench::RunWindowBenchmarks(argc, argv, [] {
        korvin::ResetSettings(korvin::SystemColoursFromPalette());
        InitDataStores(300);
        korvin::CreateSharedFonts();
    });
}
