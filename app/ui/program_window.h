// The base of the program's windows: the main window and the measurement
// windows.  It does what every one of them needs, so a window states only
// its controls, its reactions and its paint:
//  - its slot in NotifyWindows, held for as long as the window object lives
//    and given back on every way out (closing, destruction, an exception);
//  - its placement record: applied at opening, tracked while open, ended at
//    closing;
//  - the worker's notices: first the common reaction (HandleWorkerNotice)
//    with what the window wants redrawn, then the window's own;
//  - the icon painted while minimised;
//  - Esc, the close box and the cancel button as one command, and Enter as
//    nothing.
#pragma once

#include <QDialog>
#include <QSize>
#include <cstdint>
#include <functional>

#include "app/link/link_state.h"
#include "app/ui/notice.h"

class QPainter;

namespace korvin {
struct WindowPlacement;
}

namespace korvin::ui {

// A window's entry in NotifyWindows, taken by the constructor and given
// back by the destructor (or earlier by Release).  Not copyable.
class NoticeSlot {
public:
    NoticeSlot() = default;
    NoticeSlot(int slot, QObject* window) { Take(slot, window); }
    ~NoticeSlot();
    NoticeSlot(const NoticeSlot&) = delete;
    NoticeSlot& operator=(const NoticeSlot&) = delete;

    // Enters window in slot (giving back an entry held before).
    void Take(int slot, QObject* window);
    // Gives the entry back now; nothing when none is held.
    void Release();
    bool Held() const { return slot_ >= 0; }

private:
    int slot_ = -1;
    WindowHandle handle_ = 0;
};

class ProgramWindow : public QDialog {
    Q_OBJECT
public:
    // slot is the window's slot of NotifyWindows and of the placement
    // records (kSlotMain ... kSlotAveMemory).
    explicit ProgramWindow(int slot, QWidget* parent = nullptr);
    ~ProgramWindow() override;

    int Slot() const { return slot_; }

    // Enter does nothing.
    void accept() override {}
    // Esc, the close box and the window's cancel button: OnCancel.
    void reject() override;

    // Runs run (a window opened modally from this one) with this window
    // hidden, and shows this window again afterwards.  The window is hidden
    // as a plain widget: a dialog's own hide would end its modal run.
    void RunHidden(const std::function<void()>& run);

    // One worker notice: the common reaction, then the window's own.
    void DeliverWorkerNotice(std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam);

protected:
    // Opening, from the derived window's initialisation: the title, the
    // placement record applied and tracked, the slot taken.  fixedOuter is
    // the outer size of a window that cannot be resized (the main window's
    // 640 x 450; it keeps only its position); an empty size makes a
    // resizable window with the 640 x 450 outer minimum.
    void OpenWindow(const QString& title, const QSize& fixedOuter = QSize());
    // A resizable window's controls need this client size: its minimum
    // size never leaves less, whatever the frame takes of the outer minimum.
    void KeepControlsReachable(const QSize& client);
    // Closing: the placement tracking ended, the slot given back, the
    // dialog ended with result.
    void CloseWindow(int result = QDialog::Rejected);

    // The cancel command.  Closes the window; the main window asks about
    // unsaved data first.
    virtual void OnCancel() { CloseWindow(); }
    // What the common reaction to a notice repaints in this window.
    virtual NoticeRedraw RedrawOnNotice() { return {}; }
    // The window's own reaction, after the common one.
    virtual void OnWorkerNotice(std::uint32_t /*msg*/, std::uint32_t /*wparam*/,
                                std::int32_t /*lparam*/) {}
    // The window's drawing; not called while the window is minimised.
    virtual void Paint(QPainter& p, QPaintEvent* e) = 0;

    WindowPlacement* Placement() const { return placement_; }

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) final;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    const int slot_;
    WindowPlacement* placement_ = nullptr;
    bool resizable_ = false;
    NoticeSlot notices_;
};

}  // namespace korvin::ui
