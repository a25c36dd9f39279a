// Start-up of the whole program as a user sees it: from the exec of the
// process until its main window is mapped on an X server.  KORVIN on the
// instrument simulator is measured against a dialog of the same size that
// shows one line of text and one line edit in the program's two fonts
// (text_dialog.cpp: the like-for-like floor, a window that shows text in
// those fonts) and against an empty dialog of that size (empty_dialog.cpp,
// which loads no font at all).  Each is started afresh as its own process
// with a fresh HOME, in turns, on a private Xvfb this benchmark starts (no
// window manager: a top-level window's map is seen on the root window).
//
// Counters: korvin_median_ms, text_median_ms, empty_median_ms; ratio, the
// median of KORVIN's time over the text dialog's run beside it (goal
// <= 1.1), and ratio_to_empty the same against the empty dialog; the
// fastest and slowest run of each.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A private X server on the first free display from :140 on, or from the
// number KORVIN_BENCH_FIRST_DISPLAY gives (machines shared by several
// people each keep to a range of displays).
int FirstDisplay() {
    const char* first = std::getenv("KORVIN_BENCH_FIRST_DISPLAY");
    const int d = first ? std::atoi(first) : 0;
    return d > 0 ? d : 140;
}

class Xvfb {
public:
    Xvfb() {
        const int from = FirstDisplay();
        for (int d = from; d < from + 60 && !conn_; ++d) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(d))) continue;
            display_ = ":" + std::to_string(d);
            pid_ = fork();
            if (pid_ == 0) {
                execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1280x1024x24",
                       "-nolisten", "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 200 && !conn_; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
                if (xcb_connection_has_error(c) == 0) {
                    conn_ = c;
                } else {
                    xcb_disconnect(c);
                }
            }
            if (!conn_) Stop();
        }
        if (!conn_) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(conn_);
    }
    ~Xvfb() {
        if (conn_) xcb_disconnect(conn_);
        Stop();
    }
    bool Ok() const { return conn_ != nullptr; }
    const std::string& Display() const { return display_; }

    // Waits for the next map of a top-level window; false after timeout.
    bool WaitForMap(Clock::time_point until) {
        while (Clock::now() < until) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
                std::free(e);
                if (mapped) return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    // Drops the events of earlier runs.
    void Drain() {
        xcb_flush(conn_);
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) std::free(e);
    }

private:
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    std::string display_;
    pid_t pid_ = -1;
    xcb_connection_t* conn_ = nullptr;
};

// Starts program on the display with a fresh HOME and runtime folder (in
// memory, as a desktop session's is, where there is /dev/shm) and returns
// the milliseconds until a window is mapped (-1 if none within 10 s); the
// process is killed afterwards.
double TimeToMappedWindow(Xvfb& x, const char* program, bool simulator) {
    char home[] = "/tmp/korvin-start-XXXXXX";
    if (!mkdtemp(home)) return -1;
    char runtime[] = "/dev/shm/korvin-run-XXXXXX";
    const std::string runtimeDir =
        std::filesystem::is_directory("/dev/shm") && mkdtemp(runtime) ? runtime : home;
    x.Drain();
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        setenv("DISPLAY", x.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (simulator) {
            setenv("KORVIN_SIMULATOR", "1", 1);
        } else {
            unsetenv("KORVIN_SIMULATOR");
        }
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    const bool mapped = x.WaitForMap(t0 + std::chrono::seconds(10));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(runtimeDir);
    return mapped ? ms : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The median of a[i] / b[i], run by run: the runs beside each other share
// the machine's load of the moment.
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
    return Median(r);
}

void BM_StartToMappedWindow(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    Xvfb x;
    if (!x.Ok()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    std::vector<double> korvin, text, empty;
    for (auto _ : state) {
        // One of each to warm the file cache, not counted.
        TimeToMappedWindow(x, KORVIN_PROGRAM, true);
        TimeToMappedWindow(x, TEXT_DIALOG_PROGRAM, false);
        TimeToMappedWindow(x, EMPTY_DIALOG_PROGRAM, false);
        for (int i = 0; i < runs; ++i) {
            const double k = TimeToMappedWindow(x, KORVIN_PROGRAM, true);
            const double t = TimeToMappedWindow(x, TEXT_DIALOG_PROGRAM, false);
            const double e = TimeToMappedWindow(x, EMPTY_DIALOG_PROGRAM, false);
            if (k < 0 || t < 0 || e < 0) {
                state.SkipWithError("a window never appeared");
                return;
            }
            korvin.push_back(k);
            text.push_back(t);
            empty.push_back(e);
        }
    }
    state.counters["korvin_median_ms"] = Median(korvin);
    state.counters["text_median_ms"] = Median(text);
    state.counters["empty_median_ms"] = Median(empty);
    state.counters["ratio"] = MedianRatio(korvin, text);
    state.counters["ratio_to_empty"] = MedianRatio(korvin, empty);
    auto range = [&state](const char* name, const std::vector<double>& v) {
        state.counters[std::string(name) + "_min_ms"] = *std::min_element(v.begin(), v.end());
        state.counters[std::string(name) + "_max_ms"] = *std::max_element(v.begin(), v.end());
    };
    range("korvin", korvin);
    range("text", text);
    range("empty", empty);
}
BENCHMARK(BM_StartToMappedWindow)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
