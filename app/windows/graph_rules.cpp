#include "app/windows/graph_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "app/data/meas_value.h"
#include "app/shell/settings.h"

namespace korvin::ui {
namespace {

// A profile may hold any scroll unit; beyond this the bar's range (unit x Z)
// would no longer fit the bar's integers.
constexpr int kMaxScrollUnit = 10000;

// An invalid setting falls back to row 0, so the table is never indexed out of range.
const MeasSetting& SettingRow(int setting) {
    return kMeasSettings[IsValidSetting(setting) ? setting : 0];
}

int ClampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

std::int64_t Pow10(int e) {
    std::int64_t r = 1;
    for (int i = 0; i < e; ++i) r *= 10;
    return r;
}

// Half a unit of the setting's last base decimal, as the conversion adds it.
double HalfUnit(int baseDecimals) {
    switch (baseDecimals) {
        case 1:
            return 0.05;
        case 2:
            return 0.005;
        case 3:
            return 0.0005;
        case 4:
            return 0.00005;
        default:
            return 0.5;
    }
}

// The display figure of a raw value: the conversion's display integer and
// decimals; beyond five digits the whole-unit figure the conversion would
// have cut to, without the five-digit limit, so that a Y window reaching
// above the display range still has a top to count ticks from.
struct Figure {
    std::int64_t value = 0;
    int decimals = 0;
};
Figure FigureOf(double raw, int setting) {
    const CMeasValue v(static_cast<float>(raw), setting);
    if (!v.IsOverRange()) return {v.DisplayInt(), v.Decimals()};
    const MeasSetting& s = SettingRow(setting);
    const double whole = std::trunc(raw * static_cast<double>(s.factor) + HalfUnit(s.baseDecimals));
    // The cap keeps the cast defined, since a double too large for the integer type must not be
    // converted.
    const double capped = std::min(whole, 1e15);
    return {static_cast<std::int64_t>(capped), 0};
}

}  // namespace

int GraphScrollUnit() {
    const int s = AppNumber(NumberId::W_R_GRAPH_GRAPH_SCRL_UNIT);
    return std::clamp(s, 1, kMaxScrollUnit);
}

int GraphXTickMinimum() {
    return AppNumber(NumberId::W_R_GRAPH_GRAPH_Y_SCALE_MIN);
}

int GraphYTickMinimum() {
    return AppNumber(NumberId::W_R_GRAPH_GRAPH_X_SCALE_MIN);
}

int XRangeSeconds(int xRange, int timeLimit) {
    // Limit has to be caught before the table lookup, where its entry is 0.
    if (xRange == kXRangeLimit) return timeLimit;
    if (xRange <= kXRangeAll || xRange >= kGraphXRangeCount) return 0;
    return kGraphXRangeSeconds[static_cast<std::size_t>(xRange)];
}

XExtent ComputeXExtent(int xRange, int xPos, int n, int mi, int timeLimit) {
    XExtent e;
    if (n < 1) return e;
    const int secs = XRangeSeconds(xRange, timeLimit);
    // 10 seconds at 200 ms per record span 10 x 1000 / 200 = 50 records. The tests on mi and secs
    // come first, so the division never sees an interval of 0.
    const std::int64_t span =
        (xRange == kXRangeAll || mi <= 0 || secs <= 0) ? 0 : std::int64_t{secs} * 1000 / mi;
    if (span < 1) {
        // All, and every range that would span less than one record.
        e.span = n;
        e.whole = true;
        return e;
    }
    e.span = ClampToInt(span);
    // Whole seconds needed to reach the last record. At 200 ms and a 10 second range, 50 records
    // need 49 x 200 / 1000 + 1 = 10 and get no bar; 51 need 11, so the bar runs 0 to 50 with page
    // 50 and the position may be 0 or 1. Without a bar the position stays 0.
    const std::int64_t needed = std::int64_t{n - 1} * mi / 1000 + 1;
    if (needed > secs) {
        e.bar.enabled = true;
        e.bar.minimum = 0;
        e.bar.maximum = n - 1;
        e.bar.page = e.span;
        e.position = std::clamp(xPos, 0, std::max(0, e.bar.LastPosition()));
        e.bar.position = e.position;
    }
    return e;
}

int LadderZ(const GraphScaleLadder& ladder, int yScale) {
    if (yScale < 1 || yScale >= kGraphLadderEntries) return 0;
    return static_cast<int>(ladder[static_cast<std::size_t>(yScale)]);
}

// Ladder entries rise, so full scales shrink; the first one below the peak ends the search and the
// entry before it wins. With entries 60 and 120 and a peak of 1/100 of the top, 1/60 holds it and
// 1/120 does not, so Z is 60. Entry 1 is the least magnified result, and a peak of 0 gives the
// last entry.
int AutoZ(const GraphScaleLadder& ladder, float maxRaw, int setting) {
    const MeasSetting& s = SettingRow(setting);
    const float maxShown = maxRaw * s.factor;
    const float top = s.displayMax * s.factor;
    for (std::size_t i = 2; i < ladder.size(); ++i) {
        const float full = top / ladder[i];
        if (full < maxShown) return static_cast<int>(ladder[i - 1]);
    }
    return static_cast<int>(ladder[ladder.size() - 1]);
}

YExtent ComputeYExtent(const GraphScaleLadder& ladder, int yScale, int yPos, float maxRaw,
                       int setting, int scrollUnit) {
    YExtent y;
    const int s = std::clamp(scrollUnit, 1, kMaxScrollUnit);
    y.z = LadderZ(ladder, yScale);
    y.autoScale = y.z == 0;
    if (y.autoScale) y.z = AutoZ(ladder, maxRaw, setting);
    // A ladder entry below 1 truncates to 0: it shows the whole range, as 1
    // does, rather than dividing by it.
    if (y.z < 1) y.z = 1;
    // The display range is cut into s x Z positions, of which the window shows s. With unit 10 and
    // Z 50 there are 500, so the window is 1/50 of the range and the last position is 490.
    const std::int64_t sz = std::int64_t{s} * y.z;
    if (y.autoScale || y.z <= 1) {
        y.position = 0;
    } else {
        y.bar.enabled = true;
        y.bar.minimum = 0;
        y.bar.maximum = ClampToInt(sz - 1);
        y.bar.page = s;
        y.position = std::clamp(yPos, 0, y.bar.LastPosition());
        // The bar runs the other way from the position: with those numbers, position 0 at the
        // bottom of the scale is bar position 490, and position 490 is 0.
        y.bar.position = ClampToInt(sz - s - y.position);
    }
    const double dispMax = SettingRow(setting).displayMax;
    y.low = static_cast<double>(y.position) * dispMax / static_cast<double>(sz);
    y.high = static_cast<double>(y.position + s) * dispMax / static_cast<double>(sz);
    return y;
}

int YPositionAfterScaleChange(const GraphScaleLadder& ladder, int oldScale, int newScale,
                              int yPos) {
    const int oldZ = LadderZ(ladder, oldScale);
    // Leaving Auto returns here, before the division. Going to Auto gives 0 through the new Z of
    // 0. Otherwise the position grows with Z: 30 at Z 60 becomes 60 at Z 120.
    if (oldZ == 0) return 0;
    return ClampToInt(std::int64_t{LadderZ(ladder, newScale)} * yPos / oldZ);
}

std::array<std::int64_t, kGraphLadderEntries> YScaleFullScales(const GraphScaleLadder& ladder,
                                                               int setting) {
    const MeasSetting& s = SettingRow(setting);
    std::array<std::int64_t, kGraphLadderEntries> out{};
    for (std::size_t i = 1; i < ladder.size(); ++i) {
        if (ladder[i] <= 0.0f) continue;
        const float full = s.factor / ladder[i] * s.displayMax + 0.5f;
        out[i] = static_cast<std::int64_t>(std::min(full, 1e15f));
    }
    return out;
}

int ValueOffset(double v, double low, double high, int h) {
    // Written as a negated comparison so that a NaN bound also ends here, along with an empty
    // window.
    if (!(high > low) || v < low || v > high) return 0;
    return static_cast<int>(std::trunc((v - low) * h / (high - low)));
}

std::int64_t XTickStep(std::int64_t visibleSeconds, int minimum) {
    for (std::int64_t step : kXTickStepsSec) {
        if (visibleSeconds / step >= minimum) return step;
    }
    return 1;
}

int YTickStep(std::int64_t range, int minimum) {
    for (int step : kYTickSteps) {
        if (range / step >= minimum) return step;
    }
    return 1;
}

namespace {

// The ticks at one step.  Empty, with false, when there would be more of
// them than pixels on the axis.
bool XTicksAtStep(int xPos, int span, int mi, int x0, int x1, std::int64_t step,
                  std::vector<XTick>& ticks) {
    ticks.clear();
    const std::int64_t stepMs = step * 1000;
    // Record i is at (i + 1) x mi ms: a tick when that is a multiple of
    // stepMs, so i + 1 runs through the multiples of q.
    const std::int64_t q = stepMs / std::gcd(stepMs, std::int64_t{mi});
    const std::int64_t firstK = std::max<std::int64_t>((std::int64_t{xPos} + 1 + q - 1) / q, 1);
    const std::int64_t lastK = (std::int64_t{xPos} + span + 1) / q;
    const std::int64_t w = x1 - x0;
    if (lastK - firstK + 1 > std::max<std::int64_t>(w, 1)) return false;
    for (std::int64_t k = firstK; k <= lastK; ++k) {
        const std::int64_t i = k * q - 1;
        const std::int64_t x = x0 + (i - xPos + 1) * w / span;
        if (x > x1) break;
        ticks.push_back({static_cast<int>(x), k * q * mi / 1000});
    }
    return true;
}

bool XLabelsApart(const std::vector<XTick>& ticks, const XTickLabelWidth& labelWidth) {
    if (!labelWidth || ticks.size() < 2) return true;
    // Widths doubled, so that half of an odd width is not lost.
    std::int64_t before = labelWidth(ticks.front().seconds);
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        const std::int64_t width = labelWidth(ticks[k].seconds);
        const std::int64_t apart = 2 * (std::int64_t{ticks[k].x} - ticks[k - 1].x);
        if (apart < before + width + 2 * kXTickLabelGap) return false;
        before = width;
    }
    return true;
}

}  // namespace

