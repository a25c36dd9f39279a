// The whole program on the simulated instrument, as an operator uses the
// memory windows: the main window opens each one (hiding itself), which
// downloads the instrument's memory, browses it, saves it to a real CSV
// file, clears the instrument (the main window's counts fall to 0),
// restores the file and shows the same figures; an unplug during a
// download leaves the image as it was and is reported once.
//
// Runs on an Xvfb server with openbox when both are there (the windows are
// then real framed X windows), otherwise, or with --offscreen, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/files/qt/data_set_files.h"
#include "app/link/comm_worker.h"
#include "app/link/messages.h"
#include "app/shell/notice_router.h"
#include "app/ui/main_dlg.h"
#include "app/ui/mode_windows.h"
#include "app/ui/notice.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/install_windows.h"
#include "app/windows/std_memory_dlg.h"
#include "sim/korvin_sim.h"
#include "tests/support/x_display.h"
#include "tests/ui/recording_ui_port.h"
#include "tests/windows/mem_window_fixture.h"

namespace korvin::ui {
namespace {

using test::WaitFor;

// The file dialog answered with a path of the test's own.
struct ChosenFile : CsvFileUi {
    // One path serves both directions: a test sets it before its save, and the later restore is
    // answered with the same file. It is empty until then.
    QString path;
    int failures = 0;
    QString ChooseFile(QWidget*, const CsvFileRequest&) override { return path; }
    void ShowWriteFailure(QWidget*, const QString&, const QString&) override { ++failures; }
    void ShowRestoreFailure(QWidget*, const QString&, const QString&) override {}
};

// Answers the main window's requests to save with success and writes nothing. The memory windows'
// own FILE SAVE goes through ChosenFile instead and does write.
struct AlwaysSaved : DataSetSaver {
    SaveOutcome Save(QWidget*, int, int) override { return SaveOutcome::Saved; }
};

// What the window shows of each block or record: the summary boxes, as
// text.
template <typename Window>
QStringList Boxes(Window& w) {
    (void)w.grab();
    // The tests pick boxes by position in this list: 0 max, 1 min, 2 average, 3 count, 4 start, 5
    // end. A change of order breaks shown[1][0] and the like. The grab before it paints the
    // window, so text set by a paint is current when read.
    return {w.MaxBox().Text(),   w.MinBox().Text(),   w.AveBox().Text(),
            w.CountBox().Text(), w.StartBox().Text(), w.EndBox().Text()};
}

// Each test gets a freshly filled simulator, a main window and a running worker. Member order
// matters: scoped refers to port, so port is declared first and destroyed last.
struct MemoryWindowsOnSimulator : ::testing::Test {
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    AlwaysSaved mainSaver;
    ChosenFile files;
    QTemporaryDir dir;
    std::unique_ptr<NoticeRouter> router;
    std::unique_ptr<CMainDlg> main;

    // A failed ASSERT_ here skips the test's body but not TearDown, which must therefore cope with
    // a half-built fixture.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        sim::Reset();
        // The blocks hold 4, 2 and 10 values, so a mixed-up block shows in its count; the 10 is
        // the count expected of the last tab.
        sim::SetStandardMemory({
            sim::MakeStdBlock(0, {2026, 3, 4, 10, 0, 0}, {100.f, 120.f, 166.f, 90.f}),
            sim::MakeStdBlock(2, {2026, 3, 4, 10, 5, 0}, {10.f, 900.f}),
            sim::MakeStdBlock(
                9, {2026, 3, 4, 10, 9, 0},
                {1000.f, 2000.f, 3000.f, 4000.f, 5000.f, 6000.f, 7000.f, 8000.f, 9000.f, 9500.f}),
        });
        std::vector<sim::Summary> ave;
        for (int i = 0; i < 12; ++i) {
            // The first argument runs 0 to 9 and then 0 and 1 again. Start minute i differs in
            // each record, which tells records apart where their highest value is the same: 30 for
            // the first three.
            ave.push_back(sim::MakeAveRecord(i % 10, {2026, 3, 5, 9, i, 0},
                                             {10.f * static_cast<float>(i + 1), 20.f, 30.f}));
        }
        sim::SetAverageMemory(ave);
        InitDataStores(300);
        CreateSharedFonts();
        // These words are global and outlive a test. Counts left by an earlier one could satisfy
        // the wait at the end of SetUp before the worker had read anything.
        for (auto* f : {&LinkStatus.stdCount, &LinkStatus.aveCount, &LinkStatus.stdHasData,
                        &LinkStatus.aveHasData, &ShownStates.connection}) {
            f->store(0);
        }
        ShownStates.stdState.store(MemState::Offline);
        ShownStates.aveState.store(MemState::Offline);
        InstallMeasurementWindows();
        // The program now holds a pointer into this fixture, which TearDown has to withdraw before
        // the fixture goes.
        SetCsvFileUi(&files);

