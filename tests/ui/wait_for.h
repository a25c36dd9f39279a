// The wait of the widget tests for what a window shows or the link reaches:
// the event loop runs until it is there.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace korvin::ui::test {

// Runs the event loop until done; the limit is a hang watchdog only.
inline bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

}  // namespace korvin::ui::test
