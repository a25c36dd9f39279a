// CPU use of the whole program while it sits idle, connected to the
// instrument simulator, on an X server: KORVIN runs as its own process with
// a fresh HOME on an Xvfb with openbox that this benchmark starts, its main
// window mapped and framed as on a desktop; once the window shows and a
// warm-up has passed, its threads' time on the CPU (the scheduler's
// nanosecond figures) over a measuring window of at least a minute (the
// argument, in seconds) is reported as percent of one core.  In the same window a thread of this
// benchmark runs the former worker cycle's bare two 5 ms sleeps, the floor the old worker could not
// go below, so the two figures share the machine's load.
//
// Counters: cpu_percent_of_one_core (goal <= 0.1), floor_percent (the
// two-sleep loop), ratio_to_floor (goal <= 0.25), ui_thread_percent and
// ui_wakes_per_s (the UI thread, the process's first), worker_percent and
// worker_wakes_per_s (all other threads).
//
// BM_IdleCpuConnectedToSimulator is the goal's case.  BM_IdleCpuNoInstrument
// runs the program without the simulator and with no instrument attached:
// the system's device watch instead of the simulator's, the worker idle
// and unconnected.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

#include "bench/support/cpu_time.h"
#include "tests/support/x_display.h"

namespace {

using korvin::bench::ThreadCpuSeconds;

struct ThreadTimes {
    double cpuSeconds = 0;  // on the CPU
    double switches = 0;    // voluntary context switches: wake-ups
};

double ReadNumber(const QString& path, int field) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    return field < parts.size() ? parts[field].toDouble() : -1;
}

double VoluntarySwitches(const QString& statusPath) {
    QFile f(statusPath);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toDouble();
    }
    return -1;
}

ThreadTimes TimesOf(const QString& taskDir) {
    return {ReadNumber(taskDir + QStringLiteral("/schedstat"), 0) * 1e-9,
            VoluntarySwitches(taskDir + QStringLiteral("/status"))};
}

// The UI thread (the task whose id is the process's) and the sum of the
// others, which are the communication worker's (and the library's).
struct ProcessTimes {
    ThreadTimes ui;
    ThreadTimes others;
    bool ok = false;
};

ProcessTimes TimesOfProcess(qint64 pid) {
    ProcessTimes t;
    const QString dir = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList tasks = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        const ThreadTimes one = TimesOf(dir + QLatin1Char('/') + task);
        if (one.cpuSeconds < 0) return t;
        ThreadTimes& into = task.toLongLong() == pid ? t.ui : t.others;
        into.cpuSeconds += one.cpuSeconds;
        into.switches += one.switches;
    }
    t.ok = !tasks.isEmpty();
    return t;
}

void MeasureIdle(benchmark::State& state, bool simulator) {
    const int seconds = static_cast<int>(state.range(0));
    korvin::test::XDisplay display;
    if (!display.Available()) {
        state.SkipWithError(display.Problem().c_str());
        return;
    }
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        if (simulator) {
            env.insert(QStringLiteral("KORVIN_SIMULATOR"), QStringLiteral("1"));
        } else {
            env.remove(QStringLiteral("KORVIN_SIMULATOR"));
            // No instrument id: no real instrument is ever found.
            env.remove(QStringLiteral("KORVIN_USB_ID"));
        }
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess korvin;
        korvin.setProcessEnvironment(env);
        korvin.start(QStringLiteral(KORVIN_PROGRAM), {});
        if (!korvin.waitForStarted(10000)) {
            state.SkipWithError("KORVIN did not start");
            return;
        }
        if (!display.WaitForWindow("KORVIN : Main", 30000)) {
            korvin.kill();
            korvin.waitForFinished(5000);
            state.SkipWithError("KORVIN's main window never showed");
            return;
        }
        QThread::sleep(2);  // the connection and the first paints

        std::atomic<int> run{1};
        std::thread floor([&run] {
            while (run.load() != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const ProcessTimes before = TimesOfProcess(korvin.processId());
        const double floorBefore = ThreadCpuSeconds(floor.native_handle());
        QElapsedTimer wall;
        wall.start();
        QThread::sleep(static_cast<unsigned long>(seconds));
        const ProcessTimes after = TimesOfProcess(korvin.processId());
        const double floorAfter = ThreadCpuSeconds(floor.native_handle());
        const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
        run.store(0);
        floor.join();
        korvin.kill();
        korvin.waitForFinished(5000);
        if (!before.ok || !after.ok) {
            state.SkipWithError("no /proc figures");
            return;
        }
        state.SetIterationTime(elapsed);
        const double ui = after.ui.cpuSeconds - before.ui.cpuSeconds;
        const double others = after.others.cpuSeconds - before.others.cpuSeconds;
        const double total = 100.0 * (ui + others) / elapsed;
        const double floorPercent = 100.0 * (floorAfter - floorBefore) / elapsed;
        state.counters["cpu_percent_of_one_core"] = total;
        state.counters["floor_percent"] = floorPercent;
        state.counters["ratio_to_floor"] = floorPercent > 0 ? total / floorPercent : 0.0;
        state.counters["ui_thread_percent"] = 100.0 * ui / elapsed;
        state.counters["ui_wakes_per_s"] = (after.ui.switches - before.ui.switches) / elapsed;
        state.counters["worker_percent"] = 100.0 * others / elapsed;
        state.counters["worker_wakes_per_s"] =
            (after.others.switches - before.others.switches) / elapsed;
    }
}
void BM_IdleCpuConnectedToSimulator(benchmark::State& state) {
    MeasureIdle(state, true);
}
BENCHMARK(BM_IdleCpuConnectedToSimulator)
    ->Arg(60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_IdleCpuNoInstrument(benchmark::State& state) {
    MeasureIdle(state, false);
}
BENCHMARK(BM_IdleCpuNoInstrument)
    ->Arg(60)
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
