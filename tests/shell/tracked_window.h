// A measurement-window-like dialog that places itself from its record and
// tracks its moves and sizes into it; `fixed` makes it the fixed-size main
// window instead.
#pragma once

#include <QDialog>
#include <QMoveEvent>
#include <QResizeEvent>

#include "app/shell/placement.h"
#include "app/shell/placement_widget.h"

namespace korvin {

class TrackedWindow : public QDialog {
public:
    explicit TrackedWindow(WindowPlacement& record, bool fixed = false) : record_(record) {
        if (fixed) {
            SetFixedOuterSize(this, QSize(kMinWindowWidth, kMinWindowHeight));
            SetPlacementRect(record_, FixedMainWindowRect(GetPlacementRect(record_)));
        } else {
            ApplyMinimumSize(this);
        }
        ApplyPlacement(record_, this);
    }
    ~TrackedWindow() override { EndPlacement(record_, this); }

protected:
    void moveEvent(QMoveEvent* e) override {
        QDialog::moveEvent(e);
        TrackMove(record_, this);
    }
    void resizeEvent(QResizeEvent* e) override {
        QDialog::resizeEvent(e);
        TrackSize(record_, this);
    }

private:
    WindowPlacement& record_;
};

}  // namespace korvin
