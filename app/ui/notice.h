// The common reaction of every window to the worker's notices: the shown
// states, the beeps, the caption flashing and the transfer failure boxes;
// and the numbered message boxes of the catalogue.
#pragma once

#include <QString>
#include <cstdint>

#include "app/ui/ui_port.h"

class QWidget;

namespace korvin::ui {

class CTextBox;

// The eleven numbered messages.
inline constexpr int kMsgClearRealMem = 0;
inline constexpr int kMsgClearRealRec = 1;
inline constexpr int kMsgClearStdMem = 2;
inline constexpr int kMsgNotDownloadedStd = 3;
inline constexpr int kMsgNotSavedStd = 4;
inline constexpr int kMsgClearAveMem = 5;
inline constexpr int kMsgNotDownloadedAve = 6;
inline constexpr int kMsgNotSavedAve = 7;
inline constexpr int kMsgNotSavedReal = 8;
inline constexpr int kMsgFailSend = 9;
inline constexpr int kMsgFailRecv = 10;
inline constexpr int kMessageCount = 11;

// Box kind of a message number (Error for numbers outside the table).
BoxKind MessageKind(int number);
// The catalogue text of a message formatted with the arguments, at most
// 511 characters; empty for numbers outside the table.
QString FormatAppMessage(int number, const QString& a1, const QString& a2, const QString& a3);

// Shows message number modally to parent (or to no window), titled
// "KORVIN"; returns the answer (kIdOk, kIdCancel, kIdYes, kIdNo).
int ShowAppMessage(QWidget* parent, int number, const QString& a1 = QString(),
                   const QString& a2 = QString(), const QString& a3 = QString());

// What a window wants repainted by the common reaction to a notice.
struct NoticeRedraw {
    // The box of the clock line: its text on a new minute and on a clock
    // synchronisation state.
    CTextBox* clockBox = nullptr;
    // The instrument face's link icon, when the connection changes.
    bool linkIcon = false;
    // Further boxes repainted whole when the connection changes.
    CTextBox* box1 = nullptr;
    CTextBox* box2 = nullptr;
};

// The common reaction of window to one worker notice; see the table in
// notice.cpp.
int HandleWorkerNotice(std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam,
                       QWidget* window, const NoticeRedraw& redraw);

// Beeps and starts the caption flashing of the visible windows.
void BeepAndFlash();
// Flashes window once while a flash is pending; the window in front ends it.
void FlashIfPending(QWidget* window);
bool FlashPending();
void SetFlashPending(bool pending);

// Invalidates the text area of box in window.
void InvalidateTextBox(const CTextBox* box, QWidget* window);

}  // namespace korvin::ui
