/*
 * Each recorded call adds a word to one shared log, so a test can check the order of beeps, boxes
 * and flashes; the details of boxes and flashes go to lists of their own.
 */
#include "tests/ui/recording_ui_port.h"

#include <algorithm>

namespace korvin::ui {

void RecordingUiPort::Beep() {
    log.push_back("beep");
}

int RecordingUiPort::ShowBox(QWidget* parent, const QString& title, const QString& text,
                             BoxKind kind) {
    log.push_back("box");
    boxes.push_back({parent, title, text, kind});
    if (answers.empty()) return kIdCancel;
    const int a = answers.front();
    answers.pop_front();
    return a;
}

void RecordingUiPort::FlashCaption(QWidget* window) {
    log.push_back("flash");
    flashed.push_back(window);
}

bool RecordingUiPort::IsForeground(QWidget* window) {
    return window && window == foreground;
}

void RecordingUiPort::FlashRequested() {
    log.push_back("flash-requested");
}

int RecordingUiPort::BeepCount() const {
    return static_cast<int>(std::count(log.begin(), log.end(), "beep"));
}

// Queued answers and the foreground window stay, so a test can drop its record midway without
// losing its script.
void RecordingUiPort::Clear() {
    log.clear();
    boxes.clear();
    flashed.clear();
}

}  // namespace korvin::ui
