// The program and its display: a start without a usable display ends in
// one line saying how to run KORVIN, and a display connection lost during
// the run ends it like a normal shutdown as far as it can.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>

namespace korvin {

// The widget application object. When no display can be opened, says in
// one line on standard error that KORVIN needs one and how to run it
// without (xvfb-run, or the offscreen platform to try it), and ends the
// process with status 1; Qt's own words about it are not shown. Other
// messages Qt gives meanwhile are passed on once the object exists.
std::unique_ptr<QApplication> OpenDisplayApplication(int& argc, char** argv);

// While armed, a process exit from inside the run (the windowing system
// ends the process when the display connection breaks) first runs the
// shutdown given, then says in one line on standard error that the display
// was lost; the exit status stays the one the exit gave (not 0). Qt's own
// line about the broken connection is not shown. Arm it once everything the
// shutdown uses exists.
class CutShortRunGuard {
public:
    explicit CutShortRunGuard(std::function<void()> shutdown);
    ~CutShortRunGuard();
    CutShortRunGuard(const CutShortRunGuard&) = delete;
    CutShortRunGuard& operator=(const CutShortRunGuard&) = delete;
};

}  // namespace korvin
