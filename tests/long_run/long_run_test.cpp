// A day of recording at 50 ms in minutes: the real worker on its own thread,
// with the real-time machine and KORVINUSB over the simulated instrument,
// on a virtual clock that the user-interface thread paces; the USB Mode
// window and the graph open offscreen on the growing block, each notice
// going through the program's notice router.
//
// Every notice is handled as it comes (each UWM_REAL_DATA refreshes both
// windows, every display interval).  The repaints those refreshes ask for
// are folded by Qt into the paints of each pacing step of simulated time
// (30 s by default, as a busy machine folds them): a repaint of both
// windows takes some 10 ms of real time, so one at each of a day's
// 1,728,000 display intervals would take hours.  Once a simulated hour the
// list is scrolled to its newest rows and one second is paced at every
// display interval, so that a paint follows each of them at every length of
// the block.
//
// Checked: every record the simulator delivered is in the block, in order,
// figure for figure, none missing and none made up; the count follows the
// clock (never ahead of it, never more than the late wake-ups behind, and
// exactly the run's length over the interval at its end); what the windows
// show follows the records, each hour and at the end: the list's own paints
// (asked for by the notices, never by the test) gather every published
// record, the graph paints after them, and after the run the list shows the
// last record, the graph's 10 sec. page ends at it, and Max., Min. and Ave.
// as the window shows them equal those worked out independently from the
// simulator's sample model; the memory per record at the end; and the
// windows still answer (a scroll is painted by the window's own update) and
// close.
//
// KORVIN_LONG_RUN_HOURS sets the simulated hours (default 24; 2 under
// AddressSanitizer, 1 under ThreadSanitizer), KORVIN_LONG_RUN_PAINT_MS the
// pacing step (default 30 s; 120 s under ThreadSanitizer).
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/meas_value.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/windows/block_stats.h"
#include "app/windows/graph_ladder.h"
#include "app/windows/real_graph_dlg.h"
#include "app/windows/real_mode_dlg.h"
#include "sim/korvin_sim.h"
#include "tests/long_run/paced_clock.h"
#include "tests/ui/probe.h"
#include "tests/ui/recording_ui_port.h"
#include "usblib/vendor_requests.h"

// The sanitizers slow the windows' paints down many times: their builds
// run a shorter day, ThreadSanitizer's with fewer paints.
#if defined(__SANITIZE_THREAD__)
#define KORVIN_LONG_RUN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVIN_LONG_RUN_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVIN_LONG_RUN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVIN_LONG_RUN_ASAN 1
#endif
#endif
#ifndef KORVIN_LONG_RUN_TSAN
#define KORVIN_LONG_RUN_TSAN 0
#endif
#ifndef KORVIN_LONG_RUN_ASAN
#define KORVIN_LONG_RUN_ASAN 0
#endif
#define KORVIN_LONG_RUN_SANITIZED (KORVIN_LONG_RUN_TSAN || KORVIN_LONG_RUN_ASAN)

namespace korvin::ui {
namespace {

namespace sim = korvin::sim;
using korvin::test::PacedClock;

// 2026-12-18 09:00:00 UTC.
constexpr std::int64_t kEpoch = 1797584400;
constexpr std::int64_t kIntervalMs = 50;
constexpr std::int64_t kHourMs = 3600 * 1000;
// Late wake-ups are at most 64 ms: the run may owe this many samples.
constexpr std::int64_t kMostOwed = 2;
// How long the user-interface thread may take to show what it was asked
// to: a watchdog for a window that never shows it, not a measure of speed.
constexpr int kShowWithinMs = 60000;
// Memory per live record that the record list's design allows; the
// process as a whole grows by no more (what it holds allocated, and its
// resident pages).
constexpr double kBytesPerRecord = 8.0;

std::int64_t EnvOr(const char* name, std::int64_t fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    const long long n = std::atoll(v);
    return n > 0 ? n : fallback;
}

std::int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<std::int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

// What the program holds allocated, the allocator's free lists left out.
std::int64_t HeapInUseBytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}

// A port that keeps counts only: a day's beeps and caption flashes, kept
// as a log, would be the run's own growth per record.
class CountingUiPort : public korvin::ui::UiPort {
public:
    void Beep() override { ++beeps; }
    int ShowBox(QWidget*, const QString&, const QString& text, korvin::ui::BoxKind) override {
        boxes.push_back(text.toStdString());
        return korvin::ui::kIdCancel;
    }
    void FlashCaption(QWidget*) override { ++flashes; }
    bool IsForeground(QWidget*) override { return false; }
    void FlashRequested() override {}

