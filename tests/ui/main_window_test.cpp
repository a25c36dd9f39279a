// The main window offscreen: keys, dial, edit, exit; and against the
// simulated instrument through the real worker: connection, counts, unplug.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/data/acq_settings.h"
#include "app/data/meas_tables.h"
#include "app/data/meas_value.h"
#include "app/data/mem_images.h"
#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/ui/about_dlg.h"
#include "app/ui/confirm_save.h"
#include "app/ui/dial_geometry.h"
#include "app/ui/main_dlg.h"
#include "app/ui/mode_windows.h"
#include "app/ui/notice.h"
#include "sim/korvin_sim.h"
#include "tests/ui/probe.h"
#include "tests/ui/recording_ui_port.h"
#include "tests/ui/wait_for.h"

namespace korvin::ui {
namespace {

using test::Grab;
using test::PixelAt;

using test::WaitFor;

struct AlwaysSaved : DataSetSaver {
    // Answers Saved without a dialog or a file; the count shows whether the window asked for a
    // save.
    int calls = 0;
    SaveOutcome Save(QWidget*, int, int) override {
        ++calls;
        return SaveOutcome::Saved;
    }
};

QString FullScale(int setting) {
    // The expected text is made from the setting table through CMeasValue::Format, so it follows
    // the tables instead of repeating their numbers.
    return QString::fromStdString(CMeasValue(kMeasSettings[setting].rawMax, setting).Format());
}

struct MainWindowKeys : ::testing::Test {
    // The order matters: members are destroyed from last to first, so the window goes while the
    // saver and the port are still there.
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    AlwaysSaved saver;
    std::unique_ptr<CMainDlg> dlg;

    void SetUp() override {
        InitDataStores(300);
        CreateSharedFonts();
        dlg = std::make_unique<CMainDlg>();
        dlg->SetSaver(&saver);
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get(), 30000));
    }
};

TEST_F(MainWindowKeys, LayoutAndStartState) {
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("KORVIN : Main"));
    EXPECT_EQ(dlg->UsbModeButton().geometry(), QRect(234, 38, 198, 26));
    EXPECT_EQ(dlg->ExitButton().geometry(), QRect(234, 6, 198, 26));
    EXPECT_EQ(dlg->AnalogEdit().geometry(), QRect(346, 202, 70, 18));
    EXPECT_FALSE(dlg->TimeSyncButton().isEnabled());
    EXPECT_EQ(dlg->AnalogEdit().text(), FullScale(0));
    EXPECT_EQ(dlg->AnalogUnitBox().Text(), QStringLiteral("rpm / 1V"));

    // Drawn members at their places.
    const QImage img = Grab(*dlg);
    const Colour bg = AppColour(ColourId::W_MAIN_COLOR_BG);
    EXPECT_EQ(PixelAt(img, 300, 144), kBlack);  // the separator line
    EXPECT_EQ(PixelAt(img, 300, 146), bg);
    EXPECT_EQ(PixelAt(img, 444, 80), SysColour(SysRole::ButtonShadow));  // count box edge
    EXPECT_EQ(PixelAt(img, 447, 73), bg);                // no Standard data: no warning colour
    EXPECT_EQ(PixelAt(img, 344, 222), kWhite);           // analog-output frame
    EXPECT_EQ(PixelAt(img, 180, 72), Rgb(255, 255, 0));  // not connected: the bolt
    EXPECT_EQ(PixelAt(img, 200, 390), kBlack);           // the dial

    // Keyboard order: USB Mode, Standard, Average, time sync, edit, Exit.
    std::vector<QWidget*> order;
    QWidget* w = &dlg->UsbModeButton();
    // w is recorded before it moves on. The loop asks for the focus policy, not whether the widget
    // is enabled, so the disabled time sync and mode buttons still count: this is the fixed order,
    // not what Tab reaches at the moment.
    for (int i = 0; i < 6; ++i) {
        order.push_back(w);
        do {  // the next stop of the Tab cycle
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{&dlg->UsbModeButton(), &dlg->StdModeButton(),
                                            &dlg->AveModeButton(), &dlg->TimeSyncButton(),
                                            &dlg->AnalogEdit(), &dlg->ExitButton()}));
}

