// One soak run: the real program (korvin::RunKorvin: the main window, the
// measurement windows, the worker thread, KORVINUSB on the simulator) driven
// by an operator that acts from a zero-delay timer, so that it goes on
// inside every window's modal run.  After every step it waits until the
// notices are handled and checks the invariants (tests/soak/soak_checks.h
// and the windows' own: every window answers, the worker's cycle keeps
// running, the shown states and counts agree with the link, slots are given
// back, no notice reaches a closed window).  The first failure ends the run.
//
// Runs may follow one another in one process: each starts the program
// afresh on a reset simulator and an empty profile.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/soak/soak_actions.h"

namespace korvin::soak {

struct SoakPlan {
    // Random steps from this seed until both goals are reached, or the
    // steps of `steps` (replayed as they are).
    std::optional<std::uint32_t> seed;
    int operatorActions = 10000;
    int unplugs = 1000;
    std::vector<Action> steps;
    // The temporary folder for the files saved and restored.
    QString folder;
};

struct SoakOutcome {
    bool failed = false;
    std::string failure;        // what went wrong
    std::size_t failedAt = 0;   // index of the step after which it was found
    std::vector<Action> steps;  // the steps taken, the failing one last
    int operatorActions = 0;
    int unplugs = 0;
    int faults = 0;
    std::int64_t samples = 0;          // records checked in live blocks
    std::int64_t longestAnswerMs = 0;  // the longest time the UI thread did not answer
    int programExit = -1;
};

SoakOutcome RunSoak(const SoakPlan& plan);

}  // namespace korvin::soak
