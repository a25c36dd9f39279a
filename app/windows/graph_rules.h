// The arithmetic of the real-time graph: X ranges and spans, the scroll
// bars' ranges and steps, the Y scale (Auto included), the Y window, the
// tick steps and the spacing of the Max., Ave. and Min. labels.  All of it
// is plain functions of numbers, so the graph window and its paint share one
// version and the tests can check it as tables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/windows/graph_ladder.h"

namespace korvin::ui {

// The X ranges of the graph window's X-range box, by graph X range index.
inline constexpr int kGraphXRangeCount = 5;
inline constexpr int kXRangeAll = 0;
inline constexpr int kXRangeLimit = 1;
inline constexpr std::array<const char*, kGraphXRangeCount> kGraphXRanges = {
    "All", "Limit", "10 sec.", "100 sec.", "300 sec."};
// Seconds of the fixed ranges (All and Limit have none of their own).
inline constexpr std::array<int, kGraphXRangeCount> kGraphXRangeSeconds = {0, 0, 10, 100, 300};

// The X grid's steps in seconds, largest first: 1, 2 and 5 times the powers
// of ten, so that a block of any length finds a step that gives it a
// readable grid (the classic table is 1000 .. 1, the tail of this one).
inline constexpr int kXTickStepCount = 48;
constexpr std::array<std::int64_t, kXTickStepCount> MakeXTickSteps() {
    std::array<std::int64_t, kXTickStepCount> steps{};
    std::int64_t power = 1;
    for (int i = kXTickStepCount - 1; i >= 0; i -= 3) {
        steps[static_cast<std::size_t>(i)] = power;
        steps[static_cast<std::size_t>(i - 1)] = 2 * power;
        steps[static_cast<std::size_t>(i - 2)] = 5 * power;
        power *= 10;
    }
    return steps;
}
inline constexpr std::array<std::int64_t, kXTickStepCount> kXTickStepsSec = MakeXTickSteps();
inline constexpr std::array<int, 16> kYTickSteps = {
    100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};

// A scroll bar as the graph keeps it: the classic range minimum .. maximum
// with a page, so the last position is maximum - page + 1.
struct GraphBar {
    bool enabled = false;
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
    int LastPosition() const { return maximum - page + 1 > minimum ? maximum - page + 1 : minimum; }
};

// GRAPH_SCRL_UNIT, at least 1.
int GraphScrollUnit();
// GRAPH_Y_SCALE_MIN (the X axis' minimum tick count) and
// GRAPH_X_SCALE_MIN (the Y axis'), as stored.
int GraphXTickMinimum();
int GraphYTickMinimum();

// Seconds of an X range: the time limit for Limit, the range's own for the
// fixed ones, 0 for All and for an index outside the table.
int XRangeSeconds(int xRange, int timeLimit);

// The horizontal extent of the graph: how many records the X axis spans and
// what the horizontal bar shows.
struct XExtent {
    int span = 0;        // records across the X axis, at least 1 when n >= 1
    int position = 0;    // first record at the left of the X axis, clamped
    bool whole = false;  // the whole block is shown (All, or a range that cannot page)
    GraphBar bar;
};
// xPos is the block's graph X position; n its published count; mi its
// measurement interval.  A range whose span is shorter than one record
// (Limit without a time limit, a limit shorter than one interval) and a
// measurement interval of 0 show the whole block, as All does.
XExtent ComputeXExtent(int xRange, int xPos, int n, int mi, int timeLimit);

// Y zoom divisor Z of a Y scale index on a ladder; Auto (index 0, or an
// index outside the ladder) searches the ladder for the most magnified step
// whose full scale holds maxRaw in the setting.
int LadderZ(const GraphScaleLadder& ladder, int yScale);
int AutoZ(const GraphScaleLadder& ladder, float maxRaw, int setting);

// The vertical extent: Z, the clamped Y position, the bar and the raw
// window [low, high].
struct YExtent {
    int z = 0;
    bool autoScale = false;
    int position = 0;
    double low = 0.0;
    double high = 0.0;
    GraphBar bar;
};
YExtent ComputeYExtent(const GraphScaleLadder& ladder, int yScale, int yPos, float maxRaw,
                       int setting, int scrollUnit);

// The Y position after the operator changes the Y scale from oldScale to
// newScale: the bottom of the Y window stays at the same raw value; from or
// to Auto it starts at the bottom.
int YPositionAfterScaleChange(const GraphScaleLadder& ladder, int oldScale, int newScale, int yPos);

// The Y-scale box's texts for a setting: item 0 is autoText's place (left
// empty here), item i the full scale in display units that ladder entry i
// gives.
std::array<std::int64_t, kGraphLadderEntries> YScaleFullScales(const GraphScaleLadder& ladder,
                                                               int setting);

// Pixel offset above the X axis of a raw value inside the Y window; 0 when
// it lies outside (an offset of 0 is not drawn).
int ValueOffset(double v, double low, double high, int h);

// The first tick step of steps whose count over extent reaches minimum, or
// 1 when none does.
std::int64_t XTickStep(std::int64_t visibleSeconds, int minimum);
int YTickStep(std::int64_t range, int minimum);

// One tick of the X axis: its x and its label in seconds.
struct XTick {
    int x = 0;
    std::int64_t seconds = 0;
};
// The width in pixels of the label of a tick at so many seconds.
using XTickLabelWidth = std::function<int(std::int64_t seconds)>;
// Room left between two neighbouring X tick labels.
inline constexpr int kXTickLabelGap = 4;
// The X ticks of the records xPos .. xPos + span: record i stands at
// (i + 1) x mi milliseconds; a tick where that is a whole multiple of step
// seconds, at x0 + (i - xPos + 1) x (x1 - x0) / span, never right of x1.
// The step is XTickStep's; when the labels (centred on their ticks, as
// wide as labelWidth says, kXTickLabelGap apart) would run into each other
// at it, or the ticks would stand closer than a pixel, the next larger step
// is taken, and so on.  Found from the multiples of the step, not by
// visiting every record.
std::vector<XTick> ComputeXTicks(int xPos, int span, int mi, int x0, int x1, int minimum,
                                 const XTickLabelWidth& labelWidth = {});

// The Y ticks of the window [low, high] in a setting: the display figures
// of both ends in the resolution of the top one, and the multiples of the
// step between them.
struct YTicks {
    std::int64_t loInt = 0;
    std::int64_t hiInt = 0;
    std::int64_t range = 0;
    int decimals = 0;  // of every tick figure (the top end's)
    std::int64_t step = 1;
    std::vector<std::int64_t> values;
};
YTicks ComputeYTicks(double low, double high, int setting, int minimum);
// Pixel offset above the X axis of tick value v.
int YTickOffset(const YTicks& t, std::int64_t v, int h);
// The label of a tick figure (its display integer at the ticks' decimals).
std::string YTickLabel(std::int64_t v, int decimals, int setting);

// Label offsets of Max. (m), Ave. (a) and Min. (n); 0 means not shown.
struct LabelOffsets {
    int m = 0;
    int a = 0;
    int n = 0;
    friend bool operator==(const LabelOffsets&, const LabelOffsets&) = default;
};
// Rule 1: Max. and Min. at least 12 pixels from Ave.
LabelOffsets SpaceLabelsFromAverage(LabelOffsets o);
// Rule 2, after the Y tick label at offset t.
LabelOffsets SpaceLabelsFromTick(LabelOffsets o, int t);

}  // namespace korvin::ui
