// USB Mode's state and rules without its controls: measure mode, which
// block is current as the blocks come and go, what each command is allowed
// in each state of the link, and the intervals a browsed block brings with
// it.  The window applies what these say to its controls; the rules are
// tested on their own, row by row.
#pragma once

#include <cstdint>

#include "app/link/link_state.h"

namespace korvin::ui {

// What the rules look at: the link's state as the window shows it, the
// store's blocks, and the current block.
struct UsbModeFacts {
    RealState state = RealState::Ready;
    int blocks = 0;               // blocks in the store
    bool lastBlockLive = false;   // the last block is a run's (its notice may be on the way)
    int current = -1;             // the current block's index; -1 for none
    std::uint64_t currentId = 0;  // its id (RealBlock::id); 0 for none
    std::uint64_t newestId = 0;   // the id of the last block; 0 without blocks
};

// What the window's controls are to be.
struct UsbModeControls {
    bool startLatched = false;
    bool startEnabled = false;
    bool measureLatched = false;
    bool measureEnabled = false;
    bool mainEnabled = false;    // the close button, restore and print share it
    bool blockCommands = false;  // save, clear block and clear records
    bool graphEnabled = false;
    bool editsEnabled = false;
    bool limitsShown = false;  // the trigger and limits panel and its edits
    bool measIntervalEnabled = false;
    bool showBlockFigures = false;  // the boxes and the face show the current block's
    friend bool operator==(const UsbModeControls&, const UsbModeControls&) = default;
};

// The measurement and display-refresh interval indexes.
struct IntervalIndexes {
    int meas = 0;
    int display = 0;
    friend bool operator==(const IntervalIndexes&, const IntervalIndexes&) = default;
};

// The display-refresh index raised, when needed, to the first display
// interval that is not shorter than the measurement interval (from the
// current one upwards); unchanged when there is none.
int CoupledDisplayIndex(int measIndex, int displayIndex);

// The index of a measurement interval (milliseconds) in the table of
// measurement intervals; -1 when the table does not have it.
int MeasIntervalIndex(int ms);

// The intervals a browsed block brings: its own measurement and display
// intervals (milliseconds) where the tables have them, else those of now,
// then coupled.
IntervalIndexes AdoptedIntervals(int blockMeasMs, int blockDisplayMs, IntervalIndexes now);

class UsbModeRules {
public:
    // Measure mode: set while the window is set up for, or watching, an
    // acquisition; cleared while a stored block is browsed.
    bool MeasureMode() const { return measureMode_; }
    void SetMeasureMode(bool on) { measureMode_ = on; }

    // Brings measure mode in line with the facts (no block: set up for a
    // run; a run: watching it, not set up) and, when the store holds
    // another number of blocks than the tabs show, makes the newest block
    // current.  Returns the current block's index.
    int Follow(const UsbModeFacts& facts, int tabsShown);
    // The id of the block at an index Follow returned for these facts; 0
    // for none.
    static std::uint64_t IdOf(const UsbModeFacts& facts, int followed);
    // MEASURE pressed: measure mode toggles, except that without blocks it
    // stays set and during a run it stays clear.  Returns whether it
    // changed.
    bool PressMeasure(RealState state, int blocks);
    // A block tab clicked on an existing block: it is browsed.
    void Browse() { measureMode_ = false; }
    // The current block after a block was deleted, with blocks left.
    static int AfterDelete(int current, int blocks);

    UsbModeControls Controls(const UsbModeFacts& facts) const;
    // The trigger and limits panel is shown while no block is current, in
    // measure mode and during a run.
    bool LimitsShown(const UsbModeFacts& facts) const;

private:
    bool measureMode_ = false;
};

// Process-wide, like the current block, so that measure mode survives from
// one opening of the window to the next; off at program start.
// User-interface thread only.
UsbModeRules& SharedUsbModeRules();

}  // namespace korvin::ui