// A run that goes on with the USB Mode window closed: beside the USB Mode
// button the catalogue's mark, in the warning colour, from the state notice
// that the run started to the one that it ended (the repaint follows the
// notice, the backing store shows it).
TEST_F(MainWindowKeys, RunGoingOnIsMarkedBesideUsbMode) {
    const Colour warn = AppColour(ColourId::W_MAIN_COLOR_WARN);
    const Colour bg = AppColour(ColourId::W_MAIN_COLOR_BG);
    const QPoint inside(447, 41);  // within the mark's frame, clear of its text
    EXPECT_EQ(dlg->RunMark().Text(), korvin::AppText(korvin::TextId::CAPTION_RUN_GOING));
    EXPECT_EQ(dlg->RunMark().GetRect(), (Rect{444, 38, 582, 64}));
    auto tell = [&](RealState state) {
        ShownStates.realState.store(state);
        dlg->DeliverWorkerNotice(UWM_REAL_STATE, static_cast<std::uint32_t>(state), 0);
        return test::Shown(*dlg);
    };
    // clang-format off
    const struct { RealState state; bool marked; } rows[] = {
        {RealState::Ready, false}, {RealState::Starting, true}, {RealState::Running, true},
        {RealState::Stopping, true}, {RealState::TimeUp, false}, {RealState::Running, true},
        {RealState::Offline, false},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(row.state));
        const QImage img = tell(row.state);
        EXPECT_EQ(PixelAt(img, inside), row.marked ? warn : bg);
        int ink = 0;
        for (int x = 450; x < 578; ++x) {
            const Colour c = PixelAt(img, x, 51);
            ink += c != warn && c != bg;
        }
        EXPECT_EQ(ink > 0, row.marked) << "the mark's text";
    }
}

TEST_F(MainWindowKeys, FirstFocusAndTabCycleStopOnlyOnVisibleControls) {
    // No measurement window is installed here: the mode buttons are off and
    // the first focus is Exit, on every start.
    EXPECT_EQ(QApplication::focusWidget(), &dlg->ExitButton());
    std::vector<QWidget*> cycle;
    // Four presses go round twice: the disabled buttons are skipped, so Tab alternates between
    // edit and Exit.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        cycle.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(cycle, (std::vector<QWidget*>{&dlg->AnalogEdit(), &dlg->ExitButton(),
                                            &dlg->AnalogEdit(), &dlg->ExitButton()}));

    // With the instrument there, Time Synchronize joins the cycle in its place.
    dlg->TimeSyncButton().setEnabled(true);
    dlg->ExitButton().setFocus();
    cycle.clear();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        cycle.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(cycle, (std::vector<QWidget*>{&dlg->TimeSyncButton(), &dlg->AnalogEdit(),
                                            &dlg->ExitButton()}));
}

TEST_F(MainWindowKeys, ArrowsTurnTheDialExceptInTheEdit) {
    dlg->ExitButton().setFocus();
    QTest::keyClick(&dlg->ExitButton(), Qt::Key_Right);
    EXPECT_EQ(currentSetting.load(), 1);
    EXPECT_EQ(dlg->AnalogEdit().text(), FullScale(1));
    // Up and Left both step back: 1 to 0, then 0 wraps to 9. Down steps forward and wraps to 0
    // again.
    QTest::keyClick(&dlg->ExitButton(), Qt::Key_Up);
    QTest::keyClick(&dlg->ExitButton(), Qt::Key_Left);
    EXPECT_EQ(currentSetting.load(), 9);
    QTest::keyClick(&dlg->ExitButton(), Qt::Key_Down);
    EXPECT_EQ(currentSetting.load(), 0);

    dlg->AnalogEdit().setFocus();
    ASSERT_TRUE(dlg->DialLocked());
    // The edit needs its arrows for the cursor, so focus there locks the dial. From position 0 the
    // key must move the cursor to 1 and leave the setting alone.
    dlg->AnalogEdit().setCursorPosition(0);
    QTest::keyClick(&dlg->AnalogEdit(), Qt::Key_Right);
    EXPECT_EQ(currentSetting.load(), 0);
    EXPECT_EQ(dlg->AnalogEdit().cursorPosition(), 1);

    dlg->ExitButton().setFocus();
    EXPECT_FALSE(dlg->DialLocked());
    QTest::keyClick(&dlg->ExitButton(), Qt::Key_Right);
    EXPECT_EQ(currentSetting.load(), 1);
    currentSetting.store(0);
}

