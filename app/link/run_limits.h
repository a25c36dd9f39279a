// The trigger level, limits, time limit and display hold a run works with:
// copied from the acquisition settings when the run starts and kept by the
// run whatever the settings become meanwhile (the main window's dial resets
// them for the next run).  The worker publishes them as it starts a run; a
// window shows them while the run goes on.
#pragma once

#include <cstdint>

#include "app/data/meas_value.h"

struct RunLimits {
    std::uint64_t run = 0;  // the runs started so far; 0: none yet
    int setting = 0;
    CMeasValue trigger;
    CMeasValue upper;
    CMeasValue lower;
    std::int32_t timeLimit = 0;    // seconds, 0 = none
    std::int32_t displayHold = 0;  // milliseconds
};

// The worker, at the start of a run: limits.run is set to the next run's
// number.  Any thread may read the last run's limits at any time.
void PublishRunLimits(RunLimits limits);
RunLimits LastRunLimits();
