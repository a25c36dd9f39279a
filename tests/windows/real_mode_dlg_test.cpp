// The USB Mode window offscreen: its layout and start state, the interval
// coupling, the enabling while Running, the edits, the limits and their
// wells, the block commands with their confirmations, save and restore,
// the tabs and the arrow keys, and the list under the mouse.
#include "app/windows/real_mode_dlg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/files/qt/data_set_files.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/link/run_limits.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/ui/notice.h"
#include "tests/support/fifo_watch.h"
#include "tests/ui/probe.h"
#include "tests/ui/recording_ui_port.h"

namespace korvin::ui {
namespace {

using test::Grab;
using test::PixelAt;

// The operator's side of save and restore: answers with a path.
struct ScriptedFiles : CsvFileUi {
    QString answer;
    int asked = 0;
    QString ChooseFile(QWidget*, const CsvFileRequest&) override {
        ++asked;
        return answer;
    }
    // What the windows told the operator: the file and the reason.
    std::vector<std::pair<QString, QString>> writeFailures, restoreFailures;
    void ShowWriteFailure(QWidget*, const QString& path, const QString& reason) override {
        writeFailures.push_back({path, reason});
    }
    void ShowRestoreFailure(QWidget*, const QString& path, const QString& reason) override {
        restoreFailures.push_back({path, reason});
    }
};

class RealModeTest : public testing::Test {
protected:
    void SetUp() override {
        InitDataStores(300);
        CreateSharedFonts();
        SetMeasureMode(false);
        ShownStates.realState.store(RealState::Ready);
        LinkStatus.realState.store(RealState::Ready);
        ShownStates.event.store(0);
        SetCsvFileUi(&files);
    }
    void TearDown() override {
        dlg.reset();
        SetCsvFileUi(nullptr);
        FreeAllBlocks();
        ShownStates.realState.store(RealState::Offline);
        LinkStatus.realState.store(RealState::Offline);
        LinkRequests.realStart.store(0);
        ShownStates.event.store(0);
    }
    CRealModeDlg& Open() {
        dlg = std::make_unique<CRealModeDlg>();
        dlg->resize(798, 575);
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        QApplication::processEvents();
        return *dlg;
    }
    // A block of n records, its run over unless still recording.
    static int LiveBlock(int n, int meas = 100, int display = 100, bool recording = false) {
        const int b = AddBlock(0, meas, display, 0, 0, 0);
        for (int i = 0; i < n; ++i) AppendAndPublish(b, 10.0f + static_cast<float>(i));
        if (!recording) EndLiveRun(b);
        return b;
    }
    void Repaint() {
        dlg->repaint();
        QApplication::processEvents();
    }

    RecordingUiPort port;
    ScopedUiPort scoped{port};
    ScriptedFiles files;
    std::unique_ptr<CRealModeDlg> dlg;
};

TEST_F(RealModeTest, EmptyStoreLayoutAndKeyboardOrder) {
    CRealModeDlg& w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("KORVIN : USB Mode"));
    const struct {
        QWidget* control;
        QRect rect;
    } controls[] = {
        {&w.MainButton(), QRect(234, 6, 78, 26)},
        {&w.FileSaveButton(), QRect(234, 38, 78, 26)},
        {&w.FileRestoreButton(), QRect(234, 70, 78, 26)},
        {&w.StartButton(), QRect(234, 102, 78, 58)},
        {&w.PrintButton(), QRect(234, 164, 78, 26)},
        {&w.MeasureButton(), QRect(234, 198, 78, 26)},
        {&w.ClearBlockButton(), QRect(234, 294, 78, 26)},
        {&w.ClearRecordsButton(), QRect(234, 326, 78, 26)},
        {&w.GraphButton(), QRect(234, 420, 78, 26)},
        {&w.TriggerEdit(), QRect(16, 344, 46, 18)},
        {&w.TimeLimitEdit(), QRect(71, 344, 46, 18)},
        {&w.UpperEdit(), QRect(126, 344, 46, 18)},
        {&w.LowerEdit(), QRect(181, 344, 46, 18)},
        {&w.HoldEdit(), QRect(26, 434, 46, 18)},
        {&w.MeasIntervalBox(), QRect(36, 388, 124, 26)},
        {&w.DisplayIntervalBox(), QRect(196, 388, 124, 26)},
        // The tab strip over the list, the scroll bar right of it.
        {&w.BlockTabs(), QRect(336, 0, w.width() - 336, 24)},
        {&w.ListScrollBar(), QRect(w.width() - 18, 24, 18, w.height() - 24)},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->geometry(), c.rect) << c.control->metaObject()->className();
    }
    EXPECT_EQ(w.StartButton().Caption(), QStringLiteral("&Start"));
    EXPECT_EQ(w.MeasureButton().Caption(), QStringLiteral("&Stop"));  // latched: measure mode

