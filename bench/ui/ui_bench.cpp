// Benchmarks of the user interface: the main window from construction to
// its first paint, a full repaint, the instrument face, and the whole
// program's CPU use while idle and connected to the simulated instrument.
//
//   KORVIN_SIMULATOR=1 QT_QPA_PLATFORM=offscreen build/<dir>/bench/ui/ui_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <ctime>

#include "app/data/acq_settings.h"
#include "app/data/meas_value.h"
#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/shell/placement_widget.h"
#include "app/shell/settings.h"
#include "app/ui/dial.h"
#include "app/ui/dial_geometry.h"
#include "app/ui/instrument.h"
#include "app/ui/main_dlg.h"
#include "bench/support/cpu_time.h"
#include "bench/support/window_bench_main.h"

namespace {

using korvin::bench::ProcessCpuSeconds;
// The benchmark runs on the UI thread.
double UiThreadCpuSeconds() {
    return korvin::bench::CallingThreadCpuSeconds();
}

// The start-up steps from reading the profile to the painted main window:
// settings and catalogue, placements, data reset, fonts, then the window.
void BM_StartupToShownMainWindow(benchmark::State& state) {
    for (auto _ : state) {
        korvin::LoadSettings();
        korvin::LoadPlacements();
        InitDataStores(korvin::AppNumber(korvin::NumberId::APP_DEF_LIMIT));
        korvin::CreateSharedFonts();
        CMainDlg dlg;
        dlg.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(dlg.grab());
        korvin::UnregisterNoticeWindow(kSlotMain);
    }
}
BENCHMARK(BM_StartupToShownMainWindow)->Unit(benchmark::kMillisecond);

// Construction, placement, controls, show and the first paint.
void BM_MainWindowToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        CMainDlg dlg;
        dlg.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(dlg.grab());
        korvin::UnregisterNoticeWindow(kSlotMain);
    }
}
BENCHMARK(BM_MainWindowToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_MainWindowRepaint(benchmark::State& state) {
    CMainDlg dlg;
    dlg.show();
    QApplication::processEvents();
    QImage img(dlg.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        dlg.render(&img);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_MainWindowRepaint)->Unit(benchmark::kMicrosecond);

// The repaint of the analog-output edit alone (its caret blinks twice a
// second while it has the focus).
void BM_MainWindowEditRepaint(benchmark::State& state) {
    CMainDlg dlg;
    dlg.show();
    QApplication::processEvents();
    QImage img(dlg.size(), QImage::Format_RGB32);
    const QRegion edit(dlg.AnalogEdit().geometry());
    for (auto _ : state) {
        dlg.render(&img, QPoint(), edit);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_MainWindowEditRepaint)->Unit(benchmark::kMicrosecond);

void BM_DrawInstrumentAndDial(benchmark::State& state) {
    QImage img(640, 450, QImage::Format_RGB32);
    const CMeasValue value(123.4f, 0);
    for (auto _ : state) {
        QPainter p(&img);
        korvin::ui::DrawInstrument(p, value, korvin::ui::Rgb(240, 240, 240));
        korvin::ui::DrawFunctionDial(p);
    }
}
BENCHMARK(BM_DrawInstrumentAndDial)->Unit(benchmark::kMicrosecond);

void BM_DialHitTest(benchmark::State& state) {
    int x = 20;
    for (auto _ : state) {
        for (int y = 200; y < 400; y += 7)
            benchmark::DoNotOptimize(korvin::ui::DialPositionAt(x, y));
        x = x >= 216 ? 20 : x + 1;
    }
}
BENCHMARK(BM_DialHitTest);

// The program at rest: main window shown, worker connected to the
// simulator, nothing requested.  Reports the process's CPU time as a share
// of one core over the measured wall time (goal: at most 0.5 %).
void BM_IdleConnectedCpu(benchmark::State& state) {
    korvin::NoticeRouter router;
    CMainDlg dlg;
    dlg.show();
    if (!StartCommWorker(router)) {
        state.SkipWithError("worker did not start");
        return;
    }
    QElapsedTimer wait;
    wait.start();
    while (ShownStates.connection.load() != 1 && wait.elapsed() < 5000) QTest::qWait(20);
    if (ShownStates.connection.load() != 1) {
        state.SkipWithError("no connection to the simulator (KORVIN_SIMULATOR=1?)");
    }
    QTest::qWait(500);  // let the connection's repaints settle
    double cpu = 0;
    double uiCpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        const double u0 = UiThreadCpuSeconds();
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(state.range(0)), &loop, &QEventLoop::quit);
        loop.exec();
        wall += static_cast<double>(t.nsecsElapsed()) * 1e-9;
        cpu += ProcessCpuSeconds() - c0;
        uiCpu += UiThreadCpuSeconds() - u0;
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) * 1e-9);
    }
    // The whole process, and the user-interface thread alone (the rest is
    // the communication worker).
    state.counters["cpu_pct_of_core"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
    state.counters["ui_thread_pct"] = wall > 0 ? 100.0 * uiCpu / wall : 0.0;
    korvin::UnregisterNoticeWindow(kSlotMain);
    JoinCommWorker();
}
BENCHMARK(BM_IdleConnectedCpu)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return korvin::bench::RunWindowBenchmarks(argc, argv, [] {
        korvin::LoadSettings();
        InitDataStores(300);
        korvin::CreateSharedFonts();
    });
}