    std::int64_t beeps = 0;
    std::int64_t flashes = 0;
    std::vector<std::string> boxes;
};

PacedClock* storeClock = nullptr;
std::int64_t StoreSeconds() {
    return storeClock->Now().seconds;
}

// Counts the paints of a window (the window's own update requests and
// those of the test's repaint alike: only a paint the test did not ask for
// shows that the window follows the store by itself).
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, e);
    }
};

// Whether the graph shows the store as it is: its picture on the screen (as
// its own paints left it) against a fresh paint, the clock (the real time
// of day) left out of both.
bool GraphShowsTheStore(CRealGraphDlg& graph) {
    QImage shown = test::Shown(graph);
    QImage fresh = test::Grab(graph);
    if (shown.size() != fresh.size()) return false;
    const QRect clock = graph.ClockBox().GetRect().ToQRect();
    QPainter(&shown).fillRect(clock, Qt::black);
    QPainter(&fresh).fillRect(clock, Qt::black);
    return shown == fresh;
}

// The figures of the delivered samples, walked once by this test from the
// simulator's model: max, min and the sum of every displayed sample (ratio
// 1: every record), none over range.
struct Reference {
    float max = 0.0f;
    float min = -1.0f;
    double sum = 0.0;
    std::int64_t count = 0;
};

class LongRunTest : public testing::Test {
protected:
    void SetUp() override {
        hours_ = EnvOr("KORVIN_LONG_RUN_HOURS", KORVIN_LONG_RUN_TSAN   ? 1
                                                : KORVIN_LONG_RUN_ASAN ? 2
                                                                       : 24);
        paintStepMs_ = EnvOr("KORVIN_LONG_RUN_PAINT_MS", KORVIN_LONG_RUN_TSAN ? 120000 : 30000);
        manual_ = std::make_shared<sim::ManualClock>(0);
        sim::SetClock(manual_);
        sim::Reset();
        // A lively reading: 15 % of the raw maximum with 20 % noise, so that
        // Max., Min. and Ave. lie apart and figures cross resolution bands.
        sim::SampleModel model;
        model.target = 0.15;
        model.noise = 0.2;
        model.runUpMs = 60000.0;
        model.seed = 19;
        sim::SetSampleModel(model);
        clock_ = std::make_unique<PacedClock>(manual_, kEpoch, 4242);
        storeClock = clock_.get();
        SetStoreClock(&StoreSeconds);
        InitDataStores(300);
        CreateSharedFonts();
        LoadGraphScaleLadder(0);
        SetMeasureMode(false);
        router_.RegisterWindow(kSlotMain, &mainWindow_);
        ASSERT_TRUE(StartCommWorker(router_, clock_.get()));
    }

    void TearDown() override {
        graph_.reset();
        mode_.reset();
        router_.UnregisterWindow(kSlotMain);
        clock_->Release();
        JoinCommWorker();
        SetStoreClock(nullptr);
        storeClock = nullptr;
        sim::SetClock(nullptr);
        FreeAllBlocks();
    }

