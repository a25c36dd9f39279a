// A user-interface port for tests: it records the beeps, boxes and caption
// flashes and answers the boxes from a queue, and a guard that installs a
// port for one test.
#pragma once

#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "app/ui/ui_port.h"

namespace korvin::ui {

// Records everything and answers boxes from a queue (kIdCancel when it runs
// dry).  Log entries: "beep", "flash-requested", "box", "flash".
class RecordingUiPort : public UiPort {
public:
    struct Box {
        QWidget* parent;
        QString title;
        QString text;
        BoxKind kind;
    };

    void Beep() override;
    int ShowBox(QWidget* parent, const QString& title, const QString& text, BoxKind kind) override;
    void FlashCaption(QWidget* window) override;
    bool IsForeground(QWidget* window) override;
    void FlashRequested() override;

    int BeepCount() const;
    void Clear();

    std::vector<std::string> log;
    std::vector<Box> boxes;
    std::vector<QWidget*> flashed;
    std::deque<int> answers;
    QWidget* foreground = nullptr;
};

// Installs a port for the life of the object.
class ScopedUiPort {
public:
    explicit ScopedUiPort(UiPort& port) { SetUiPort(&port); }
    ~ScopedUiPort() { SetUiPort(nullptr); }
    ScopedUiPort(const ScopedUiPort&) = delete;
    ScopedUiPort& operator=(const ScopedUiPort&) = delete;
};

}  // namespace korvin::ui