TEST_F(MainWindowKeys, EveryFullScaleSurvivesTheEditFilter) {
    // The edit filters every text it is given, the full scale it shows
    // included: each setting's full scale must come through whole.
    for (int s = 0; s < kSettingCount; ++s) {
        currentSetting.store(s);
        dlg->ShowAnalogOutputScale();
        EXPECT_EQ(dlg->AnalogEdit().text(), FullScale(s)) << s;
        EXPECT_EQ(
            dlg->AnalogUnitBox().Text(),
            QString::fromLatin1(kUnitNames[kMeasSettings[s].unitIndex]) + QStringLiteral(" / 1V"))
            << s;
    }
    currentSetting.store(0);
}

TEST_F(MainWindowKeys, ClicksOnTheDialSelect) {
    // (118, 350) lies in position 5 and (118, 297) is the dial's centre, which hits nothing, so
    // the second click leaves the setting at 5.
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(118, 350));
    EXPECT_EQ(currentSetting.load(), 5);
    EXPECT_EQ(dlg->AnalogEdit().text(), FullScale(5));
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(118, 297));
    EXPECT_EQ(currentSetting.load(), 5);
    currentSetting.store(0);
}

TEST_F(MainWindowKeys, EditKeepsOnlyANumberAndFeedsTheScale) {
    dlg->AnalogEdit().setFocus();
    dlg->AnalogEdit().clear();
    // Typed key by key: the a is refused, the first point is kept and the second dropped, which
    // leaves 12.34.
    QTest::keyClicks(&dlg->AnalogEdit(), QStringLiteral("12a.3.4"));
    EXPECT_EQ(dlg->AnalogEdit().text(), QStringLiteral("12.34"));
    // The setting changes after the typing, so the text must be read in the setting current when
    // it is taken, not the one it was typed in. Parse for setting 2 gives the value to compare
    // with.
    currentSetting.store(2);
    dlg->TakeAnalogOutputEdit();
    CMeasValue typed;
    typed.Parse("12.34", 2);
    EXPECT_EQ(acqSettings.analogScale.Setting(), 2);
    EXPECT_EQ(acqSettings.analogScale.Raw(), typed.Raw());
    currentSetting.store(0);
}

TEST_F(MainWindowKeys, EnterDoesNothingEscapeExits) {
    // Enter does nothing wherever the focus is (no button is the default).
    const QString scale = dlg->AnalogEdit().text();
    for (QWidget* focus : std::initializer_list<QWidget*>{&dlg->ExitButton(), &dlg->AnalogEdit()}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(port.boxes.empty());
    }
    EXPECT_EQ(dlg->AnalogEdit().text(), scale);
    dlg->ExitButton().setFocus();

    // Unsaved data and Cancel keep the window open.
    StdMemImage img{};
    // One record with a time makes the image count as data, and stdSaved 0 marks it as not yet
    // saved; the flag is set last, so it holds whatever replacing the image does to it.
    img[0].summary.startTime = 1000;
    img[0].records[0].time = 1000;
    ReplaceStdImage(img);
    stdSaved.store(0);
    // The port answers the box in the user's place. Cancel must stop the exit after one box.
    port.answers = {kIdCancel};
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(port.boxes.size(), 1u);

    // Yes saves through the stub, whose Saved lets the window close. One call in total shows that
    // the cancelled try saved nothing.
    port.answers = {kIdYes};
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(saver.calls, 1);
    EXPECT_EQ(NotifyWindows[kSlotMain].load(), 0u);
}

TEST_F(MainWindowKeys, AboutResetsTheShownClockState) {
    ShownStates.syncState.store(SyncState::Failed);
    dlg->update();
    QApplication::processEvents();
    EXPECT_EQ(dlg->ClockBox().Text(), QStringLiteral("Error : Time Synchronize"));
    // Closes the About box as soon as it is up.
    QTimer closer;
    bool aboutShown = false;
    // The box runs its own event loop inside the F1 key press below, so the test closes it from a
    // timer. Until it is up the cast gives null and the next tick tries again.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            aboutShown = true;
            about->accept();
        }
    });
    closer.start(10);
    QTest::keyClick(&dlg->ExitButton(), Qt::Key_F1);
    closer.stop();
    EXPECT_TRUE(aboutShown);
    EXPECT_EQ(ShownStates.syncState.load(), SyncState::Idle);
    QApplication::processEvents();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d/\d\d/\d{4} \d\d:\d\d$)"))
                    .match(dlg->ClockBox().Text())
                    .hasMatch())
        << dlg->ClockBox().Text().toStdString();
}