    // Lets the worker run up to ms while the windows handle what it posted
    // before; returns when the worker waits beyond ms.
    void PaceTo(std::int64_t ms) {
        clock_->SetHorizon(ms);
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        uiNs_ += t.nsecsElapsed();
        ++steps_;
        ASSERT_TRUE(clock_->WaitSettled(60000)) << "the worker did not reach " << ms;
    }
    // Paces in steps of stepMs until done() holds, at most limitMs.
    template <class Done>
    bool PaceUntil(Done done, std::int64_t stepMs = 10, std::int64_t limitMs = 20000) {
        const std::int64_t end = clock_->NowMs() + limitMs;
        while (!done()) {
            if (clock_->Horizon() >= end) return false;
            PaceTo(clock_->Horizon() + stepMs);
            if (HasFatalFailure()) return false;
        }
        return true;
    }

    // The records from first on, figure for figure against the simulator's
    // samples; the reference takes them in.  Returns the first record that
    // differs, or -1.
    std::int64_t CheckRecords(std::int64_t first, std::int64_t end) {
        std::vector<float> raws(65536);
        for (std::int64_t i = first; i < end;) {
            const int want = static_cast<int>(std::min<std::int64_t>(65536, end - i));
            const int got = CopyRecordRaws(0, static_cast<int>(i), want, raws.data());
            if (got != want) return i + std::max(got, 0);
            for (int j = 0; j < got; ++j) {
                const float raw = raws[static_cast<std::size_t>(j)];
                if (raw != sim::SampleValue(i + j)) return i + j;
                ref_.max = std::max(ref_.max, raw);
                ref_.min = ref_.min < 0.0f ? raw : std::min(ref_.min, raw);
                ref_.sum += raw;
                ++ref_.count;
            }
            i += got;
        }
        return -1;
    }

    // The rows the list shows now: each one's record and figure.
    void CheckShownRows() {
        const ListPicture& pic = mode_->List().Picture();
        ASSERT_FALSE(pic.cells.empty());
        for (const ListCell& cell : pic.cells) {
            ASSERT_EQ(cell.number, cell.record + 1);
            ASSERT_EQ(cell.value.Raw(), sim::SampleValue(cell.record)) << "row " << cell.number;
        }
    }

    // The list's last paint gathered every one of `records` and ended on
    // the last of them.
    bool ListShowsLast(std::int64_t records) const {
        const ListPicture& pic = mode_->List().Picture();
        return pic.records == records && !pic.cells.empty() &&
               pic.cells.back().record == records - 1;
    }
    std::int64_t LastShownRecord() const {
        const ListPicture& pic = mode_->List().Picture();
        return pic.cells.empty() ? -1 : pic.cells.back().record;
    }

    std::int64_t hours_ = 24;
    std::int64_t paintStepMs_ = 30000;
    std::shared_ptr<sim::ManualClock> manual_;
    std::unique_ptr<PacedClock> clock_;
    CountingUiPort port_;
    ScopedUiPort scoped_{port_};
    NoticeRouter router_;
    QObject mainWindow_;  // holds slot 0, as the main window does, so the worker runs
    std::unique_ptr<CRealModeDlg> mode_;
    std::unique_ptr<CRealGraphDlg> graph_;
    PaintCounter modePaints_, graphPaints_;
    Reference ref_;
    std::int64_t uiNs_ = 0;
    std::vector<std::pair<double, double>> repaintMs_;
    std::int64_t steps_ = 0;
};