    // An empty store: measure mode, which MEASURE cannot turn off; nothing
    // to save, clear or plot; blank boxes and face.
    EXPECT_TRUE(MeasureMode());
    EXPECT_TRUE(w.MeasureButton().IsLatched());
    QTest::mouseClick(&w.MeasureButton(), Qt::LeftButton);
    EXPECT_TRUE(MeasureMode());
    for (QWidget* off :
         std::initializer_list<QWidget*>{&w.GraphButton(), &w.FileSaveButton(),
                                         &w.ClearBlockButton(), &w.ClearRecordsButton()}) {
        EXPECT_FALSE(off->isEnabled());
    }
    EXPECT_TRUE(w.StartButton().isEnabled());
    EXPECT_TRUE(w.MeasIntervalBox().isEnabled());
    EXPECT_TRUE(w.TriggerEdit().isVisible());
    EXPECT_TRUE(w.MaxBox().Text().isEmpty());
    EXPECT_TRUE(w.RecordsBox().Text().isEmpty());
    EXPECT_EQ(w.FaceValue().Raw(), -1.0f);
    EXPECT_EQ(CurrentRealBlockIndex(), -1);
    EXPECT_EQ(w.MeasIntervalBox().currentText(), QStringLiteral("100 msec."));
    EXPECT_EQ(w.DisplayIntervalBox().currentText(), QStringLiteral("0.1 sec."));

    // The list area is white beside the panel in the window's colour.
    const QImage img = Grab(w);
    EXPECT_EQ(PixelAt(img, 500, 300), kWhite);
    EXPECT_EQ(PixelAt(img, 320, 300), AppColour(ColourId::W_REAL_COLOR_BG));

    std::vector<QWidget*> order;
    QWidget* f = &w.FileSaveButton();
    for (int i = 0; i < 17; ++i, f = f->nextInFocusChain()) order.push_back(f);
    const std::vector<QWidget*> want = {
        &w.FileSaveButton(),  &w.FileRestoreButton(),  &w.StartButton(),
        &w.PrintButton(),     &w.MeasureButton(),      &w.GraphButton(),
        &w.MeasIntervalBox(), &w.DisplayIntervalBox(), &w.HoldEdit(),
        &w.TriggerEdit(),     &w.TimeLimitEdit(),      &w.UpperEdit(),
        &w.LowerEdit(),       &w.ClearBlockButton(),   &w.ClearRecordsButton(),
        &w.BlockTabs(),       &w.MainButton()};
    EXPECT_EQ(order, want);
}

// The two lists do not share their indices: the display list has 2 sec. at index 4, so measurement
// index 4, 5,000 msec., needs display index 5. The table tests the function alone; the steps after
// it test the same rule through the boxes.
TEST_F(RealModeTest, MeasurementIntervalRaisesTheDisplayInterval) {
    // (measurement index, display index) -> display index.
    const struct {
        int meas, display, want;
    } table[] = {
        {3, 2, 3},  // 1,000 msec. with 0.5 sec. gives 1 sec.
        {4, 4, 5},  // 5,000 msec. with 2 sec. gives 5 sec.
        {0, 7, 7},  // only ever raised
        {2, 0, 2}, {1, 1, 1}, {4, 8, 8},
    };
    for (const auto& row : table) {
        EXPECT_EQ(CoupledDisplayIndex(row.meas, row.display), row.want)
            << row.meas << "," << row.display;
    }
    CRealModeDlg& w = Open();
    // Display 0.5 sec. is set first, so that choosing 1,000 msec. has something to raise, from
    // index 2 to 3.
    w.DisplayIntervalBox().setCurrentIndex(2);
    w.MeasIntervalBox().setCurrentIndex(3);
    EXPECT_EQ(acqSettings.measIntervalIndex, 3);
    EXPECT_EQ(acqSettings.displayIntervalIndex, 3);
    EXPECT_EQ(w.DisplayIntervalBox().currentText(), QStringLiteral("1 sec."));
    // 2 sec. is longer than the 1,000 msec. in force and is accepted; it is then raised to 5 sec.
    // by the next line.
    w.DisplayIntervalBox().setCurrentIndex(4);
    w.MeasIntervalBox().setCurrentIndex(4);
    EXPECT_EQ(w.DisplayIntervalBox().currentText(), QStringLiteral("5 sec."));
}

