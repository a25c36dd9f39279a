/*
 * Decides what the window may do from a snapshot of facts passed in by the caller; the only state
 * kept between calls is measureMode_. Follow brings that flag in line with the facts, so it has to
 * run before Controls, which only reads it.
 */
#include "app/windows/usb_mode_rules.h"

#include <algorithm>
#include <array>

#include "app/link/intervals.h"

namespace korvin::ui {
namespace {

// Index of value in table; -1 when absent.
template <std::size_t N>
int IndexOf(const std::array<int, N>& table, int value) {
    const auto it = std::find(table.begin(), table.end(), value);
    return it == table.end() ? -1 : static_cast<int>(it - table.begin());
}

}  // namespace

int CoupledDisplayIndex(int measIndex, int displayIndex) {
    const int n = static_cast<int>(kDisplayIntervalsMs.size());
    // An index past the table is returned as it is, while a negative one starts the search at 0.
    if (displayIndex >= n) return displayIndex;
    measIndex = std::clamp(measIndex, 0, static_cast<int>(kMeasIntervalsMs.size()) - 1);
    const int meas = kMeasIntervalsMs[static_cast<std::size_t>(measIndex)];
    for (int j = std::max(0, displayIndex); j < n; ++j) {
        if (kDisplayIntervalsMs[static_cast<std::size_t>(j)] >= meas) return j;
    }
    return displayIndex;
}

int MeasIntervalIndex(int ms) {
    return IndexOf(kMeasIntervalsMs, ms);
}

IntervalIndexes AdoptedIntervals(int blockMeasMs, int blockDisplayMs, IntervalIndexes now) {
    const int meas = IndexOf(kMeasIntervalsMs, blockMeasMs);
    const int display = IndexOf(kDisplayIntervalsMs, blockDisplayMs);
    IntervalIndexes adopted{meas >= 0 ? meas : now.meas, display >= 0 ? display : now.display};
    // Coupled last, because one interval may come from the block and the other from now, a pair
    // that need not fit together.
    adopted.display = CoupledDisplayIndex(adopted.meas, adopted.display);
    return adopted;
}

int UsbModeRules::Follow(const UsbModeFacts& facts, int tabsShown) {
    if (facts.blocks == 0) measureMode_ = true;
    // Tested after the empty store, so a run with no block yet still leaves measure mode off.
    if (facts.state == RealState::Running) measureMode_ = false;
    // With 3 tabs shown and 4 blocks this gives 3, the newest; with none left it gives -1.
    return tabsShown != facts.blocks ? facts.blocks - 1 : facts.current;
}

std::uint64_t UsbModeRules::IdOf(const UsbModeFacts& facts, int followed) {
    if (followed < 0) return 0;
    if (followed == facts.current) return facts.currentId;
    // Follow returns either the current or the last index, and the facts carry ids for just those
    // two.
    return followed == facts.blocks - 1 ? facts.newestId : 0;
}

bool UsbModeRules::PressMeasure(RealState state, int blocks) {
    const bool next = state != RealState::Running && (blocks == 0 || !measureMode_);
    const bool changed = next != measureMode_;
    measureMode_ = next;
    return changed;
}

int UsbModeRules::AfterDelete(int current, int blocks) {
    if (blocks == 0) return -1;
    // The following block slides into the deleted one's index; deleting the last of 3 gives min(2,
    // 1) = 1.
    return std::min(current, blocks - 1);
}

bool UsbModeRules::LimitsShown(const UsbModeFacts& facts) const {
    return facts.current < 0 || measureMode_ || facts.state == RealState::Running;
}

UsbModeControls UsbModeRules::Controls(const UsbModeFacts& facts) const {
    const bool running = facts.state == RealState::Running;
    const bool offline = facts.state == RealState::Offline;
    // The block a run records into is busy also while the window still
    // shows the link ready (its notice on the way): a save of it now would
    // miss the records still to come.
    const bool busy =
        (running || (facts.blocks > 0 && facts.lastBlockLive)) && facts.current >= facts.blocks - 1;
    UsbModeControls c;
    c.startLatched = running;
    // Start stays enabled during a run although Follow has then cleared measure mode.
    c.startEnabled = (measureMode_ || running) && !offline;
    c.measureLatched = measureMode_;
    c.measureEnabled = !running && !offline;
    c.mainEnabled = !running;
    // Older blocks keep their commands during a run: with 3 blocks, current 1 is below 2 and so
    // not busy.
    c.blockCommands = facts.current >= 0 && !busy;
    c.graphEnabled = facts.blocks > 0;
    c.editsEnabled = !running;
    c.limitsShown = LimitsShown(facts);
    c.measIntervalEnabled = measureMode_;
    c.showBlockFigures = facts.current >= 0 && !measureMode_;
    return c;
}

UsbModeRules& SharedUsbModeRules() {
    static UsbModeRules rules;
    return rules;
}

}  // namespace korvin::ui