        router = std::make_unique<NoticeRouter>();
        main = std::make_unique<CMainDlg>();
        main->SetSaver(&mainSaver);
        main->show();
        // The worker starts last, when the simulator is filled, the link words are reset and the
        // router it is handed exists.
        ASSERT_TRUE(StartCommWorker(*router));
        // The tests rely on this state: connected, with 3 blocks and 12 records already counted.
        ASSERT_TRUE(WaitFor([] {
            return ShownStates.connection.load() == 1 && LinkStatus.stdCount.load() == 3 &&
                   LinkStatus.aveCount.load() == 12;
        }));
    }
    void TearDown() override {
        // The program ends without saving what is left.
        port.answers = {kIdNo, kIdNo, kIdNo};
        // There is no main window if SetUp stopped early.
        if (main) main->reject();
        // The worker was given the router by reference, so it has to end before the router is
        // destroyed, and before the simulator is reset below.
        JoinCommWorker();
        main.reset();
        router.reset();
        SetCsvFileUi(nullptr);
        SetModeWindowFactory(ModeWindow::StandardMemory, {});
        SetModeWindowFactory(ModeWindow::AverageMemory, {});
        sim::Reset();
    }

    // Opens a memory window with the main window's button and runs steps
    // on it while it is open; the window is closed with MAIN afterwards.
    template <typename Window>
    void WithWindow(CColorButton& opener, const std::function<void(Window&)>& steps) {
        // The click on the opener returns only once the modal window has closed, so the steps are
        // queued first and run from that window's own event loop. For the same reason the timer's
        // lambda can refer to locals of this function.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            // The cast gives null both when no modal window is open and when it is of another
            // type. The steps are then skipped and ran stays false.
            auto* w = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (!w) {
                ADD_FAILURE() << "no memory window in front";
                return;
            }
            ran = true;
            EXPECT_FALSE(main->isVisible()) << "the main window hides meanwhile";
            // A failed ASSERT_ inside steps leaves only that lambda. MAIN is still clicked
            // afterwards, so the window closes and the test can go on to its end.
            steps(*w);
            QTest::mouseClick(&w->MainButton(), Qt::LeftButton);
        });
        QTest::mouseClick(&opener, Qt::LeftButton);
        EXPECT_TRUE(ran);
        EXPECT_TRUE(main->isVisible()) << "the program goes on after the window closed";
    }
    // Paints the main window first, as Boxes does, so that the count read is the current one.
    QString MainCount(CTextBox& box) {
        (void)main->grab();
        return box.Text();
    }
};