TEST_F(RealModeTest, RunningDisablesTheNewestBlocksCommands) {
    LiveBlock(5);
    LiveBlock(5);
    CRealModeDlg& w = Open();
    ShownStates.realState.store(RealState::Running);
    w.RefreshRealView(true, true);
    EXPECT_EQ(CurrentRealBlockIndex(), 1);
    EXPECT_FALSE(MeasureMode());
    EXPECT_TRUE(w.StartButton().IsLatched());
    EXPECT_EQ(w.StartButton().Caption(), QStringLiteral("&Stop"));
    for (QWidget* off : std::initializer_list<QWidget*>{
             &w.FileSaveButton(), &w.ClearBlockButton(), &w.ClearRecordsButton(), &w.MainButton(),
             &w.FileRestoreButton(), &w.PrintButton(), &w.MeasureButton()}) {
        EXPECT_FALSE(off->isEnabled()) << static_cast<CColorButton*>(off)->Id();
    }
    EXPECT_FALSE(w.TriggerEdit().isEnabled());
    EXPECT_TRUE(w.TriggerEdit().isVisible());
    EXPECT_TRUE(w.StartButton().isEnabled());

    // An older block: its commands come back.
    w.BlockTabs().setCurrentIndex(0);
    EXPECT_EQ(CurrentRealBlockIndex(), 0);
    for (QWidget* on : std::initializer_list<QWidget*>{&w.FileSaveButton(), &w.ClearBlockButton(),
                                                       &w.ClearRecordsButton()}) {
        EXPECT_TRUE(on->isEnabled());
    }
    EXPECT_FALSE(w.MainButton().isEnabled());

    // START while Running asks the worker to stop.
    LinkRequests.realStop.store(0);
    QTest::mouseClick(&w.StartButton(), Qt::LeftButton);
    EXPECT_EQ(LinkRequests.realStop.exchange(0), 1);
}

// In "12a.3.4" the letter and the second point are dropped, giving 12.34, and a leading point
// gains a 0. The upper limit stops at five characters. The time limit takes no point, so "1.5"
// becomes 15.
TEST_F(RealModeTest, EditsKeepNumbers) {
    CRealModeDlg& w = Open();
    const struct {
        QLineEdit* edit;
        const char* typed;
        const char* shown;
    } table[] = {
        {&w.TriggerEdit(), "12a.3.4", "12.34"}, {&w.TriggerEdit(), ".5", "0.5"},
        {&w.UpperEdit(), "123456", "12345"},    {&w.TimeLimitEdit(), "1.5", "15"},
        {&w.HoldEdit(), "2x50", "250"},
    };
    for (const auto& row : table) {
        row.edit->clear();
        row.edit->setFocus();
        // The text is typed, not set, so that it passes through the edit's handling of keys.
        QTest::keyClicks(row.edit, QString::fromLatin1(row.typed));
        EXPECT_EQ(row.edit->text(), QString::fromLatin1(row.shown)) << row.typed;
    }
}

// The edits are copied to acqSettings at two moments, the click on START and the closing of the
// window; each half of the test checks one of them.
TEST_F(RealModeTest, LimitsGoToTheSettingsAtStartAndClose) {
    CRealModeDlg& w = Open();
    // The default upper limit of setting 0 is beyond the display: it is
    // written as the over-range text and reads back as over range, not 0.
    EXPECT_EQ(w.UpperEdit().text(), QStringLiteral("-----"));
    w.TriggerEdit().setText(QStringLiteral("12.5"));
    w.TimeLimitEdit().setText(QStringLiteral("7"));
    w.LowerEdit().setText(QStringLiteral("3"));
    LinkRequests.realStart.store(0);
    QTest::mouseClick(&w.StartButton(), Qt::LeftButton);
    EXPECT_EQ(LinkRequests.realStart.exchange(0), 1);
    EXPECT_TRUE(acqSettings.upperLimit.IsOverRange());
    // 12.5 is kept as the integer 125 with one decimal.
    EXPECT_EQ(acqSettings.triggerLevel.DisplayInt(), 125);
    EXPECT_EQ(acqSettings.triggerLevel.Decimals(), 1);
    EXPECT_EQ(acqSettings.timeLimit, 7);
    EXPECT_EQ(acqSettings.lowerLimit.DisplayInt(), 3);

    // The click left a request but no worker to act on it, so the state is still Ready and the
    // edits can be changed again.
    w.HoldEdit().setText(QStringLiteral("40"));
    w.UpperEdit().setText(QStringLiteral("900"));
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(acqSettings.displayHold, 40);
    EXPECT_EQ(acqSettings.upperLimit.DisplayInt(), 900);
    // Closing also takes the window out of its notice slot, so that no notice is sent to a window
    // that is gone.
    EXPECT_EQ(NotifyWindows[kSlotUsbMode].load(), 0u);
}

