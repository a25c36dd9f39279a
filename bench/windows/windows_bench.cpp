// Benchmarks of the memory windows: a full repaint of each at its largest
// content (all 24 Standard blocks of 10 records, the shown one full; all 30
// Average records with every row and column in view), and a repaint of the
// list area alone, as a scroll, a tab change or a new selection asks for.
//
//   QT_QPA_PLATFORM=offscreen build/<dir>/bench/windows/windows_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "app/data/acq_settings.h"
#include "app/data/mem_images.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/std_memory_dlg.h"

namespace {

using korvin::ui::CMultiModeDlg;
using korvin::ui::CSingleModeDlg;

void FillStandardMemory() {
    StdMemImage img{};
    for (int b = 0; b < kStdBlocks; ++b) {
        const std::int64_t start = 1'800'000'000 + 600 * b;
        img[static_cast<std::size_t>(b)].summary = {start,  start + 10, b % 10, 160.0f,
                                                    166.0f, 150.0f,     158.0f};
        for (int r = 0; r < kStdRecordsPerBlock; ++r) {
            img[static_cast<std::size_t>(b)].records[r] = {start + r + 1,
                                                           150.0f + static_cast<float>(r) * 1.7f};
        }
    }
    ReplaceStdImage(img);
}

void FillAverageMemory() {
    AveMemImage img{};
    for (int i = 0; i < kAveRecords; ++i) {
        const std::int64_t start = 1'800'000'000 + 600 * i;
        img[static_cast<std::size_t>(i)] = {start,  start + 30, i % 10, 160.0f,
                                            166.6f, 150.0f,     158.3f};
    }
    ReplaceAveImage(img);
}

template <typename Window>
void Repaint(benchmark::State& state, const QSize& size, bool listOnly) {
    Window w;
    w.setMinimumSize(0, 0);
    w.resize(size);
    w.show();
    QApplication::processEvents();
    QImage img(w.size(), QImage::Format_RGB32);
    const QRegion region = listOnly ? QRegion(w.ListRect().ToQRect()) : QRegion(w.rect());
    for (auto _ : state) {
        w.render(&img, QPoint(), region);
        benchmark::DoNotOptimize(img.bits());
    }
    w.reject();
}

void BM_StdWindowFullRepaint(benchmark::State& state) {
    FillStandardMemory();
    currentStdBlock = kStdBlocks - 1;
    Repaint<CSingleModeDlg>(state, QSize(1280, 1000), false);
}
BENCHMARK(BM_StdWindowFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_StdWindowListRepaint(benchmark::State& state) {
    FillStandardMemory();
    currentStdBlock = kStdBlocks - 1;
    Repaint<CSingleModeDlg>(state, QSize(1280, 1000), true);
}
BENCHMARK(BM_StdWindowListRepaint)->Unit(benchmark::kMicrosecond);

void BM_AveWindowFullRepaint(benchmark::State& state) {
    FillAverageMemory();
    // 31 rows of 24 below the header and the scroll bar: every record and
    // every column in view.
    Repaint<CMultiModeDlg>(state, QSize(1280, 32 * 24 + 18), false);
}
BENCHMARK(BM_AveWindowFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_AveWindowListRepaint(benchmark::State& state) {
    FillAverageMemory();
    Repaint<CMultiModeDlg>(state, QSize(1280, 32 * 24 + 18), true);
}
BENCHMARK(BM_AveWindowListRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korvin::ResetSettings(korvin::SystemColoursFromPalette());
    InitDataStores(300);
    korvin::CreateSharedFonts();
    korvin::NoticeRouter router;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
