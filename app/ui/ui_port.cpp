/*
 * Puts the operator-facing calls (beep, message box, caption alert) on Qt, unless SetUiPort has
 * installed another port. CurrentUiPort looks at g_port on each call and otherwise falls back on
 * one Qt port, built when first needed. g_port has no lock, so setting and using it belong on the
 * UI thread, as Qt's widget calls do.
 */
#include "app/ui/ui_port.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace korvin::ui {
namespace {

class QtUiPort : public UiPort {
public:
    void Beep() override { QApplication::beep(); }

    // exec runs an event loop of its own, so timers and queued notices are still delivered while
    // the box is open.
    int ShowBox(QWidget* parent, const QString& title, const QString& text, BoxKind kind) override {
        QMessageBox box(parent);
        box.setWindowFlags(kBoxFrameFlags);
        box.setWindowTitle(title);
        box.setText(text);
        switch (kind) {
            case BoxKind::Error:
                box.setIcon(QMessageBox::Critical);
                box.setStandardButtons(QMessageBox::Ok);
                break;
            case BoxKind::Confirm:
                box.setIcon(QMessageBox::Warning);
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                break;
            case BoxKind::Question:
                box.setIcon(QMessageBox::Warning);
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                break;
            case BoxKind::Notice:
                box.setIcon(QMessageBox::Information);
                box.setStandardButtons(QMessageBox::Ok);
                break;
        }
        // Qt takes a lone OK as the escape button, so closing an Error or Notice box gives kIdOk;
        // closing the other two gives kIdCancel.
        switch (box.exec()) {
            case QMessageBox::Ok:
                return kIdOk;
            case QMessageBox::Yes:
                return kIdYes;
            case QMessageBox::No:
                return kIdNo;
            default:
                return kIdCancel;
        }
    }

    void FlashCaption(QWidget* window) override {
        if (window) QApplication::alert(window->window(), 500);
    }

    bool IsForeground(QWidget* window) override {
        return window && QApplication::activeWindow() == window->window();
    }
};

QtUiPort& QtPort() {
    static QtUiPort port;
    return port;
}

UiPort* g_port = nullptr;

}  // namespace

UiPort& CurrentUiPort() {
    return g_port ? *g_port : QtPort();
}
void SetUiPort(UiPort* port) {
    g_port = port;
}

}  // namespace korvin::ui