// A run keeps the trigger and limits it took at its start.  USB Mode opened
// again while it goes on, after the dial has reset the settings for another
// unit, shows the run's own values, and closing it leaves the settings to the
// next START; once the run ends the edits show what that START would take.
TEST_F(RealModeTest, EditsShowTheRunsOwnLimitsWhileItGoesOn) {
    // What the worker copied at the start of a run in setting 0.
    RunLimits run;
    run.setting = 0;
    run.trigger.Parse("12.5", 0);
    run.upper.Parse("900", 0);
    run.lower.Parse("3", 0);
    run.timeLimit = 7;
    run.displayHold = 40;
    PublishRunLimits(run);
    // The dial turned to setting 2 meanwhile (the main window's reset).
    currentSetting.store(2);
    ResetAcqDefaults();
    acqSettings.timeLimit = 300;
    acqSettings.displayHold = 0;
    const AcqSettings next = acqSettings;
    const auto edits = [](CRealModeDlg& w) {
        return std::vector<QString>{w.TriggerEdit().text(), w.UpperEdit().text(),
                                    w.LowerEdit().text(), w.TimeLimitEdit().text(),
                                    w.HoldEdit().text()};
    };
    const std::vector<QString> runTexts{
        QString::fromStdString(run.trigger.Format()), QString::fromStdString(run.upper.Format()),
        QString::fromStdString(run.lower.Format()), QStringLiteral("7"), QStringLiteral("40")};
    const std::vector<QString> nextTexts{QString::fromStdString(next.triggerLevel.Format()),
                                         QString::fromStdString(next.upperLimit.Format()),
                                         QString::fromStdString(next.lowerLimit.Format()),
                                         QStringLiteral("300"), QStringLiteral("0")};
    ASSERT_NE(runTexts, nextTexts);

    LiveBlock(5, 100, 100, true);
    ShownStates.realState.store(RealState::Running);
    LinkStatus.realState.store(RealState::Running);
    CRealModeDlg& w = Open();
    EXPECT_EQ(edits(w), runTexts);
    EXPECT_FALSE(w.TriggerEdit().isEnabled());
    // Closed during the run (Esc): the settings stay those of the next run.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(acqSettings.upperLimit.Raw(), next.upperLimit.Raw());
    EXPECT_EQ(acqSettings.triggerLevel.Raw(), next.triggerLevel.Raw());
    EXPECT_EQ(acqSettings.timeLimit, 300);
    EXPECT_EQ(acqSettings.displayHold, 0);

    // Opened again; the run ends while the window is open.
    CRealModeDlg& again = Open();
    EXPECT_EQ(edits(again), runTexts);
    ShownStates.realState.store(RealState::Ready);
    LinkStatus.realState.store(RealState::Ready);
    again.DeliverWorkerNotice(UWM_REAL_STATE, static_cast<std::uint32_t>(RealState::Ready), 0);
    EXPECT_EQ(edits(again), nextTexts);
    EXPECT_TRUE(again.TriggerEdit().isEnabled());
    currentSetting.store(0);
}

TEST_F(RealModeTest, StartThatTheLinkHasAlreadyTakenAsksForNothing) {
    // The window still shows the link ready: the notice of what the link
    // did is on its way.  The run's settings stay as the link reads them.
    CRealModeDlg& w = Open();
    const struct {
        RealState link;
        int pending;
    } table[] = {{RealState::Starting, 0},
                 {RealState::Running, 0},
                 {RealState::Offline, 0},
                 {RealState::Ready, 1}};
    for (const auto& row : table) {
        acqSettings.timeLimit = 300;
        w.TimeLimitEdit().setText(QStringLiteral("7"));
        LinkStatus.realState.store(row.link);
        LinkRequests.realStart.store(row.pending);
        QTest::mouseClick(&w.StartButton(), Qt::LeftButton);
        EXPECT_EQ(LinkRequests.realStart.load(), row.pending) << int(row.link);
        EXPECT_EQ(acqSettings.timeLimit, 300) << int(row.link);
    }
}

// The link has begun a run and its block is there, but the window still
// shows the link ready: the block's commands wait for the run's end.
TEST_F(RealModeTest, TheBlockARunRecordsIntoIsBusyBeforeItsNoticeArrives) {
    LiveBlock(3);
    CRealModeDlg& w = Open();
    EXPECT_TRUE(w.FileSaveButton().isEnabled());
    LiveBlock(0, 100, 100, true);
    w.DeliverWorkerNotice(UWM_REAL_DATA, 1, 0);
    EXPECT_EQ(CurrentRealBlockIndex(), 1);
    EXPECT_FALSE(w.FileSaveButton().isEnabled());
    EXPECT_FALSE(w.ClearBlockButton().isEnabled());
    EXPECT_FALSE(w.ClearRecordsButton().isEnabled());
    // Its run over, it is a block like the others.
    EndLiveRun(1);
    w.DeliverWorkerNotice(UWM_REAL_STATE, static_cast<std::uint32_t>(RealState::Ready), 0);
    EXPECT_TRUE(w.FileSaveButton().isEnabled());
}

