// Acquisition settings, the current setting and the start-up reset of all
// measurement data.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/data/meas_value.h"

// What the operator sets up for an acquisition; edited by the USB Mode window
// (and the analog-output scale by the main window), read by the worker at the
// start of and during a run. Written only while no run is going, read without
// the store lock.
struct AcqSettings {
    CMeasValue triggerLevel;
    CMeasValue upperLimit;
    CMeasValue lowerLimit;
    CMeasValue analogScale;                 // analog-output full scale
    std::int32_t timeLimit = 300;           // seconds, 0 = none
    std::int32_t displayHold = 0;           // milliseconds
    std::int32_t measIntervalIndex = 1;     // into kMeasIntervalsMs
    std::int32_t displayIntervalIndex = 1;  // into kDisplayIntervalsMs
};

extern AcqSettings acqSettings;

// Setting index 0..9 for the next acquisition; changed only by the main
// window's dial (followed by ResetAcqDefaults), read by the worker.
extern std::atomic<int> currentSetting;

// Current block of the USB Mode and graph windows by its id
// (RealBlock::id), which deleting or adding blocks leaves as it is; 0 when
// none. User-interface thread only.
extern std::uint64_t currentRealBlockId;
// Current block of the Standard Memory window; -1 when none.
extern int currentStdBlock;

// The index the current real-time block has now (its tab, "Block No." less
// one); -1 when there is none or it is no longer in the store.
int CurrentRealBlockIndex();
// Makes the block at that index current: none when there is no block there.
void SetCurrentRealBlockAt(int index);

// Trigger, upper limit, lower limit and analog-output scale to their defaults
// for the current setting; nothing else changes.
void ResetAcqDefaults();

// The start-up reset, after the settings are loaded: time limit = defLimit
// (the DEF_LIMIT setting), both interval indexes 1, both memory images zero
// and saved, current setting 0 with its defaults, no current blocks, and an
// empty real-time store.
void InitDataStores(int defLimit);
