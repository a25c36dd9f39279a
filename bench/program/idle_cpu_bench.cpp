// CPU use of the whole program while it sits idle, connected to the
// instrument simulator, on the offscreen platform: KORVIN runs as its own
// process with a fresh HOME; its user plus system time over a measuring
// window after a warm-up is reported as percent of one core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// User plus system time in seconds from a /proc stat file (of a process or
// of one of its threads); -1 when unknown.
double CpuSecondsOf(const QString& statPath) {
    QFile f(statPath);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();  // utime, stime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double CpuSeconds(qint64 pid) {
    return CpuSecondsOf(QStringLiteral("/proc/%1/stat").arg(pid));
}
// The user-interface thread is the process's first thread.
double UiThreadCpuSeconds(qint64 pid) {
    return CpuSecondsOf(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
}

void BM_IdleCpuConnectedToSimulator(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("KORVIN_SIMULATOR"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess korvin;
        korvin.setProcessEnvironment(env);
        korvin.start(QStringLiteral(KORVIN_PROGRAM), {});
        if (!korvin.waitForStarted(10000)) {
            state.SkipWithError("KORVIN did not start");
            return;
        }
        QThread::sleep(2);  // start-up and connection
        const double before = CpuSeconds(korvin.processId());
        const double uiBefore = UiThreadCpuSeconds(korvin.processId());
        QElapsedTimer wall;
        wall.start();
        QThread::sleep(static_cast<unsigned long>(seconds));
        const double after = CpuSeconds(korvin.processId());
        const double uiAfter = UiThreadCpuSeconds(korvin.processId());
        const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
        korvin.kill();
        korvin.waitForFinished(5000);
        if (before < 0 || after < 0) {
            state.SkipWithError("no /proc figures");
            return;
        }
        state.SetIterationTime(elapsed);
        state.counters["cpu_percent_of_one_core"] = 100.0 * (after - before) / elapsed;
        // The rest is the communication worker's (and the library's).
        if (uiBefore >= 0 && uiAfter >= 0) {
            state.counters["ui_thread_percent"] = 100.0 * (uiAfter - uiBefore) / elapsed;
        }
    }
}
BENCHMARK(BM_IdleCpuConnectedToSimulator)
    ->Arg(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