TEST_F(MemoryWindowsOnSimulator, StandardMemoryDownloadBrowseSaveClearRestore) {
    const QString path = dir.filePath(QStringLiteral("std.csv"));
    std::vector<QStringList> shown;
    WithWindow<CSingleModeDlg>(main->StdModeButton(), [&](CSingleModeDlg& w) {
        QTest::mouseClick(&w.DownloadButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return w.Tabs().GetItemCount() == 3; }));
        // The tabs show that the window has the blocks; the state shows that the download itself
        // is over. Both are needed before saving or clearing.
        ASSERT_TRUE(WaitFor([] { return ShownStates.stdState.load() == MemState::Ready; }));
        // A fresh download counts as unsaved; the flag turns to 1 with the save below.
        EXPECT_EQ(stdSaved.load(), 0);
        EXPECT_TRUE(w.FileSaveButton().isEnabled());

        // Browse: each block by its tab, then the strip's arrows.
        for (int b = 0; b < 3; ++b) {
            QTest::mouseClick(&w.Tabs(), Qt::LeftButton, {}, w.Tabs().tabRect(b).center());
            // Stops here on a wrong block, since the figures recorded next are what the restored
            // file is compared with.
            ASSERT_EQ(currentStdBlock, b);
            shown.push_back(Boxes(w));
        }
        // The box shows the converted figure, not the raw 900.
        EXPECT_EQ(shown[1][0], QStringLiteral("1028.7"));  // max 900 in m/min
        EXPECT_EQ(shown[2][3], QStringLiteral("10"));
        // The loop ended on block 2, so one step left makes block 1 current.
        QTest::keyClick(&w.Tabs(), Qt::Key_Left);
        EXPECT_EQ(currentStdBlock, 1);

        // Save, then clear the instrument.
        files.path = path;
        QTest::mouseClick(&w.FileSaveButton(), Qt::LeftButton);
        EXPECT_EQ(stdSaved.load(), 1);
        ASSERT_TRUE(QFile::exists(path));
        // The answer to the question the clear asks; OK lets it go on.
        port.answers = {kIdOk};
        QTest::mouseClick(&w.ClearButton(), Qt::LeftButton);
        // Has to hold before boxes[0] is read.
        ASSERT_EQ(port.boxes.size(), 1u);
        EXPECT_EQ(port.boxes[0].text, FormatAppMessage(kMsgClearStdMem, {}, {}, {}));
        ASSERT_TRUE(WaitFor([] { return LinkStatus.stdCount.load() == 0; }));
        // The button follows the count after a delay of its own, so it is waited for separately.
        ASSERT_TRUE(WaitFor([&] { return !w.ClearButton().isEnabled(); }));
        EXPECT_TRUE(sim::StandardMemory().empty());

        // Restore the file: the same blocks and figures.
        QTest::mouseClick(&w.FileRestoreButton(), Qt::LeftButton);
        // Block 1 was current before, so 0 shows that the restore goes back to the first block.
        EXPECT_EQ(currentStdBlock, 0);
        EXPECT_EQ(w.Tabs().GetItemCount(), 3);
        for (int b = 0; b < 3; ++b) {
            QTest::mouseClick(&w.Tabs(), Qt::LeftButton, {}, w.Tabs().tabRect(b).center());
            EXPECT_EQ(Boxes(w), shown[static_cast<std::size_t>(b)]) << b;
        }
        EXPECT_EQ(port.boxes.size(), 1u) << "nothing else was asked or reported";
    });
    EXPECT_EQ(MainCount(main->StdCountBox()), QStringLiteral("0"));
    // Clearing the Standard memory leaves the Average count as it was.
    EXPECT_EQ(MainCount(main->AveCountBox()), QStringLiteral("12"));
}

TEST_F(MemoryWindowsOnSimulator, AverageMemoryDownloadBrowseSaveClearRestore) {
    const QString path = dir.filePath(QStringLiteral("ave.csv"));
    std::vector<QStringList> shown;
    WithWindow<CMultiModeDlg>(main->AveModeButton(), [&](CMultiModeDlg& w) {
        QTest::mouseClick(&w.DownloadButton(), Qt::LeftButton);
        // The selection is -1 while the list has no records, so 0 means that the download has
        // selected the first one.
        ASSERT_TRUE(WaitFor([&] { return w.View().s == 0 && AveRecordCount() == 12; }));
        EXPECT_EQ(aveSaved.load(), 0);

        // Browse every record with the arrow key and the face's boxes.
        for (int r = 0; r < 12; ++r) {
            ASSERT_EQ(w.View().s, r);
            shown.push_back(Boxes(w));
            // The key is sent to a button, yet the list has to move. Twelve presses are made for
            // twelve records: eleven move the selection from 0 to 11 and the last one stays there.
            QTest::keyClick(&w.DownloadButton(), Qt::Key_Down);
        }
        EXPECT_EQ(w.View().s, 11);
        // The number of records held, not the three values each record was made from.
        EXPECT_EQ(shown[0][3], QStringLiteral("12"));
        // The y is 54: 24 pixels of header, 24 of the first visible row, then 6 into the second.
        // That row is record t + 1, whatever the list has scrolled to by now.
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(w.ListRect().left + 60, 24 * 2 + 6));
        EXPECT_EQ(w.View().s, w.View().t + 1);

        files.path = path;
        QTest::mouseClick(&w.FileSaveButton(), Qt::LeftButton);
        EXPECT_EQ(aveSaved.load(), 1);
        port.answers = {kIdOk};
        QTest::mouseClick(&w.ClearButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([] { return LinkStatus.aveCount.load() == 0; }));
        EXPECT_TRUE(sim::AverageMemory().empty());

        QTest::mouseClick(&w.FileRestoreButton(), Qt::LeftButton);
        EXPECT_EQ(AveRecordCount(), 12);
        // The click above had left another record selected; the restore selects the first again.
        EXPECT_EQ(w.View().s, 0);
        for (int r = 0; r < 12; ++r) {
            EXPECT_EQ(Boxes(w), shown[static_cast<std::size_t>(r)]) << r;
            // Another button than in the first pass; the list has to follow the arrow just the
            // same.
            QTest::keyClick(&w.ClearButton(), Qt::Key_Down);
        }
        EXPECT_EQ(port.boxes.size(), 1u);
    });
    EXPECT_EQ(MainCount(main->AveCountBox()), QStringLiteral("0"));
}