std::vector<XTick> ComputeXTicks(int xPos, int span, int mi, int x0, int x1, int minimum,
                                 const XTickLabelWidth& labelWidth) {
    std::vector<XTick> ticks;
    if (span < 1 || mi <= 0) return ticks;
    const std::int64_t visible = std::int64_t{span} * mi / 1000;
    const std::int64_t first = XTickStep(visible, minimum);
    // From the step the tick minimum asks for up to the larger ones, until
    // the labels stand apart.  The largest step is longer than any block
    // (2^31 records of 2^31 ms): it leaves at most one tick.
    auto it = std::find(kXTickStepsSec.rbegin(), kXTickStepsSec.rend(), first);
    for (; it != kXTickStepsSec.rend(); ++it) {
        if (XTicksAtStep(xPos, span, mi, x0, x1, *it, ticks) && XLabelsApart(ticks, labelWidth)) {
            return ticks;
        }
    }
    ticks.clear();
    return ticks;
}

YTicks ComputeYTicks(double low, double high, int setting, int minimum) {
    YTicks t;
    const Figure hi = FigureOf(high, setting);
    Figure lo = FigureOf(low, setting);
    // Both ends in the top end's resolution: across a resolution boundary
    // the bottom has more decimals than the top.
    if (lo.decimals > hi.decimals) {
        // For example 12.345 held as 12345 with 3 decimals becomes 123 when the top has 1.
        lo.value /= Pow10(lo.decimals - hi.decimals);
    } else if (lo.decimals < hi.decimals) {
        lo.value *= Pow10(hi.decimals - lo.decimals);
    }
    t.loInt = lo.value;
    t.hiInt = hi.value;
    t.decimals = hi.decimals;
    t.range = t.hiInt - t.loInt;
    t.step = YTickStep(t.range, minimum);
    if (t.range < 0) return t;
    const std::int64_t first = t.loInt / t.step;
    const std::int64_t last = t.hiInt / t.step;
    for (std::int64_t k = first; k <= last; ++k) {
        const std::int64_t v = k * t.step;
        // The division rounded down, so the first multiple may lie below the window: from 130 with
        // step 50 it is 100, which is dropped.
        if (v >= t.loInt) t.values.push_back(v);
    }
    return t;
}

