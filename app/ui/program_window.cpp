#include "app/ui/program_window.h"

#include <QCloseEvent>
#include <QPainter>

#include "app/link/messages.h"
#include "app/shell/notice_router.h"
#include "app/shell/placement.h"
#include "app/shell/placement_widget.h"

namespace korvin::ui {

void NoticeSlot::Take(int slot, QObject* window) {
    Release();
    handle_ = RegisterNoticeWindow(slot, window);
    if (handle_ != 0) slot_ = slot;
}

NoticeSlot::~NoticeSlot() {
    Release();
}

void NoticeSlot::Release() {
    if (slot_ < 0) return;
    // Only this window's own entry goes: a window that took the slot since
    // keeps it.
    const NoticeRouter* router = NoticeRouter::Instance();
    if (router && router->HandleOf(slot_) == handle_) UnregisterNoticeWindow(slot_);
    slot_ = -1;
    handle_ = 0;
}

ProgramWindow::ProgramWindow(int slot, QWidget* parent) : QDialog(parent), slot_(slot) {
    // Only the main window's end is the program's end; the windows opened
    // from it close while it is hidden.
    if (slot != kSlotMain) setAttribute(Qt::WA_QuitOnClose, false);
}

ProgramWindow::~ProgramWindow() = default;

void ProgramWindow::OpenWindow(const QString& title, const QSize& fixedOuter) {
    setWindowTitle(title);
    placement_ = &PlacementRecord(slot_);
    resizable_ = fixedOuter.isEmpty();
    if (resizable_) {
        ApplyMinimumSize(this);
    } else {
        SetFixedOuterSize(this, fixedOuter);
        SetPlacementRect(*placement_, FixedMainWindowRect(GetPlacementRect(*placement_)));
    }
    ApplyPlacement(*placement_, this);
    notices_.Take(slot_, this);
}

void ProgramWindow::KeepControlsReachable(const QSize& client) {
    if (resizable_) ApplyMinimumSize(this, client);
}

void ProgramWindow::CloseWindow(int result) {
    if (placement_) EndPlacement(*placement_, this);
    notices_.Release();
    done(result);
}

void ProgramWindow::RunHidden(const std::function<void()>& run) {
    QWidget::setVisible(false);
    run();
    show();
}

void ProgramWindow::reject() {
    OnCancel();
}

void ProgramWindow::DeliverWorkerNotice(std::uint32_t msg, std::uint32_t wparam,
                                        std::int32_t lparam) {
    // Every window is told of a transfer failure.  A hidden one (the main
    // window while a measurement window is open in its place) leaves the
    // box to the window in front, so the operator is told once.
    if (!(msg == UWM_COMM_ERROR && isHidden())) {
        HandleWorkerNotice(msg, wparam, lparam, this, RedrawOnNotice());
    }
    OnWorkerNotice(msg, wparam, lparam);
}

bool ProgramWindow::event(QEvent* e) {
    if (const WorkerNoticeEvent* n = WorkerNoticeEvent::From(e)) {
        DeliverWorkerNotice(n->msg(), n->wparam(), n->lparam());
        return true;
    }
    return QDialog::event(e);
}

void ProgramWindow::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (isMinimized()) {
        PaintMinimizedIcon(this, p);
        return;
    }
    Paint(p, e);
}

void ProgramWindow::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    if (placement_) TrackMove(*placement_, this);
}

void ProgramWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (placement_ && resizable_) TrackSize(*placement_, this);
}

void ProgramWindow::closeEvent(QCloseEvent* e) {
    // The close box is the cancel command, which decides itself whether the
    // window goes.
    e->ignore();
    OnCancel();
}

}  // namespace korvin::ui