TEST_F(MainWindowKeys, ActivateRequestBringsTheWindowBack) {
    dlg->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return dlg->isMinimized(); }));
    dlg->DeliverWorkerNotice(UWM_ACTIVATE, 0, 0);
    EXPECT_FALSE(dlg->isMinimized());
    EXPECT_TRUE(dlg->isVisible());
}

TEST(MainWindowModes, ButtonsNeedAWindowAndOpenItWhileHidden) {
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    InitDataStores(300);
    {
        CMainDlg plain;
        EXPECT_FALSE(plain.UsbModeButton().isEnabled());
        EXPECT_FALSE(plain.StdModeButton().isEnabled());
        EXPECT_FALSE(plain.AveModeButton().isEnabled());
        // This window is destroyed without an exit, so its notice slot is cleared by hand before
        // it goes.
        korvin::UnregisterNoticeWindow(kSlotMain);
    }

    bool mainHidden = false;
    int opened = 0;
    // The factory is set before the window is built, so that the window finds it; the lambda
    // therefore reaches the window through a pointer filled in later.
    CMainDlg* mainWindow = nullptr;
    SetModeWindowFactory(ModeWindow::StandardMemory, [&](QWidget* parent) {
        auto w = std::make_unique<QDialog>(parent);
        QDialog* raw = w.get();
        // The timer fires once the mode window's event loop runs, so the main window is seen as it
        // is at that moment. raw is captured by value because the local is gone when the factory
        // returns.
        QTimer::singleShot(0, raw, [&, raw] {
            ++opened;
            mainHidden = !mainWindow->isVisible();
            raw->accept();
        });
        return w;
    });
    CMainDlg dlg;
    mainWindow = &dlg;
    dlg.show();
    EXPECT_TRUE(dlg.StdModeButton().isEnabled());
    EXPECT_FALSE(dlg.UsbModeButton().isEnabled());
    dlg.AnalogEdit().setText(QStringLiteral("500"));
    // The mode window runs inside this click, which returns after it has closed, so the results
    // can be checked at once.
    QTest::mouseClick(&dlg.StdModeButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(dlg.isVisible());
    // The edit's scale was taken on the way.
    CMeasValue typed;
    typed.Parse("500", currentSetting.load());
    EXPECT_EQ(acqSettings.analogScale.Raw(), typed.Raw());
    // The factory refers to this test's locals and must not outlive them.
    SetModeWindowFactory(ModeWindow::StandardMemory, {});
    korvin::UnregisterNoticeWindow(kSlotMain);
}

TEST(MainWindowModes, TheMainWindowsRunGoesOnAfterAModeWindowCloses) {
    // The main window runs modally and hides itself while a mode window
    // runs on top; neither the hide nor the mode window's closing may end
    // the main window's run.
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    InitDataStores(300);
    SetModeWindowFactory(ModeWindow::StandardMemory, [](QWidget* parent) {
        auto w = std::make_unique<QDialog>(parent);
        QDialog* raw = w.get();
        QTimer::singleShot(0, raw, [raw] { raw->close(); });
        return w;
    });
    CMainDlg dlg;
    bool endedHere = false;
    bool visibleAfter = false;
    // Fires inside exec(), so the click happens during the main window's run.
    QTimer::singleShot(0, &dlg, [&] {
        QTest::mouseClick(&dlg.StdModeButton(), Qt::LeftButton);
        // Set after the mode window has closed. If that had ended the run, exec() would return
        // before the 50 ms are up and endedHere would stay false.
        QTimer::singleShot(50, &dlg, [&] {
            visibleAfter = dlg.isVisible();
            endedHere = true;
            dlg.done(QDialog::Accepted);
        });
    });
    dlg.exec();
    EXPECT_TRUE(endedHere) << "the main window's run ended with the mode window";
    EXPECT_TRUE(visibleAfter);
    SetModeWindowFactory(ModeWindow::StandardMemory, {});
}

TEST(MainWindowModes, FirstEnabledButtonTakesTheFocusAtStart) {
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    InitDataStores(300);
    for (ModeWindow m :
         {ModeWindow::UsbMode, ModeWindow::StandardMemory, ModeWindow::AverageMemory}) {
        SetModeWindowFactory(m, [](QWidget* parent) { return std::make_unique<QDialog>(parent); });
    }
    {
        CMainDlg dlg;
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg, 30000));
        EXPECT_EQ(QApplication::focusWidget(), &dlg.UsbModeButton());
        EXPECT_FALSE(dlg.DialLocked());
        korvin::UnregisterNoticeWindow(kSlotMain);
    }
    for (ModeWindow m :
         {ModeWindow::UsbMode, ModeWindow::StandardMemory, ModeWindow::AverageMemory}) {
        SetModeWindowFactory(m, {});
    }
}