// The event word is a set of bits: 1 trigger, 2 upper limit, 4 lower limit. So 4 colours one well
// and 7 colours three. The time limit's well stays white throughout.
TEST_F(RealModeTest, WellsTurnTheWarningColour) {
    CRealModeDlg& w = Open();
    const Colour warn = AppColour(ColourId::W_MAIN_COLOR_WARN);
    // A pixel of each well between its edge and its edit.
    const QPoint trigger(14, 364), upper(124, 364), lower(179, 364), limit(69, 364);
    // The sample points lie two pixels left of each edit and just below it: the trigger edit
    // starts at x = 16 and ends at y = 362, so (14, 364) is in the well but outside the edit.
    for (int event : {0, 1, 2, 4, 7}) {
        SCOPED_TRACE(event);
        ShownStates.event.store(event);
        w.RefreshRealView(true, true);
        const QImage img = Grab(w);
        EXPECT_EQ(PixelAt(img, trigger.x(), trigger.y()), (event & 1) ? warn : kWhite);
        EXPECT_EQ(PixelAt(img, upper.x(), upper.y()), (event & 2) ? warn : kWhite);
        EXPECT_EQ(PixelAt(img, lower.x(), lower.y()), (event & 4) ? warn : kWhite);
        EXPECT_EQ(PixelAt(img, limit.x(), limit.y()), kWhite);
    }
}

TEST_F(RealModeTest, BrowsingABlockFillsTheBoxesAndHidesTheLimits) {
    // Records measured every 100 msec. and shown every 1,000 msec. put ten in a row. The 25
    // records, raw 10 to 34, fill two rows; the last five do not make a row yet.
    const int b = LiveBlock(25, 100, 1000);
    CRealModeDlg& w = Open();
    // A click on a row browses the block: the boxes and the face show it.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(336 + 20, 24 + 24 + 10));
    Repaint();
    EXPECT_FALSE(MeasureMode());
    EXPECT_EQ(w.RecordsBox().Text(), QStringLiteral("2"));
    // A row shows the last of its ten records, so the rows are 19 and 29. That is why the maximum
    // is not 34 and the minimum not 10.
    EXPECT_EQ(w.MaxBox().Text(), QString::fromStdString(CMeasValue(29.0f, 0).Format()));
    EXPECT_EQ(w.MinBox().Text(), QString::fromStdString(CMeasValue(19.0f, 0).Format()));
    EXPECT_EQ(w.FaceValue().Raw(), 29.0f);
    EXPECT_FALSE(w.StartTimeBox().Text().isEmpty());
    EXPECT_FALSE(w.TriggerEdit().isVisible());
    EXPECT_FALSE(w.MeasIntervalBox().isEnabled());
    EXPECT_FALSE(w.StartButton().isEnabled());
    EXPECT_EQ(w.DisplayIntervalBox().currentText(), QStringLiteral("1 sec."));
    {
        StoreLock lock;
        // The selection counts records, not rows: the first row covers records 0 to 9.
        EXPECT_EQ(BlockView(b)->selectionFirst, 0);
        EXPECT_EQ(BlockView(b)->selectionLast, 9);
    }
    const QImage img = Grab(w);
    EXPECT_EQ(PixelAt(img, 16, 350), AppColour(ColourId::W_REAL_COLOR_BG));  // no trigger well
    EXPECT_EQ(PixelAt(img, 340, 60), BlockCompanionColour(0));               // selected row

    // The display interval of a browsed block changes with the box.
    w.DisplayIntervalBox().setCurrentIndex(2);
    // At 500 msec. a row takes five records, so 25 records give the five rows expected below.
    EXPECT_EQ(DisplayInterval(b), 500);
    Repaint();
    EXPECT_EQ(w.RecordsBox().Text(), QStringLiteral("5"));

    // MEASURE sets the window up for a run again.
    QTest::mouseClick(&w.MeasureButton(), Qt::LeftButton);
    Repaint();
    EXPECT_TRUE(MeasureMode());
    EXPECT_TRUE(w.MaxBox().Text().isEmpty());
    EXPECT_TRUE(w.TriggerEdit().isVisible());
    EXPECT_TRUE(w.StartButton().isEnabled());
}