TEST_F(LongRunTest, ADayAtFiftyMillisecondsKeepsEveryRecord) {
    QElapsedTimer wall;
    wall.start();
    ASSERT_TRUE(PaceUntil([] {
        return LinkStatus.realState.load() == RealState::Ready && LinkStatus.deviceOpen.load() == 1;
    }));

    // The main window has taken the connection in when the operator opens
    // USB Mode from it.
    ShownStates.connection.store(1);
    ShownStates.realState.store(LinkStatus.realState.load());

    // The operator: USB Mode, MEASURE, 50 msec. shown every 0.05 sec., no
    // time limit, START.
    mode_ = std::make_unique<CRealModeDlg>();
    mode_->resize(800, 600);
    mode_->installEventFilter(&modePaints_);
    mode_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mode_.get()));
    PaceTo(clock_->Horizon() + 10);
    mode_->MeasureButton().click();
    mode_->MeasIntervalBox().setCurrentIndex(0);
    mode_->DisplayIntervalBox().setCurrentIndex(0);
    mode_->TimeLimitEdit().setText(QStringLiteral("0"));
    ASSERT_TRUE(mode_->StartButton().isEnabled());
    mode_->StartButton().click();
    ASSERT_TRUE(PaceUntil([] {
        return ShownStates.realState.load() == RealState::Running && CurrentRealBlockIndex() == 0;
    }));
    // The run's time: the start request's moment on the clock, from which
    // the instrument counts its samples and the worker its intervals.
    std::int64_t t0 = -1;
    for (const sim::RequestRecord& r : sim::RequestLog()) {
        if (r.request == REQ_RT_START_2 && r.ok) t0 = r.atMs;
    }
    ASSERT_GE(t0, 0);

    // GRAPH: the graph of the growing block at All, with Auto.
    graph_ = std::make_unique<CRealGraphDlg>();
    graph_->resize(800, 600);
    graph_->installEventFilter(&graphPaints_);
    graph_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(graph_.get()));
    ASSERT_EQ(NotifyWindows[kSlotGraph].load(), router_.HandleOf(kSlotGraph));
    ASSERT_NE(NotifyWindows[kSlotUsbMode].load(), 0u);

    const std::int64_t runMs = hours_ * kHourMs;
    const std::int64_t end = t0 + runMs;
    const std::int64_t expected = runMs / kIntervalMs;
    std::int64_t checked = 0;
    std::int64_t mostBehind = 0;
    std::int64_t rssBase = 0, heapBase = 0, recordsBase = 0;
    // Once an hour (twice in a one-hour run): the records so far checked,
    // the list scrolled to its newest rows, a second at every display
    // interval.
    const std::int64_t checkEvery = std::min(kHourMs, runMs / 2);
    std::int64_t nextCheck = t0 + checkEvery;
    auto followClock = [&](std::int64_t at) {
        const std::int64_t due = (at - t0) / kIntervalMs;
        const std::int64_t n = PublishedCount(0);
        ASSERT_LE(n, due) << "records ahead of the clock at " << at - t0 << " ms";
        ASSERT_EQ(RecordCount(0), n);
        mostBehind = std::max(mostBehind, due - n);
    };
    for (std::int64_t h = t0; h < end;) {
        h = std::min(end, h + paintStepMs_);
        // The late wake-ups stop a minute before the end, so that the run
        // ends on time and its count can be told exactly.
        if (end - h <= 60000) clock_->SetJitter(false);
        PaceTo(h);
        followClock(h);
        if (HasFatalFailure()) return;
        if (rssBase == 0 && h - t0 >= checkEvery) {
            // The list's drawn texts come and go in batches of a few
            // megabytes: without them at both ends.
            mode_->List().ForgetDrawnTexts();
            rssBase = ResidentBytes();
            heapBase = HeapInUseBytes();
            recordsBase = PublishedCount(0);
        }
        if (h >= nextCheck && h < end) {
            nextCheck += checkEvery;
            const std::int64_t n = PublishedCount(0);
            ASSERT_EQ(CheckRecords(checked, n), -1) << "after " << (h - t0) / 60000 << " min";
            checked = n;
            mode_->ListScrollBar().triggerAction(QAbstractSlider::SliderToMaximum);
            for (int i = 0; i < 20; ++i) {
                h += kIntervalMs;
                PaceTo(h);
                followClock(h);
                if (HasFatalFailure()) return;
            }
            // The windows follow the records by themselves: the notices of
            // those intervals ask for paints, the list's paint gathers every
            // record published so far, and the graph shows what a paint of
            // the store now would show.  Scrolled to its end again, the list
            // shows the newest record.
            const std::int64_t shownWant = PublishedCount(0);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return mode_->List().Picture().records == shownWant; }, kShowWithinMs))
                << "after " << (h - t0) / 60000 << " min the list shows "
                << mode_->List().Picture().records << " of " << shownWant << " records";
            ASSERT_TRUE(QTest::qWaitFor([&] { return GraphShowsTheStore(*graph_); }, kShowWithinMs))
                << "after " << (h - t0) / 60000 << " min the graph shows an older picture";
            mode_->ListScrollBar().triggerAction(QAbstractSlider::SliderToMaximum);
            ASSERT_TRUE(QTest::qWaitFor([&] { return ListShowsLast(shownWant); }, kShowWithinMs))
                << "after " << (h - t0) / 60000 << " min the list's last row is record "
                << LastShownRecord() + 1 << " of " << shownWant;
            CheckShownRows();
            if (HasFatalFailure()) return;
            // For the log only: what one repaint of each window takes now.
            QElapsedTimer t;
            t.start();
            mode_->repaint();
            const double modeMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
            t.restart();
            graph_->repaint();
            repaintMs_.push_back({modeMs, static_cast<double>(t.nsecsElapsed()) / 1e6});
        }
    }
    // On time at the end: exactly the run's length over the interval.
    QCoreApplication::processEvents();
    EXPECT_EQ(PublishedCount(0), expected);

    // STOP, as the operator presses it.
    mode_->StartButton().click();
    ASSERT_TRUE(PaceUntil([] { return ShownStates.realState.load() == RealState::Ready; }));
    const std::int64_t records = RecordCount(0);
    EXPECT_EQ(records, expected);
    EXPECT_EQ(PublishedCount(0), records);
    EXPECT_EQ(sim::State().samplesSent, records);
    EXPECT_EQ(CheckRecords(checked, records), -1);
    EXPECT_EQ(ref_.count, records);
    EXPECT_LE(mostBehind, kMostOwed);
    EXPECT_EQ(BlockCount(), 1);
    // A run without faults has nothing to tell the operator.
    EXPECT_TRUE(port_.boxes.empty()) << port_.boxes.front();

    // Memory per record, before the windows let their figures go.
    mode_->List().ForgetDrawnTexts();
    const std::int64_t rssEnd = ResidentBytes();
    const std::int64_t heapEnd = HeapInUseBytes();
    const double perRecordSinceBase =
        1.0 / static_cast<double>(std::max<std::int64_t>(1, records - recordsBase));
    const double storePerRecord =
        static_cast<double>(RecordStorageBytes()) / static_cast<double>(records);
    const double heapPerRecord = static_cast<double>(heapEnd - heapBase) * perRecordSinceBase;
    const double rssPerRecord = static_cast<double>(rssEnd - rssBase) * perRecordSinceBase;
    EXPECT_LE(storePerRecord, kBytesPerRecord);
    // The process's growth from the first hour on: the records and what is
    // kept per record.  Not in a sanitizer build, whose own bookkeeping
    // grows with every allocation.
    if (!KORVIN_LONG_RUN_SANITIZED && hours_ >= 12) {
        EXPECT_LE(heapPerRecord, kBytesPerRecord);
        EXPECT_LE(rssPerRecord, kBytesPerRecord);
    }

    // After the run the list, scrolled to its newest rows, shows the last
    // record, painted by the window's own update.
    QCoreApplication::processEvents();
    ASSERT_FALSE(MeasureMode());
    mode_->ListScrollBar().triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ListShowsLast(records); }, kShowWithinMs))
        << "the list shows " << mode_->List().Picture().records << " of " << records
        << " records, its last row record " << LastShownRecord() + 1;
    CheckShownRows();

    // The statistics as the window shows them after the run (the run left
    // measure mode), against the reference: the window's own paint shows
    // them.
    const int setting = BlockSetting(0);
    const BlockStats stats = ComputeBlockStats(0, MeasInterval(0));
    EXPECT_EQ(stats.count, records);
    EXPECT_EQ(stats.max.Raw(), ref_.max);
    EXPECT_EQ(stats.min.Raw(), ref_.min);
    const CMeasValue refAve(static_cast<float>(ref_.sum / static_cast<double>(ref_.count)),
                            setting);
    const auto text = [](const CMeasValue& v) { return QString::fromStdString(v.Format()); };
    (void)QTest::qWaitFor(
        [&] {
            return mode_->MaxBox().Text() == text(CMeasValue(ref_.max, setting)) &&
                   mode_->MinBox().Text() == text(CMeasValue(ref_.min, setting)) &&
                   mode_->AveBox().Text() == text(refAve);
        },
        kShowWithinMs);
    EXPECT_EQ(mode_->MaxBox().Text(), text(CMeasValue(ref_.max, setting)));
    EXPECT_EQ(mode_->MinBox().Text(), text(CMeasValue(ref_.min, setting)));
    EXPECT_EQ(mode_->AveBox().Text(), text(refAve))
        << "reference mean " << ref_.sum / static_cast<double>(ref_.count) << ", kept "
        << stats.ave.Raw();

    // The windows still answer: the list scrolls to its top and paints it
    // by itself, the graph pages through 10 sec. up to the last record and
    // closes, then USB Mode closes.
    mode_->ListScrollBar().triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const ListPicture& pic = mode_->List().Picture();
            return pic.topRow == 0 && !pic.cells.empty() && pic.cells.front().record == 0;
        },
        kShowWithinMs))
        << "the list shows row " << mode_->List().Picture().topRow << " at its top";
    {
        StoreLock lock;
        EXPECT_EQ(BlockView(0)->firstVisibleRow, 0);
    }
    CheckShownRows();
    // 10 sec. spans 200 records: the bar's last page starts 200 records
    // before the end, as the graph's own paint lays it out.
    const int pageRecords = static_cast<int>(10000 / kIntervalMs);
    const int lastPage = static_cast<int>(records) - pageRecords;
    graph_->OnXRangeChosen(2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return graph_->HBar().isEnabled() && graph_->HBar().maximum() == lastPage; },
        kShowWithinMs))
        << "the graph's bar ends at " << graph_->HBar().maximum() << ", the last page at "
        << lastPage;
    graph_->HBar().triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(graph_->HBar().value(), lastPage);
    QTest::keyClick(graph_.get(), Qt::Key_Escape);
    EXPECT_FALSE(graph_->isVisible());
    EXPECT_EQ(NotifyWindows[kSlotGraph].load(), 0u);
    QTest::keyClick(mode_.get(), Qt::Key_Escape);
    EXPECT_FALSE(mode_->isVisible());
    EXPECT_EQ(NotifyWindows[kSlotUsbMode].load(), 0u);

    for (std::size_t i = 0; i < repaintMs_.size(); ++i) {
        std::printf("after %lld min: one repaint of USB Mode %.2f ms, of the graph %.2f ms\n",
                    static_cast<long long>(i + 1) * checkEvery / 60000, repaintMs_[i].first,
                    repaintMs_[i].second);
    }
    std::printf(
        "long run: %lld simulated h, %lld records in %.1f s; paced steps %lld, paints: USB Mode "
        "%d, graph %d, UI time per step %.2f ms; worker at most %lld records behind, %lld late "
        "wake-ups (longest %lld ms); store %.3f bytes/record, growth of the heap in use %.3f and "
        "of RSS %.3f "
        "bytes/record\n",
        static_cast<long long>(hours_), static_cast<long long>(records),
        static_cast<double>(wall.elapsed()) / 1000.0, static_cast<long long>(steps_),
        modePaints_.paints, graphPaints_.paints,
        static_cast<double>(uiNs_) / 1e6 / static_cast<double>(std::max<std::int64_t>(1, steps_)),
        static_cast<long long>(mostBehind), static_cast<long long>(clock_->LateWaits()),
        static_cast<long long>(clock_->LongestLateMs()), storePerRecord, heapPerRecord,
        rssPerRecord);
}

}  // namespace
}  // namespace korvin::ui
