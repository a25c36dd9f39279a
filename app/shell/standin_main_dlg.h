// A plain main window for builds that have no user-interface library: its
// title, an Exit button and the shutdown's bookkeeping (placement, slot 0).
#pragma once

#include <QDialog>

namespace korvin {

class StandInMainDlg : public QDialog {
public:
    explicit StandInMainDlg(QWidget* parent = nullptr);
    ~StandInMainDlg() override;
    void accept() override {}
    void reject() override;

protected:
    bool event(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    bool registered_ = false;
};

}  // namespace korvin
