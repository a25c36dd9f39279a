// The few places where the user interface reaches the operator outside its
// windows: the beep, the message box and the caption flash.  They go through
// one replaceable port so that tests can watch them without a person.
#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace korvin::ui {

// The frame of the program's boxes and dialogs: a title, the system menu
// and the close button; never minimised or maximised.
inline constexpr Qt::WindowFlags kBoxFrameFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                  Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                  Qt::WindowCloseButtonHint;

// Answers of a message box, numbered as the classic dialog results.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

enum class BoxKind {
    Error,     // OK, stop icon
    Confirm,   // OK and Cancel, exclamation icon
    Question,  // Yes, No and Cancel, exclamation icon
    Notice,    // OK, information icon: news that is not a failure
};

class UiPort {
public:
    virtual ~UiPort() = default;
    // The default beep; does not wait for the sound.
    virtual void Beep() = 0;
    // A modal message box; returns kIdOk, kIdCancel, kIdYes or kIdNo.
    virtual int ShowBox(QWidget* parent, const QString& title, const QString& text,
                        BoxKind kind) = 0;
    // Flashes the caption of window once.
    virtual void FlashCaption(QWidget* window) = 0;
    // True when window is the active (foreground) window.
    virtual bool IsForeground(QWidget* window) = 0;
    // Told when a beep also asked for the caption flashing.
    virtual void FlashRequested() {}
};

// The port in use: the Qt one unless SetUiPort installed another.
UiPort& CurrentUiPort();
// Installs port (nullptr: back to the Qt port).  The caller keeps it alive.
void SetUiPort(UiPort* port);

}  // namespace korvin::ui
