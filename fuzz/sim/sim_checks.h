// Checks shared by the simulator harnesses.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "sim/korvin_sim.h"

namespace sim_fuzz {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// Every field of the instrument's state within the range the instrument
// itself can show.
inline void CheckStateRanges(const korvin::sim::InstrumentState& st) {
    Check(st.setting >= 0 && st.setting <= 9, "setting out of 0..9");
    Check(st.interval >= 0 && st.interval <= 4, "interval out of 0..4");
    Check(st.selectedMemory == 1 || st.selectedMemory == 2, "selected memory not 1 or 2");
    Check(st.stdCount >= 0 && st.stdCount <= 255, "Standard memory beyond 255 blocks");
    Check(st.aveCount >= 0 && st.aveCount <= 255, "Average memory beyond 255 records");
}

// No handle of the port is left open.
inline void CheckNoHandlesLeft() {
    Check(korvin::sim::OpenHandleCount() == 0, "handles left open");
}

}  // namespace sim_fuzz