// ---- Against the simulated instrument --------------------------------------

struct MainWindowOnSimulator : ::testing::Test {
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    AlwaysSaved saver;

    void SetUp() override {
        korvin::sim::Reset();
        std::vector<korvin::sim::StdBlock> blocks;
        for (int i = 0; i < 3; ++i) {
            // Three blocks a minute apart, i being the minute, give the Standard count of 3 the
            // tests wait for; Average memory is empty and counts 0.
            blocks.push_back(korvin::sim::MakeStdBlock(0, {2026, 1, 2, 10, i, 0}, {100.f, 200.f}));
        }
        korvin::sim::SetStandardMemory(blocks);
        korvin::sim::SetAverageMemory({});
        InitDataStores(300);
        CreateSharedFonts();
    }
};

TEST_F(MainWindowOnSimulator, ConnectsShowsCountsAndNoticesUnplug) {
    // The worker is started with this router, so the router is declared first and the worker is
    // joined at the end, before window and router go.
    NoticeRouter router;
    CMainDlg dlg;
    dlg.SetSaver(&saver);
    dlg.show();
    ASSERT_TRUE(StartCommWorker(router));

    ASSERT_TRUE(WaitFor([&] { return dlg.TimeSyncButton().isEnabled(); }));
    EXPECT_EQ(ShownStates.connection.load(), 1);
    ASSERT_TRUE(WaitFor([&] { return LinkStatus.stdCount.load() == 3; }));
    EXPECT_EQ(LinkStatus.aveCount.load(), 0);
    EXPECT_GE(port.BeepCount(), 1);  // the connection beeps

    dlg.update();
    QImage img = Grab(dlg);
    const Colour warn = AppColour(ColourId::W_MAIN_COLOR_WARN);
    const Colour bg = AppColour(ColourId::W_MAIN_COLOR_BG);
    // The warning colour stands for stored data: 3 Standard blocks turn it on, an empty Average
    // memory leaves the background.
    EXPECT_EQ(PixelAt(img, 447, 73), warn);
    EXPECT_EQ(PixelAt(img, 447, 105), bg);
    EXPECT_EQ(dlg.StdCountBox().Text(), QStringLiteral("3"));
    EXPECT_EQ(dlg.AveCountBox().Text(), QStringLiteral("0"));
    EXPECT_NE(PixelAt(img, 180, 72), Rgb(255, 255, 0));  // no bolt while connected

    // Unplugging: the device-change notice makes the worker look again.
    korvin::sim::SetPresent(false);
    ASSERT_TRUE(WaitFor([&] { return !dlg.TimeSyncButton().isEnabled(); }));
    EXPECT_EQ(ShownStates.connection.load(), 0);
    img = Grab(dlg);
    EXPECT_EQ(PixelAt(img, 180, 72), Rgb(255, 255, 0));

    // And back.
    korvin::sim::SetPresent(true);
    ASSERT_TRUE(WaitFor([&] { return dlg.TimeSyncButton().isEnabled(); }));

    // The time sync button asks the worker; the clock line reports it.
    QTest::mouseClick(&dlg.TimeSyncButton(), Qt::LeftButton);
    // The click only asks; the worker answers later, so the state is awaited before the line is
    // read.
    ASSERT_TRUE(WaitFor([&] { return ShownStates.syncState.load() == SyncState::Done; }));
    dlg.update();
    QApplication::processEvents();
    EXPECT_EQ(dlg.ClockBox().Text(), QStringLiteral("Synchronized Device Time"));

    dlg.reject();
    EXPECT_EQ(NotifyWindows[kSlotMain].load(), 0u);
    // Closing empties the notice slot first; the worker is joined after that, and workerRunning 0
    // shows that it has ended.
    JoinCommWorker();
    EXPECT_EQ(workerRunning.load(), 0);
}