// A browsed block whose every displayed sample is over range, in each
// setting: the Max., Min. and Ave. boxes and the face show over range, as
// the instrument's display would, not the figures the statistics start from.
TEST_F(RealModeTest, AllOverRangeShowsOverRangeInEveryBoxAndTheFace) {
    const QString over = QStringLiteral("-----");
    for (int setting = 0; setting < kSettingCount; ++setting) {
        SCOPED_TRACE(testing::Message() << "setting " << setting);
        FreeAllBlocks();
        const int b = AddBlock(setting, 100, 200, 0, 0, 0);
        float high = kMeasSettings[setting].rawMax;
        while (!CMeasValue(high, setting).IsOverRange()) high *= 2.0f;
        for (int i = 0; i < 10; ++i) AppendAndPublish(b, i == 4 ? -1.0f : high);  // and a gap
        EndLiveRun(b);
        CRealModeDlg& w = Open();
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(336 + 20, 24 + 24 + 10));
        Repaint();
        ASSERT_FALSE(MeasureMode());
        EXPECT_EQ(w.RecordsBox().Text(), QStringLiteral("5"));
        EXPECT_EQ(w.MaxBox().Text(), over);
        EXPECT_EQ(w.MinBox().Text(), over);
        EXPECT_EQ(w.AveBox().Text(), over);
        EXPECT_TRUE(w.FaceValue().IsOverRange());
        EXPECT_EQ(w.FaceValue().Setting(), setting);
        dlg.reset();
    }
}

TEST_F(RealModeTest, ClearingAsksWithTheBlocksName) {
    AddBlock(0, 100, 100, 1, 1000, 2000);  // restored: block 0, tab "R"
    LiveBlock(3);
    LiveBlock(30);
    CRealModeDlg& w = Open();
    EXPECT_EQ(w.BlockTabs().TabText(0), QStringLiteral("R"));
    EXPECT_EQ(w.BlockTabs().TabText(2), QStringLiteral("2"));
    EXPECT_EQ(CRealModeDlg::BlockName(0), QStringLiteral("Restored Block"));
    EXPECT_EQ(CRealModeDlg::BlockName(1), QStringLiteral("Block No. 1"));
    EXPECT_EQ(CurrentRealBlockIndex(), 2);

    // Cancel leaves the block; OK deletes it and shows the newest.
    port.answers = {kIdCancel};
    QTest::mouseClick(&w.ClearBlockButton(), Qt::LeftButton);
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text,
              QStringLiteral("Please confirm to clear USB memory data : Block No. 2"));
    EXPECT_EQ(BlockCount(), 3);
    w.BlockTabs().setCurrentIndex(1);
    port.answers = {kIdOk};
    QTest::mouseClick(&w.ClearBlockButton(), Qt::LeftButton);
    EXPECT_EQ(BlockCount(), 2);
    EXPECT_EQ(CurrentRealBlockIndex(), 1);
    EXPECT_EQ(RecordCount(1), 30);

    // PickupRecord keeps the selected records of the current block.
    {
        StoreLock lock;
        BlockView(1)->selectionFirst = 4;
        BlockView(1)->selectionLast = 6;
    }
    port.answers = {kIdOk};
    QTest::mouseClick(&w.ClearRecordsButton(), Qt::LeftButton);
    EXPECT_EQ(port.boxes.back().text,
              QStringLiteral("Please confirm to clear unselected records of USB memory data : "
                             "Block No. 1"));
    EXPECT_EQ(RecordCount(1), 3);
    EXPECT_EQ(RecordRaw(1, 0), 14.0f);

    // Deleting every block: no current block, measure mode.
    for (int i = 0; i < 2; ++i) {
        port.answers = {kIdOk};
        QTest::mouseClick(&w.ClearBlockButton(), Qt::LeftButton);
    }
    EXPECT_EQ(BlockCount(), 0);
    EXPECT_EQ(CurrentRealBlockIndex(), -1);
    EXPECT_TRUE(MeasureMode());
    EXPECT_EQ(w.BlockTabs().GetItemCount(), 0);
}

