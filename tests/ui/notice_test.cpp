// The common reaction to the worker's notices: sounds, flashing, shown
// states, repaint areas and the failure boxes; and the message table.
#include "app/ui/notice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/catalogue.h"
#include "app/ui/text_box.h"
#include "tests/ui/recording_ui_port.h"

namespace korvin::ui {
namespace {

using Log = std::vector<std::string>;

// Sends notices through HandleWorkerNotice with a recording port installed, then reads back the
// port's log, boxes and flashes along with the shared ShownStates and flash flag. That state is
// global and outlives a test, so SetUp first resets the link words, the flash flag and the message
// texts. Within a test it carries over from notice to notice, so their order matters: a repeated
// state or event word makes no new sound. The repaint test uses a widget that records its paint
// regions, and the last test does without the fixture and answers real message boxes.
struct NoticeFixture : ::testing::Test {
    RecordingUiPort port;
    // Declared after port, so it is destroyed first and does not outlive the port it refers to.
    ScopedUiPort scoped{port};
    QWidget window;

    void SetUp() override {
        ResetLinkWords();
        SetFlashPending(false);
        ResetTexts();
    }
    void Notice(std::uint32_t msg, std::uint32_t wparam) {
        HandleWorkerNotice(msg, wparam, 0, &window, {.linkIcon = true});
    }
};

TEST_F(NoticeFixture, SoundsOfEachStateMessage) {
    // The rows share one run of SetUp, so each starts from the states the row before it left. A
    // UWM_REAL_EVENT word is judged by its new bits: bit 0 beeps when clear, bits 1 and 2 beep
    // either way and also request a flash when set. So 6 gives a beep, then twice a beep with a
    // flash, while 1 gives just two beeps. Going from 1 to 2 still beeps for bit 2, although that
    // bit was clear before.
    const struct {
        std::uint32_t msg;
        std::uint32_t wparam;
        Log sounds;
    } rows[] = {
        {UWM_CONNECTION, 1, {"beep", "flash-requested"}},
        {UWM_CONNECTION, 0, {}},
        {UWM_REAL_STATE, 0, {}},
        {UWM_REAL_STATE, 1, {}},
        {UWM_REAL_STATE, 2, {"beep"}},
        {UWM_REAL_STATE, 3, {"beep"}},
        {UWM_REAL_STATE, 4, {"beep", "flash-requested"}},
        {UWM_REAL_STATE, 5, {}},
        {UWM_STD_STATE, 0, {}},
        {UWM_STD_STATE, 1, {}},
        {UWM_STD_STATE, 2, {"beep"}},
        {UWM_STD_STATE, 3, {"beep"}},
        {UWM_AVE_STATE, 2, {"beep"}},
        {UWM_AVE_STATE, 3, {"beep"}},
        {UWM_AVE_STATE, 4, {}},
        {UWM_TIME_SYNC, 1, {"beep"}},
        {UWM_TIME_SYNC, 3, {"beep"}},
        {UWM_TIME_SYNC, 0, {"beep"}},
        // Bit 0 not recording, bit 1 above, bit 2 below.
        {UWM_REAL_EVENT, 6, {"beep", "beep", "flash-requested", "beep", "flash-requested"}},
        {UWM_REAL_EVENT, 1, {"beep", "beep"}},
        {UWM_REAL_EVENT, 2, {"beep", "beep", "flash-requested", "beep"}},
        {UWM_REAL_EVENT, 0, {"beep", "beep", "beep"}},
        {UWM_REAL_DATA, 3, {}},
        {UWM_MEM_CLEARED, 0, {}},
        {UWM_ACTIVATE, 0, {}},
        {UWM_CLOCK, 1, {}},
    };
    for (const auto& row : rows) {
        port.Clear();
        Notice(row.msg, row.wparam);
        EXPECT_EQ(port.log, row.sounds) << "msg " << row.msg << " wparam " << row.wparam;
    }
}

TEST_F(NoticeFixture, RepeatedStateBeepsOnceAcrossWindows) {
    QWidget other;
    HandleWorkerNotice(UWM_REAL_STATE, 2, 0, &window, {});
    // The state is compared with the one shared by all windows, so the second window finds 2
    // already shown and stays silent.
    HandleWorkerNotice(UWM_REAL_STATE, 2, 0, &other, {});
    EXPECT_EQ(port.BeepCount(), 1);
    EXPECT_EQ(ShownStates.realState.load(), RealState::Running);

    port.Clear();
    Notice(UWM_REAL_EVENT, 2);
    Notice(UWM_REAL_EVENT, 2);
    // The first event word 2 beeps once for each of its three bits. The second is equal as a whole
    // word and adds nothing.
    EXPECT_EQ(port.BeepCount(), 3);
}

TEST_F(NoticeFixture, ConnectionStoresStateAndFlagsFlashOnlyOnConnect) {
    Notice(UWM_CONNECTION, 1);
    EXPECT_EQ(ShownStates.connection.load(), 1);
    EXPECT_TRUE(FlashPending());
    // Lowers the flag the connect raised; otherwise the last check could not tell whether the
    // disconnect had raised it.
    SetFlashPending(false);
    Notice(UWM_CONNECTION, 0);
    EXPECT_EQ(ShownStates.connection.load(), 0);
    EXPECT_FALSE(FlashPending());
}

TEST_F(NoticeFixture, FailureBoxes) {
    // The middle rows pin the boundary: a code with any of its top four bits set reports a failed
    // send, and 0x0FFFFFFF or less, 0 included, a failed receive.
    const struct {
        std::uint32_t code;
        const char* text;
    } rows[] = {
        {0xF0000000u, "Failed to send USB Command, Please check peripherals and retry."},
        {0x10000000u, "Failed to send USB Command, Please check peripherals and retry."},
        {0x0FFFFFFFu, "Failed to receive USB Data, Please check peripherals and retry."},
        {0u, "Failed to receive USB Data, Please check peripherals and retry."},
    };
    for (const auto& row : rows) {
        port.Clear();
        Notice(UWM_COMM_ERROR, row.code);
        // An ASSERT, because the lines below index boxes[0], which must exist.
        ASSERT_EQ(port.boxes.size(), 1u);
        EXPECT_EQ(port.boxes[0].text, QString::fromLatin1(row.text));
        EXPECT_EQ(port.boxes[0].title, QStringLiteral("KORVIN"));
        EXPECT_EQ(port.boxes[0].kind, BoxKind::Error);
        // The box has no parent even though the notice was handled for a window.
        EXPECT_EQ(port.boxes[0].parent, nullptr);
        EXPECT_EQ(port.BeepCount(), 0);
    }
}

TEST_F(NoticeFixture, FlashingStopsAtTheWindowInFront) {
    QWidget hidden;
    window.show();
    BeepAndFlash();
    ASSERT_TRUE(FlashPending());

    // A hidden window neither flashes nor ends the flashing.
    port.foreground = &hidden;
    // This window is in front but not shown, so being in front is not enough to end the flashing.
    HandleWorkerNotice(UWM_CLOCK, 0, 0, &hidden, {});
    EXPECT_TRUE(port.flashed.empty());
    EXPECT_TRUE(FlashPending());

    // A visible window in the background blinks and keeps it going.
    port.foreground = nullptr;
    Notice(UWM_CLOCK, 0);
    EXPECT_EQ(port.flashed.size(), 1u);
    EXPECT_TRUE(FlashPending());

    // The window in front blinks one last time and stops it for all.
    port.foreground = &window;
    Notice(UWM_CLOCK, 0);
    EXPECT_EQ(port.flashed.size(), 2u);
    EXPECT_FALSE(FlashPending());
    // With the flag down, a further clock notice leaves the count at 2.
    Notice(UWM_CLOCK, 0);
    EXPECT_EQ(port.flashed.size(), 2u);
}

TEST_F(NoticeFixture, MessageTableKindsAndTexts) {
    // Indexed by message number, so the order must follow the message constants. If kMessageCount
    // grows without a new entry here, the missing kinds are zero-initialised and compared as such.
    const BoxKind kinds[kMessageCount] = {
        BoxKind::Confirm,  BoxKind::Confirm, BoxKind::Confirm,  BoxKind::Question,
        BoxKind::Question, BoxKind::Confirm, BoxKind::Question, BoxKind::Question,
        BoxKind::Question, BoxKind::Error,   BoxKind::Error,
    };
    for (int n = 0; n < kMessageCount; ++n) EXPECT_EQ(MessageKind(n), kinds[n]) << n;

    // Scripts the button the recording port answers with, which ShowAppMessage must hand back
    // unchanged.
    port.answers = {kIdYes};
    EXPECT_EQ(ShowAppMessage(nullptr, kMsgNotSavedReal, QStringLiteral("Block No. 2")), kIdYes);
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text,
              QStringLiteral("USB Mode data Block No. 2 is not saved. Save now ?"));
    EXPECT_EQ(port.boxes[0].kind, BoxKind::Question);
}

TEST_F(NoticeFixture, EditedMessageTextsAreFormattedSafely) {
    // A site's text with extra and foreign conversions prints them literally.
    SetAppText(TextId::MESSAGE_FAIL_SEND, QStringLiteral("%s %s %d %n %x"));
    // Only the first %s takes an argument. The rest must not reach a printf-style call as live
    // conversions, where %n or %d would have no matching argument.
    EXPECT_EQ(FormatAppMessage(kMsgFailSend, QStringLiteral("USB Command"), QString(), QString()),
              QStringLiteral("USB Command %s %d %n %x"));

    // A text that would grow past 511 characters is cut there.
    SetAppText(TextId::MESSAGE_FAIL_RECV, QString(500, QLatin1Char('a')) + QStringLiteral("%s"));
    const QString text =
        FormatAppMessage(kMsgFailRecv, QString(100, QLatin1Char('b')), QString(), QString());
    // The full text would be 500 + 100 = 600 characters, so 11 of the 100 b's survive the cut.
    EXPECT_EQ(text.size(), 511);
    // A number outside the message table gives an empty text.
    EXPECT_EQ(FormatAppMessage(99, QString(), QString(), QString()), QString());
}

// A window that remembers what it was asked to repaint.
class PaintRecorder : public QWidget {
public:
    QRegion painted;
    // Runs the event loop so that pending repaints arrive, then returns their union and empties
    // it. Each call therefore reports only what was painted since the last one.
    QRegion Flush() {
        QApplication::processEvents();
        QRegion r = painted;
        painted = QRegion();
        return r;
    }

protected:
    void paintEvent(QPaintEvent* e) override { painted += e->region(); }
};

TEST_F(NoticeFixture, RepaintAreas) {
    PaintRecorder w;
    w.resize(640, 450);
    w.show();
    // Drops the first full paint caused by show(), which would otherwise make the next emptiness
    // check fail.
    w.Flush();
    CTextBox clock;
    clock.Create(nullptr, Rect{12, 6, 222, 32}, QString(), true, 1, kWhite);
    CTextBox count;
    count.Create(nullptr, Rect{444, 70, 492, 96}, QString(), true, 2, kWhite);

    HandleWorkerNotice(UWM_CLOCK, 0, 0, &w, {.clockBox = &clock, .linkIcon = true});
    EXPECT_TRUE(w.Flush().isEmpty());
    HandleWorkerNotice(UWM_CLOCK, 1, 0, &w, {.clockBox = &clock, .linkIcon = true});
    // QRegion::contains with a rectangle is true as soon as the two overlap, so this shows that
    // the text area was touched, not that it was covered completely.
    EXPECT_TRUE(w.Flush().contains(clock.GetTextRect().ToQRect()));

    HandleWorkerNotice(UWM_CONNECTION, 1, 0, &w,
                       {.clockBox = &clock, .linkIcon = true, .box1 = &count});
    QRegion r = w.Flush();
    EXPECT_TRUE(r.contains(QRect(164, 60, 54, 24)));
    EXPECT_TRUE(r.contains(count.GetRect().ToQRect()));

    // Going back to 0 repaints the link icon too, without a sound.
    port.Clear();
    HandleWorkerNotice(UWM_CONNECTION, 0, 0, &w, {.linkIcon = true});
    EXPECT_TRUE(w.Flush().contains(QRect(164, 60, 54, 24)));
    EXPECT_EQ(port.BeepCount(), 0);

    // An unchanged connection repaints nothing.
    HandleWorkerNotice(UWM_CONNECTION, 0, 0, &w, {.linkIcon = true, .box1 = &count});
    // The box is passed along here, so the empty region comes from the unchanged state and not
    // from having nothing to repaint.
    EXPECT_TRUE(w.Flush().isEmpty());
}

// The message boxes the program shows: buttons, icon, title and the answer
// each button gives back.
TEST(AppMessageBox, ButtonsIconsAndAnswers) {
    // There is no fixture here, so texts edited by an earlier test have to be reset by hand.
    ResetTexts();
    const struct {
        int number;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton press;
        int answer;
    } rows[] = {
        {kMsgClearRealMem, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning,
         QMessageBox::Ok, kIdOk},
        {kMsgClearStdMem, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning,
         QMessageBox::Cancel, kIdCancel},
        {kMsgNotSavedStd, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Warning, QMessageBox::Yes, kIdYes},
        {kMsgNotDownloadedAve, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Warning, QMessageBox::No, kIdNo},
        {kMsgNotSavedReal, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Warning, QMessageBox::Cancel, kIdCancel},
        {kMsgFailSend, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok, kIdOk},
        {kMsgFailRecv, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok, kIdOk},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        QMessageBox::StandardButtons seenButtons;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        QString seenTitle;
        QString seenText;
        QTimer answer;
        // ShowAppMessage blocks until its box is closed, so the answer has to come from a timer
        // running inside the box's own event loop. A tick that finds no message box yet returns
        // and leaves the timer running for another try.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            answer.stop();
            seenButtons = box->standardButtons();
            seenIcon = box->icon();
            seenTitle = box->windowTitle();
            seenText = box->text();
            // The timer is already stopped here, so press must name a button the box really has;
            // without the click nothing closes the box.
            if (QAbstractButton* b = box->button(row.press)) b->click();
        });
        // Must start before the call below, which does not return until a button is pressed.
        answer.start(5);
        EXPECT_EQ(ShowAppMessage(nullptr, row.number, QStringLiteral("Block No. 1")), row.answer);
        EXPECT_EQ(seenButtons, row.buttons);
        EXPECT_EQ(seenIcon, row.icon);
        EXPECT_EQ(seenTitle, QStringLiteral("KORVIN"));
        EXPECT_EQ(seenText, FormatAppMessage(row.number, QStringLiteral("Block No. 1"), QString(),
                                             QString()));
    }
}

}  // namespace
}  // namespace korvin::ui