int YTickOffset(const YTicks& t, std::int64_t v, int h) {
    // A window whose ends share one display figure has no height to divide by.
    if (t.range == 0) return 0;
    return ClampToInt(std::int64_t{h} * (v - t.loInt) / t.range);
}

std::string YTickLabel(std::int64_t v, int decimals, int setting) {
    if (v >= 0 && v <= 99999) {
        CMeasValue m;
        m.FromDisplay(static_cast<int>(v), decimals, setting);
        return m.Format();
    }
    // Above five digits (a window reaching over the display range): the
    // same form, whole units.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    return buf;
}

LabelOffsets SpaceLabelsFromAverage(LabelOffsets o) {
    if (o.a != 0) {
        // Ave. stays put and the others give way: with Ave. at 45, Max. at 50 moves to 57 and Min.
        // at 40 to 33.
        if (o.m != 0 && o.m - o.a < 12) o.m = o.a + 12;
        if (o.n != 0 && o.a - o.n < 12) o.n = o.a - 12;
    }
    return o;
}

LabelOffsets SpaceLabelsFromTick(LabelOffsets o, int t) {
    // The tick label stays fixed. Max. goes first because pushing it below the tick can push Ave.,
    // and that in turn Min.
    if (o.m != 0 && std::abs(o.m - t) < 12) {
        if (o.m > t) {
            o.m = t + 12;
        } else {
            o.m = t - 12;
            if (o.a != 0 && o.m - o.a < 12) {
                o.a = o.m - 12;
                if (o.n != 0 && o.a - o.n < 12) o.n = o.a - 12;
            }
        }
    }
    if (o.a != 0 && std::abs(o.a - t) < 12) {
        // Ave. moves above the tick only if more than 24 pixels, 12 on either side of it, are free
        // below Max. With the tick at 50 and Ave. at 55, Max. at 80 lets it go to 62, but Max. at
        // 70 sends it to 38.
        if (o.a > t && (o.m == 0 || o.m - t > 24)) {
            o.a = t + 12;
        } else {
            o.a = t - 12;
            if (o.n != 0 && o.a - o.n < 12) o.n = o.a - 12;
        }
    }
    if (o.n != 0 && std::abs(o.n - t) < 12) {
        // The same room test, now against Ave. where it has just been placed, so this step must
        // come last.
        if (o.n > t && (o.a == 0 || o.a - t > 24)) {
            o.n = t + 12;
        } else {
            o.n = t - 12;
        }
    }
    return o;
}

}  // namespace korvin::ui
