/*
 * Turns worker notices into beeps, caption flashing, repaints and failure boxes.
 * HandleWorkerNotice records state notices in ShownStates and, apart from repainting the clock
 * line, reacts to them only when the value changed. An alarm raises g_flashPending, which outlasts
 * its notice: later UWM_CLOCK notices flash the caption of a visible window, and the flag falls
 * once that window is in the foreground. Message boxes take their text and kind from one table
 * row, found by message number.
 */
#include "app/ui/notice.h"

#include <QWidget>
#include <atomic>

#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/catalogue.h"
#include "app/shell/text_format.h"
#include "app/ui/dial_geometry.h"
#include "app/ui/text_box.h"

namespace korvin::ui {
namespace {

std::atomic<bool> g_flashPending{false};

constexpr int kMaxMessageChars = 511;

struct MessageRow {
    TextId text;
    BoxKind kind;
};

// The row position is the message number, so the order must follow the kMsg constants of the
// header: kMsgFailSend is 9 and picks the tenth row.
constexpr MessageRow kMessages[kMessageCount] = {
    {TextId::MESSAGE_CLR_R_MEM, BoxKind::Confirm},
    {TextId::MESSAGE_CLR_R_REC, BoxKind::Confirm},
    {TextId::MESSAGE_CLR_S_MEM, BoxKind::Confirm},
    {TextId::MESSAGE_NOT_DL_S_MEM, BoxKind::Question},
    {TextId::MESSAGE_NOT_FS_S_MEM, BoxKind::Question},
    {TextId::MESSAGE_CLR_M_MEM, BoxKind::Confirm},
    {TextId::MESSAGE_NOT_DL_M_MEM, BoxKind::Question},
    {TextId::MESSAGE_NOT_FS_M_MEM, BoxKind::Question},
    {TextId::MESSAGE_NOT_FS_R_MEM, BoxKind::Question},
    {TextId::MESSAGE_FAIL_SEND, BoxKind::Error},
    {TextId::MESSAGE_FAIL_RECV, BoxKind::Error},
};

void Beep() {
    CurrentUiPort().Beep();
}

// Stores wparam into a shown state; true when it changed.
template <typename T>
bool TakeState(std::atomic<T>& shown, std::uint32_t wparam) {
    // The step through a signed 32-bit value lets a negative state survive the trip: 0xFFFFFFFF
    // arrives as -1.
    const T value = static_cast<T>(static_cast<std::int32_t>(wparam));
    if (shown.load() == value) return false;
    shown.store(value);
    return true;
}

// Covers the frame as well as the text, unlike InvalidateTextBox, which leaves the border alone.
void InvalidateWholeBox(const CTextBox* box, QWidget* window) {
    if (box && window) window->update(box->GetRect().ToQRect());
}

}  // namespace

BoxKind MessageKind(int number) {
    if (number < 0 || number >= kMessageCount) return BoxKind::Error;
    return kMessages[number].kind;
}

QString FormatAppMessage(int number, const QString& a1, const QString& a2, const QString& a3) {
    if (number < 0 || number >= kMessageCount) return QString();
    QString text = FormatAppText(kMessages[number].text, {a1, a2, a3});
    // The limit applies after the arguments are inserted, so a long argument can cost the end of
    // the message.
    if (text.size() > kMaxMessageChars) text.truncate(kMaxMessageChars);
    return text;
}

int ShowAppMessage(QWidget* parent, int number, const QString& a1, const QString& a2,
                   const QString& a3) {
    return CurrentUiPort().ShowBox(parent, QString::fromLatin1(kProductName),
                                   FormatAppMessage(number, a1, a2, a3), MessageKind(number));
}

bool FlashPending() {
    return g_flashPending.load();
}
void SetFlashPending(bool pending) {
    g_flashPending.store(pending);
}

void BeepAndFlash() {
    Beep();
    // The flag is raised before the port is told, so a FlashIfPending run from within that call
    // would already find it set.
    g_flashPending.store(true);
    CurrentUiPort().FlashRequested();
}

void FlashIfPending(QWidget* window) {
    // A hidden window neither flashes nor clears the flag, so the alarm waits for a visible one.
    if (!g_flashPending.load() || !window || !window->isVisible()) return;
    UiPort& port = CurrentUiPort();
    // The foreground window clears the flag but is still flashed below, one last time.
    if (port.IsForeground(window)) g_flashPending.store(false);
    port.FlashCaption(window);
}

void InvalidateTextBox(const CTextBox* box, QWidget* window) {
    if (box && window) window->update(box->GetTextRect().ToQRect());
}

int HandleWorkerNotice(std::uint32_t msg, std::uint32_t wparam, std::int32_t /*lparam*/,
                       QWidget* window, const NoticeRedraw& redraw) {
    CTextBox* const clockBox = redraw.clockBox;
    switch (msg) {
        case UWM_CLOCK:
            // Bit 0 of wparam decides only the repaint; the flashing runs on every clock notice.
            if ((wparam & 1u) && clockBox) InvalidateTextBox(clockBox, window);
            FlashIfPending(window);
            break;
        case UWM_TIME_SYNC:
            if (TakeState(ShownStates.syncState, wparam)) Beep();
            // Stands outside the change test: the clock line is repainted even when the state is
            // the same and no beep sounds.
            if (clockBox) InvalidateTextBox(clockBox, window);
            break;
        case UWM_CONNECTION:
            if (!TakeState(ShownStates.connection, wparam)) break;
            // Only the value 1 raises the alarm; a change to another value just repaints.
            if (wparam == 1) BeepAndFlash();
            if (redraw.linkIcon && window) window->update(kLinkIconRect.ToQRect());
            InvalidateWholeBox(redraw.box1, window);
            InvalidateWholeBox(redraw.box2, window);
            break;
        case UWM_REAL_STATE:
            if (!TakeState(ShownStates.realState, wparam)) break;
            if (wparam == static_cast<std::uint32_t>(RealState::Running) ||
                wparam == static_cast<std::uint32_t>(RealState::Stopping)) {
                Beep();
            } else if (wparam == static_cast<std::uint32_t>(RealState::TimeUp)) {
                BeepAndFlash();
            }
            break;
        case UWM_STD_STATE:
        case UWM_AVE_STATE: {
            // Both memory modes share the reaction but keep separate shown states, so a change in
            // one does not hide the same value arriving for the other.
            auto& shown = msg == UWM_STD_STATE ? ShownStates.stdState : ShownStates.aveState;
            if (!TakeState(shown, wparam)) break;
            if (wparam == static_cast<std::uint32_t>(MemState::Reading) ||
                wparam == static_cast<std::uint32_t>(MemState::Ended)) {
                Beep();
            }
            break;
        }
        case UWM_REAL_EVENT:
            if (!TakeState(ShownStates.event, wparam)) break;
            if (!(wparam & kEventNotRecording)) Beep();
            if (wparam & kEventAboveUpper) {
                BeepAndFlash();
            } else {
                Beep();
            }
            if (wparam & kEventBelowLower) {
                BeepAndFlash();
            } else {
                Beep();
            }
            break;
        case UWM_COMM_ERROR:
            // wparam tells the direction of the failed transfer: values from the threshold up are
            // send failures, those below it are receive failures. The box gets no parent window.
            if (wparam >= kFailSendThreshold) {
                ShowAppMessage(nullptr, kMsgFailSend, QStringLiteral("USB Command"));
            } else {
                ShowAppMessage(nullptr, kMsgFailRecv, QStringLiteral("USB Data"));
            }
            break;
        default:  // UWM_REAL_DATA, UWM_ACTIVATE, UWM_MEM_CLEARED and others
            break;
    }
    return 0;
}

}  // namespace korvin::ui