// File Save and Restore that do not get through tell the operator which
// file and why, leave the block unsaved and the store as it was, and never
// wait on a FIFO: the UI thread would freeze in its open.
TEST_F(RealModeTest, FailedSaveAndRestoreSayWhyAndNeverWaitOnAFifo) {
    const int b = LiveBlock(3);
    CRealModeDlg& w = Open();
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/korvin-real-mode-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.path();
    const std::string fifo = QFile::encodeName(dir + QStringLiteral("/pipe.csv")).toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    QDir(dir).mkdir(QStringLiteral("folder.csv"));

    const struct {
        QString path;
        QString reason;
    } saves[] = {
        {dir + QStringLiteral("/pipe.csv"), QStringLiteral("Not a regular file")},
        {dir + QStringLiteral("/folder.csv"), QString::fromLocal8Bit(std::strerror(EISDIR))},
        {dir + QStringLiteral("/gone/b.csv"), QString::fromLocal8Bit(std::strerror(ENOENT))},
    };
    for (const auto& row : saves) {
        SCOPED_TRACE(row.path.toStdString());
        // A reader of the test's own lets a save that opens the FIFO all the
        // same go on, and gets what it wrote.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        files.answer = row.path;
        files.writeFailures.clear();
        QTest::mouseClick(&w.FileSaveButton(), Qt::LeftButton);
        char byte = 0;
        EXPECT_LE(read(reader, &byte, 1), 0) << "the save wrote into the FIFO";
        close(reader);
        ASSERT_EQ(files.writeFailures.size(), 1u);
        EXPECT_EQ(files.writeFailures[0].first, row.path);
        EXPECT_EQ(files.writeFailures[0].second, row.reason);
        EXPECT_EQ(IsSaved(b), 0);
    }

    QFile bad(dir + QStringLiteral("/bad.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(
        "\"Start\",\"Stop\",\"Unit\",\"Interval(msec.)\"\r\n"
        "12/31/2006 23:59:58,01/01/2007 00:00:00,\"XYZ\",100\r\n");
    bad.close();
    const struct {
        QString path;
        QString reason;
    } restores[] = {
        {dir + QStringLiteral("/pipe.csv"), QStringLiteral("Not a regular file")},
        {dir + QStringLiteral("/bad.csv"),
         QStringLiteral("line 2: the unit is none of the known unit codes")},
    };
    for (const auto& row : restores) {
        SCOPED_TRACE(row.path.toStdString());
        // A restore that waits on the FIFO is let go after a while, and fails.
        ::korvin::test::FifoWatch watch(fifo);
        files.answer = row.path;
        files.restoreFailures.clear();
        QTest::mouseClick(&w.FileRestoreButton(), Qt::LeftButton);
        EXPECT_FALSE(watch.Waited()) << "the restore waited on the FIFO";
        ASSERT_EQ(files.restoreFailures.size(), 1u);
        EXPECT_EQ(files.restoreFailures[0].first, row.path);
        EXPECT_EQ(files.restoreFailures[0].second, row.reason);
        EXPECT_EQ(BlockCount(), 1);
        EXPECT_EQ(FirstBlockRestored(), 0);
    }
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(RealModeTest, SaveMarksTheBlockAndRestoreShowsIt) {
    const int b = LiveBlock(12);
    CRealModeDlg& w = Open();
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/korvin-real-mode-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.path();
    files.answer = dir + QStringLiteral("/block.csv");
    ASSERT_EQ(IsSaved(b), 0);
    QTest::mouseClick(&w.FileSaveButton(), Qt::LeftButton);
    EXPECT_EQ(IsSaved(b), 1);

    // A cancelled restore changes nothing.
    files.answer.clear();
    QTest::mouseClick(&w.FileRestoreButton(), Qt::LeftButton);
    EXPECT_EQ(BlockCount(), 1);

    files.answer = dir + QStringLiteral("/block.csv");
    QTest::mouseClick(&w.FileRestoreButton(), Qt::LeftButton);
    ASSERT_EQ(BlockCount(), 2);
    EXPECT_EQ(FirstBlockRestored(), 1);
    EXPECT_EQ(CurrentRealBlockIndex(), 0);
    EXPECT_EQ(w.BlockTabs().GetCurSel(), 0);
    EXPECT_EQ(w.BlockTabs().TabText(0), QStringLiteral("R"));
    EXPECT_TRUE(w.BlockTabs().HasFocus());
    EXPECT_EQ(RecordCount(0), 12);
}

// A restore while a block is browsed: the restored block is current, and
// the interval boxes show its intervals, not those of the newest block the
// restore's own refresh passed through.
TEST_F(RealModeTest, RestoreWhileBrowsingShowsTheRestoredBlocksIntervals) {
    LiveBlock(12, 100, 100);
    LiveBlock(12, 500, 5000);
    CRealModeDlg& w = Open();
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/korvin-real-mode-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    files.answer = folder.path() + QStringLiteral("/first.csv");
    w.BlockTabs().setCurrentIndex(0);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(336 + 20, 24 + 24 + 10));
    ASSERT_FALSE(MeasureMode());
    ASSERT_EQ(CurrentRealBlockIndex(), 0);
    QTest::mouseClick(&w.FileSaveButton(), Qt::LeftButton);
    ASSERT_EQ(IsSaved(0), 1);

    QTest::mouseClick(&w.FileRestoreButton(), Qt::LeftButton);
    ASSERT_EQ(BlockCount(), 3);
    EXPECT_EQ(FirstBlockRestored(), 1);
    EXPECT_EQ(CurrentRealBlockIndex(), 0);
    EXPECT_EQ(w.BlockTabs().GetCurSel(), 0);
    EXPECT_FALSE(MeasureMode());
    EXPECT_EQ(w.MeasIntervalBox().currentIndex(), 1);  // 100 ms, the restored block's
    EXPECT_EQ(w.DisplayIntervalBox().currentIndex(), 1);
    EXPECT_EQ(acqSettings.measIntervalIndex, 1);
}

TEST_F(RealModeTest, ArrowKeysOnTheTabStrip) {
    LiveBlock(3);
    const int big = LiveBlock(400);
    CRealModeDlg& w = Open();
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(336 + 20, 24 + 24 + 10));
    ASSERT_TRUE(w.BlockTabs().HasFocus());
    Repaint();
    auto firstRow = [&] {
        StoreLock lock;
        return BlockView(big)->firstVisibleRow;
    };
    QTest::keyClick(&w.BlockTabs(), Qt::Key_Down);
    QTest::keyClick(&w.BlockTabs(), Qt::Key_Down);
    EXPECT_EQ(firstRow(), 2);
    QTest::keyClick(&w.BlockTabs(), Qt::Key_Up);
    EXPECT_EQ(firstRow(), 1);
    QTest::keyClick(&w.BlockTabs(), Qt::Key_Right);  // the last block: nothing
    EXPECT_EQ(CurrentRealBlockIndex(), 1);
    QTest::keyClick(&w.BlockTabs(), Qt::Key_Left);
    EXPECT_EQ(CurrentRealBlockIndex(), 0);
    EXPECT_EQ(w.BlockTabs().GetCurSel(), 0);
    QTest::keyClick(&w.BlockTabs(), Qt::Key_Left);  // the first: nothing
    EXPECT_EQ(CurrentRealBlockIndex(), 0);

    // Elsewhere the arrows are not the list's.
    w.GraphButton().setFocus();
    QTest::keyClick(&w.GraphButton(), Qt::Key_Right);
    EXPECT_EQ(CurrentRealBlockIndex(), 0);
}

