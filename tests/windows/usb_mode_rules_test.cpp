// USB Mode's rules on their own: measure mode as blocks come and go and runs
// begin, what each command is allowed in each state of the link, and the
// intervals a browsed block brings.
#include "app/windows/usb_mode_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "app/link/intervals.h"

namespace korvin::ui {
namespace {

using S = RealState;

std::string Name(S state) {
    static const char* const kNames[] = {"Ready",    "Starting", "Running",
                                         "Stopping", "TimeUp",   "Offline"};
    return kNames[static_cast<int>(state)];
}

TEST(UsbModeRules, ControlsInEachState) {
    // clang-format off
    struct Row {
        S state; int blocks; bool live; int current; bool measure;
        bool startLatched, startOn, measureOn, mainOn, blockCommands, graphOn, editsOn, limits;
    } rows[] = {
        // No block: set up for a run; nothing to save or graph.
        {S::Ready,    0, false, -1, true,  false, true,  true,  true,  false, false, true,  true},
        {S::Offline,  0, false, -1, true,  false, false, false, true,  false, false, true,  true},
        // Browsing an older block while idle: every block command, START asleep.
        {S::Ready,    3, false,  1, false, false, false, true,  true,  true,  true,  true,  false},
        // Set up for a run with blocks: START awake, the panel shown.
        {S::Ready,    3, false,  2, true,  false, true,  true,  true,  true,  true,  true,  true},
        // A run: START latched, the window cannot close, the run's block busy.
        {S::Running,  3, true,   2, false, true,  true,  false, false, false, true,  false, true},
        // ... an older block browsed during the run keeps its commands.
        {S::Running,  3, true,   1, false, true,  true,  false, false, true,  true,  false, true},
        // The run's block is busy while its notice is still on the way.
        {S::Ready,    3, true,   2, false, false, false, true,  true,  false, true,  true,  false},
        {S::Ready,    3, true,   1, false, false, false, true,  true,  true,  true,  true,  false},
        {S::Stopping, 3, true,   2, false, false, false, true,  true,  false, true,  true,  false},
        // The instrument away: neither START nor MEASURE.
        {S::Offline,  3, false,  2, true,  false, false, false, true,  true,  true,  true,  true},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(Name(r.state) + ", " + std::to_string(r.blocks) + " blocks, current " +
                     std::to_string(r.current) + (r.measure ? ", measure mode" : "") +
                     (r.live ? ", last block live" : ""));
        UsbModeRules rules;
        rules.SetMeasureMode(r.measure);
        const UsbModeControls c = rules.Controls({r.state, r.blocks, r.live, r.current});
        EXPECT_EQ(c.startLatched, r.startLatched);
        EXPECT_EQ(c.startEnabled, r.startOn);
        EXPECT_EQ(c.measureLatched, r.measure);
        EXPECT_EQ(c.measureEnabled, r.measureOn);
        EXPECT_EQ(c.mainEnabled, r.mainOn);
        EXPECT_EQ(c.blockCommands, r.blockCommands);
        EXPECT_EQ(c.graphEnabled, r.graphOn);
        EXPECT_EQ(c.editsEnabled, r.editsOn);
        EXPECT_EQ(c.limitsShown, r.limits);
        EXPECT_EQ(c.measIntervalEnabled, r.measure);
        EXPECT_EQ(c.showBlockFigures, r.current >= 0 && !r.measure);
    }
}

TEST(UsbModeRules, MeasureModeFollowsBlocksAndRuns) {
    // clang-format off
    struct Row {
        bool before; S state; int blocks; int tabs; int current;
        bool after; int currentAfter;
    } rows[] = {
        {false, S::Ready,   0, 0, -1, true,  -1},  // nothing to browse: set up
        {true,  S::Running, 1, 0, -1, false,  0},  // a run began: its block current
        {true,  S::Ready,   2, 2,  0, true,   0},  // nothing changed
        {false, S::Ready,   3, 2,  0, false,  2},  // a new block: the newest current
        {false, S::Ready,   2, 3,  2, false,  1},  // one fewer: the newest current
        {true,  S::Offline, 2, 2,  1, true,   1},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(Name(r.state) + ", " + std::to_string(r.blocks) + " blocks, " +
                     std::to_string(r.tabs) + " tabs");
        UsbModeRules rules;
        rules.SetMeasureMode(r.before);
        EXPECT_EQ(rules.Follow({r.state, r.blocks, false, r.current}, r.tabs), r.currentAfter);
        EXPECT_EQ(rules.MeasureMode(), r.after);
    }
}

TEST(UsbModeRules, MeasurePressAndDelete) {
    // clang-format off
    struct Row { bool before; S state; int blocks; bool after; bool changed; } rows[] = {
        {false, S::Ready,   2, true,  true},   // set up for a run
        {true,  S::Ready,   2, false, true},   // back to browsing
        {true,  S::Ready,   0, true,  false},  // nothing to browse
        {false, S::Running, 2, false, false},  // a run is watched, not set up
        {false, S::Offline, 2, true,  true},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(Name(r.state) + ", " + std::to_string(r.blocks) + " blocks, measure " +
                     (r.before ? "on" : "off"));
        UsbModeRules rules;
        rules.SetMeasureMode(r.before);
        EXPECT_EQ(rules.PressMeasure(r.state, r.blocks), r.changed);
        EXPECT_EQ(rules.MeasureMode(), r.after);
    }
    EXPECT_EQ(UsbModeRules::AfterDelete(0, 0), -1);
    EXPECT_EQ(UsbModeRules::AfterDelete(2, 2), 1);
    EXPECT_EQ(UsbModeRules::AfterDelete(0, 3), 0);
}

TEST(UsbModeRules, BrowsedBlockBringsItsIntervalsCoupled) {
    // Indexes: measurement 50, 100, 500, 1000, 5000 ms; display 0.05, 0.1,
    // 0.5, 1, 2, 5, 10, 30 s.
    // clang-format off
    struct Row { int measMs; int displayMs; IntervalIndexes now; IntervalIndexes want; } rows[] = {
        {100,  1000,  {0, 0}, {1, 3}},
        {50,   50,    {4, 7}, {0, 0}},
        {1000, 100,   {0, 0}, {3, 3}},  // a display faster than the block's measurement
        {5000, 30000, {0, 0}, {4, 7}},
        {70,   1000,  {2, 0}, {2, 3}},  // a measurement the table lacks keeps today's
        {100,  1234,  {0, 5}, {1, 5}},  // a display the table lacks keeps today's
        {5000, 1234,  {0, 1}, {4, 5}},  // ... and is still coupled
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.measMs) + " ms, " + std::to_string(r.displayMs) + " ms");
        EXPECT_EQ(AdoptedIntervals(r.measMs, r.displayMs, r.now), r.want);
    }
}

}  // namespace
}  // namespace korvin::ui
