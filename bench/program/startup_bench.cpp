// Start-up costs: from loading the profile to the main window shown on
// screen (offscreen platform unless QT_QPA_PLATFORM says otherwise), and
// the pieces of it: reading the settings and parsing a settings file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include "app/program/startup.h"
#include "app/shell/app_style.h"
#include "app/shell/catalogue.h"
#include "app/shell/notice_router.h"
#include "app/shell/settings_import.h"
#include "app/shell/text_format.h"

namespace {

void WaitExposed(QWidget& w) {
    QElapsedTimer t;
    t.start();
    while (!(w.windowHandle() && w.windowHandle()->isExposed()) && t.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Profile, placements, data stores, fonts, main window constructed and shown.
void BM_StartupToShownMainWindow(benchmark::State& state) {
    korvin::NoticeRouter router;
    for (auto _ : state) {
        korvin::LoadRunState();
        korvin::InstallModeWindows();
        std::unique_ptr<QDialog> w = korvin::MakeMainWindow();
        w->show();
        WaitExposed(*w);
        QApplication::processEvents();
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
// The first run in the process pays for the font database and the platform
// window set-up as a fresh program start does; the repeated runs show the
// start-up's own work.
BENCHMARK(BM_StartupToShownMainWindow)
    ->Name("BM_FirstStartupToShownMainWindow")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToShownMainWindow)->Unit(benchmark::kMillisecond);

void BM_LoadSettings(benchmark::State& state) {
    for (auto _ : state) korvin::LoadSettings();
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

// A settings file that sets every catalogue text.
QByteArray FullExport() {
    QByteArray file("Windows Registry Editor Version 5.00\r\n");
    QString section;
    for (int i = 0; i < korvin::kTextCount; ++i) {
        const korvin::TextEntry& e = korvin::TextInfo(static_cast<korvin::TextId>(i));
        if (section != QLatin1String(e.section)) {
            section = QLatin1String(e.section);
            file += "\r\n[HKEY_CURRENT_USER\\Software\\TAVELCO\\KORVIN\\" + section.toLatin1() +
                    "]\r\n";
        }
        file += QByteArray("\"") + e.key + "\"=\"" + e.defaultText + " (site)\"\r\n";
    }
    file += "\"DEF_LIMIT\"=dword:0000012c\r\n";
    return file;
}

void BM_ParseSettingsExport(benchmark::State& state) {
    const QByteArray file = FullExport();
    for (auto _ : state) benchmark::DoNotOptimize(korvin::ParseSettingsExport(file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.size());
}
BENCHMARK(BM_ParseSettingsExport);

void BM_FormatAppText(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            korvin::FormatAppText(korvin::TextId::MESSAGE_FAIL_SEND, {QStringLiteral("USB Data")}));
    }
}
BENCHMARK(BM_FormatAppText);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