TEST_F(RealModeTest, DragSelectsAndScrollsAtTheBottomRow) {
    const int b = LiveBlock(400);
    CRealModeDlg& w = Open();
    const Rect area = w.ListArea();
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(area.left + 20, area.top + 24 + 10));
    Repaint();
    // The pointer is in the fourth row below the heading. With one record to a row, the drag from
    // the first row selects records 0 to 3.
    QTest::mouseMove(&w, QPoint(area.left + 20, area.top + 24 * 4 + 10));
    {
        StoreLock lock;
        EXPECT_EQ(BlockView(b)->selectionFirst, 0);
        EXPECT_EQ(BlockView(b)->selectionLast, 3);
    }
    // The bottom row scrolls towards the end at each move.
    for (int i = 0; i < 3; ++i) {
        // Shifting x by a pixel each time makes every step a real change of position.
        QTest::mouseMove(&w, QPoint(area.left + 20 + i, area.bottom - 5));
        Repaint();
    }
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(area.left + 20, area.bottom - 5));
    StoreLock lock;
    // Three moves on the bottom row scroll by three rows, and the release adds none.
    EXPECT_EQ(BlockView(b)->firstVisibleRow, 3);
    // The exact end depends on how many rows fit the window, so the test asks just that it grew.
    // The start stays where the button was pressed.
    EXPECT_GT(BlockView(b)->selectionLast, 3);
    EXPECT_EQ(BlockView(b)->selectionFirst, 0);
}

TEST_F(RealModeTest, WorkerNoticesRefreshTheWindow) {
    CRealModeDlg& w = Open();
    EXPECT_EQ(w.BlockTabs().GetItemCount(), 0);
    const int b = LiveBlock(0);
    w.DeliverWorkerNotice(UWM_REAL_STATE, static_cast<std::uint32_t>(RealState::Running), 0);
    EXPECT_EQ(w.BlockTabs().GetItemCount(), 1);
    EXPECT_EQ(CurrentRealBlockIndex(), b);
    for (int i = 0; i < 30; ++i) AppendAndPublish(b, 20.0f);
    w.DeliverWorkerNotice(UWM_REAL_DATA, static_cast<std::uint32_t>(b), 30);
    Repaint();
    EXPECT_EQ(w.RecordsBox().Text(), QStringLiteral("30"));
    EXPECT_EQ(w.FaceValue().Raw(), 20.0f);
}

}  // namespace
}  // namespace korvin::ui