TEST_F(MemoryWindowsOnSimulator, UnplugDuringADownloadKeepsTheImageAndSaysSoOnce) {
    WithWindow<CSingleModeDlg>(main->StdModeButton(), [&](CSingleModeDlg& w) {
        QTest::mouseClick(&w.DownloadButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return w.Tabs().GetItemCount() == 3; }));
        ASSERT_TRUE(WaitFor([] { return ShownStates.stdState.load() == MemState::Ready; }));
        const QStringList before = Boxes(w);
        // A copy, because stdImage is the live image that a download could change.
        const StdMemImage image = stdImage;

        // The next memory read waits; the instrument goes meanwhile.
        sim::StallPipe(1, 1);
        QTest::mouseClick(&w.DownloadButton(), Qt::LeftButton);
        // Without the stall a short download could begin and end between two looks at the state,
        // and Reading would be missed.
        ASSERT_TRUE(WaitFor([] { return ShownStates.stdState.load() == MemState::Reading; }));
        EXPECT_TRUE(w.DownloadButton().IsLatched());
        sim::SetPresent(false);
        ASSERT_TRUE(WaitFor([] { return ShownStates.stdState.load() != MemState::Reading; }));
        ASSERT_TRUE(WaitFor([] { return ShownStates.connection.load() == 0; }));
        // A second report could still be on its way. Its absence cannot be waited for, so it is
        // given 200 ms to turn up.
        QTest::qWait(200);

        EXPECT_EQ(port.boxes.size(), 1u);
        // The check of the size above does not stop the test, so this one guards boxes[0].
        ASSERT_FALSE(port.boxes.empty());
        EXPECT_EQ(port.boxes[0].text,
                  FormatAppMessage(kMsgFailRecv, QStringLiteral("USB Data"), {}, {}));
        // Compares every block of the image, not just the three in use, so data written into an
        // empty block would show too.
        for (std::size_t b = 0; b < image.size(); ++b) {
            EXPECT_EQ(image[b].summary.startTime, stdImage[b].summary.startTime) << b;
            EXPECT_EQ(image[b].summary.max, stdImage[b].summary.max) << b;
            for (int r = 0; r < kStdRecordsPerBlock; ++r) {
                EXPECT_EQ(image[b].records[r].time, stdImage[b].records[r].time) << b;
                EXPECT_EQ(image[b].records[r].raw, stdImage[b].records[r].raw) << b;
            }
        }
        EXPECT_EQ(Boxes(w), before);
        // The button was latched while the read was under way; a failed download has to release it
        // as well.
        EXPECT_FALSE(w.DownloadButton().IsLatched());
        EXPECT_EQ(w.Tabs().GetItemCount(), 3);
    });
}

}  // namespace
}  // namespace korvin::ui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    bool offscreen = false;
    // InitGoogleTest has already taken its own flags out of argv.
    for (int i = 1; i < argc; ++i) offscreen = offscreen || std::string(argv[i]) == "--offscreen";
    std::unique_ptr<korvin::test::XDisplay> display;
    if (!offscreen) {
        // Comes before QApplication, which picks its display when constructed.
        display = std::make_unique<korvin::test::XDisplay>();
        if (display->Available()) display->UseInThisProcess();
    }
    int rc = 0;
    {
        // The inner scope destroys the application while the display, declared outside it, is
        // still there.
        QApplication app(argc, argv);
        // Needs the application to exist, as the colours come from its palette.
        korvin::ResetSettings(korvin::SystemColoursFromPalette());
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
