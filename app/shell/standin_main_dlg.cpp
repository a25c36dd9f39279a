/*
 * A fixed-size dialog tied to the placement record and notice slot of kSlotMain. The constructor
 * restores its position and registers for notices, moves are tracked into the record, and reject()
 * ends the placement before emptying the slot.
 */
#include "app/shell/standin_main_dlg.h"

#include <QPushButton>

#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/shell/placement_widget.h"

namespace korvin {

StandInMainDlg::StandInMainDlg(QWidget* parent) : QDialog(parent) {
    setFixedSize(kMinWindowWidth, kMinWindowHeight);
    setWindowTitle(AppText(TextId::W_MAIN_TITLE));
    WindowPlacement& record = PlacementRecord(kSlotMain);
    SetPlacementRect(record, FixedMainWindowRect(GetPlacementRect(record)));
    ApplyPlacement(record, this);
    RegisterNoticeWindow(kSlotMain, this);
    registered_ = true;
    auto* exit = new QPushButton(AppText(TextId::BUTTON_EXIT), this);
    exit->setFont(CaptionFont());
    exit->setGeometry(234, 6, 198, 26);
    connect(exit, &QPushButton::clicked, this, &StandInMainDlg::reject);
}

StandInMainDlg::~StandInMainDlg() {
    if (registered_) UnregisterNoticeWindow(kSlotMain);
}

// Exit, Escape and the title bar's close button all end here. Clearing registered_ keeps the
// destructor from unregistering the slot a second time.
void StandInMainDlg::reject() {
    EndPlacement(PlacementRecord(kSlotMain), this);
    UnregisterNoticeWindow(kSlotMain);
    registered_ = false;
    QDialog::reject();
}

bool StandInMainDlg::event(QEvent* e) {
    if (const WorkerNoticeEvent* n = WorkerNoticeEvent::From(e)) {
        if (n->msg() == UWM_ACTIVATE) {
            raise();
            activateWindow();
        }
        // Worker notices stop here whatever their message; only UWM_ACTIVATE has an effect.
        return true;
    }
    return QDialog::event(e);
}

void StandInMainDlg::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    TrackMove(PlacementRecord(kSlotMain), this);
}

}  // namespace korvin
