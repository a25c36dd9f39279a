// The few places where the user interface reaches the operator outside its
// windows: the beep, the message box and the caption flash.  They go through
// one replaceable port so that tests can watch them without a person.
#pragma once

#include <QString>
#include <deque>
#include <string>
#include <vector>

class QWidget;

namespace korvin::ui {

// Answers of a message box, numbered as the classic dialog results.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

enum class BoxKind {
    Error,     // OK, stop icon
    Confirm,   // OK and Cancel, exclamation icon
    Question,  // Yes, No and Cancel, exclamation icon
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

// A port that records everything and answers boxes from a queue (kIdCancel
// when it runs dry).  Log entries: "beep", "flash-requested", "box",
// "flash".
class RecordingUiPort : public UiPort {
public:
    struct Box {
        QWidget* parent;
        QString title;
        QString text;
        BoxKind kind;
    };

    void Beep() override { log.push_back("beep"); }
    int ShowBox(QWidget* parent, const QString& title, const QString& text, BoxKind kind) override {
        log.push_back("box");
        boxes.push_back({parent, title, text, kind});
        if (answers.empty()) return kIdCancel;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void FlashCaption(QWidget* window) override {
        log.push_back("flash");
        flashed.push_back(window);
    }
    bool IsForeground(QWidget* window) override { return window && window == foreground; }
    void FlashRequested() override { log.push_back("flash-requested"); }

    int BeepCount() const {
        int n = 0;
        for (const auto& e : log) n += e == "beep";
        return n;
    }
    void Clear() {
        log.clear();
        boxes.clear();
        flashed.clear();
    }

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
