// Geometry of the function dial and the seven-segment display: pure tables
// and functions, no drawing.
#pragma once

#include <QPoint>
#include <array>

#include "app/ui/ui_types.h"

namespace korvin::ui {

inline constexpr int kDialPositions = 10;
inline constexpr QPoint kDialCentre{118, 297};
extern const std::array<QPoint, kDialPositions> kDialPoints;
// Selection outline of each position: a closed polyline of five points.
extern const std::array<std::array<QPoint, 5>, kDialPositions> kDialOutlines;

struct DialLabel {
    int x;
    int y;
    const char* text;
};
extern const std::array<DialLabel, 16> kDialLabels;

// The position whose wedge holds (x, y), or -1 when none does: outside the
// dial, on the centre, on a ray or on the horizontal line through the centre.
int DialPositionAt(int x, int y);

inline constexpr int NextPosition(int n) {
    return n + 1 >= kDialPositions ? 0 : n + 1;
}
inline constexpr int PrevPosition(int n) {
    return n - 1 < 0 ? kDialPositions - 1 : n - 1;
}

// Fixed rectangles of the instrument face and the dial.
inline constexpr Rect kUnitCodeRect{76, 54, 164, 92};
inline constexpr Rect kDigitsRect{16, 100, 217, 180};
inline constexpr Rect kLowBatteryRect{18, 64, 76, 84};
inline constexpr Rect kLinkIconRect{164, 60, 218, 84};
inline constexpr Rect kDialSquare{18, 197, 218, 397};
inline constexpr Rect kDialFrame{15, 194, 221, 400};

// Seven-segment display: five places, place 0 the rightmost.
inline constexpr int kDigitPlaces = 5;
inline constexpr int kSegments = 7;
inline constexpr int kPlacePitch = 40;
extern const std::array<std::array<QPoint, 6>, kSegments> kSegmentPolygons;

// Glyphs beyond the ten digits.
inline constexpr int kGlyphBlank = 10;
inline constexpr int kGlyphDash = 11;
inline constexpr int kGlyphFrame = 12;
// Lit segments of a glyph, bit s = segment s.
unsigned GlyphSegments(int glyph);

// The glyphs of the five places (index = place) for a display integer with
// decimals, and for negative display integers the raw code (-1 or -3:
// dashes, -2: frames, other: blank).
std::array<int, kDigitPlaces> LcdGlyphs(int displayInt, int decimals, float raw);

// Bounding rectangle of the decimal point for d decimals (1..4).
constexpr Rect DecimalPointRect(int d) {
    return Rect{210 - 40 * d, 166, 221 - 40 * d, 177};
}

// The eleven points of the lightning bolt over the link icon.
extern const std::array<QPoint, 11> kBoltPoints;

}  // namespace korvin::ui