TEST_F(MainWindowOnSimulator, TimedVanishIsNoticedOnAnIdleLink) {
    // Once connected nothing talks to the instrument; its going away must
    // still reach the window, as a system unplug notice would.
    auto clock = std::make_shared<korvin::sim::RealClock>();
    korvin::sim::SetClock(clock);
    // What an earlier run left shown must not pass for this connection.
    ResetLinkWords();
    NoticeRouter router;
    CMainDlg dlg;
    dlg.SetSaver(&saver);
    dlg.show();
    ASSERT_TRUE(StartCommWorker(router));
    ASSERT_TRUE(WaitFor([&] { return dlg.TimeSyncButton().isEnabled(); }));
    ASSERT_TRUE(WaitFor([&] { return LinkStatus.stdCount.load() == 3; }));
    // The handshake is over (the connection machine is back in Idle with the
    // instrument open): no request of its own can notice the vanish.
    ASSERT_TRUE(WaitFor([&] {
        return LinkStatus.connState.load() == ConnState::Idle && LinkStatus.deviceOpen.load() == 1;
    }));
    ASSERT_TRUE(dlg.TimeSyncButton().isEnabled());

    korvin::sim::VanishAtMs(clock->NowMs() + 200);
    ASSERT_TRUE(WaitFor([&] { return !dlg.TimeSyncButton().isEnabled(); }));
    EXPECT_EQ(ShownStates.connection.load(), 0);
    EXPECT_EQ(PixelAt(Grab(dlg), 180, 72), Rgb(255, 255, 0));

    dlg.reject();
    JoinCommWorker();
    korvin::sim::SetClock(nullptr);
}

TEST_F(MainWindowOnSimulator, ShownValuesAreRepaintedWheneverTheyChange) {
    // The battery and the counts arrive after the first paint, and the
    // counts go to zero only after the first disconnected notice: the
    // screen must follow the values, not the notices' own values.
    using test::Shown;
    korvin::sim::SetLowBattery(true);
    ResetLinkWords();
    NoticeRouter router;
    CMainDlg dlg;
    dlg.SetSaver(&saver);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 30000));
    // The first paint is done when the window shows all of it.
    QImage before;
    ASSERT_TRUE(WaitFor([&] {
        before = Shown(dlg);
        return before == Grab(dlg);
    }));
    ASSERT_TRUE(StartCommWorker(router));
    ASSERT_TRUE(WaitFor([&] { return LinkStatus.stdCount.load() == 3; }));
    ASSERT_TRUE(WaitFor([&] { return LinkStatus.lowBattery.load() != 0; }));

    const Colour warn = AppColour(ColourId::W_MAIN_COLOR_WARN);
    QImage img;
    ASSERT_TRUE(WaitFor([&] {
        img = Shown(dlg);
        return PixelAt(img, 447, 73) == warn;
    }));
    // Some pixel of the LOBAT caption is drawn now that was not before.
    bool lobatDrawn = false;
    for (int y = kLowBatteryRect.top; y < kLowBatteryRect.bottom && !lobatDrawn; ++y) {
        for (int x = kLowBatteryRect.left; x < kLowBatteryRect.right; ++x) {
            if (PixelAt(img, x, y) != PixelAt(before, x, y)) {
                lobatDrawn = true;
                break;
            }
        }
    }
    EXPECT_TRUE(lobatDrawn);
    EXPECT_EQ(img.copy(kLowBatteryRect.ToQRect()), Grab(dlg).copy(kLowBatteryRect.ToQRect()));

    korvin::sim::SetPresent(false);
    ASSERT_TRUE(WaitFor([&] { return LinkStatus.stdCount.load() == 0; }));
    ASSERT_TRUE(WaitFor([&] {
        img = Shown(dlg);
        return PixelAt(img, 447, 73) != warn;
    }));
    EXPECT_EQ(img.copy(dlg.StdCountBox().GetRect().ToQRect()),
              Grab(dlg).copy(dlg.StdCountBox().GetRect().ToQRect()));

    dlg.reject();
    JoinCommWorker();
    korvin::sim::SetLowBattery(false);
}

}  // namespace
}  // namespace korvin::ui
