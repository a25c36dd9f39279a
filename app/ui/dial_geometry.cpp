/*
 * Holds the coordinates of the dial and the seven-segment display, with the arithmetic that goes
 * with them. DialPositionAt finds the position under a point from the points that also bound the
 * outlines. For the display, LcdGlyphs turns a reading into one glyph per place and GlyphSegments
 * turns a glyph into segment bits, where bit s stands for polygon s of kSegmentPolygons.
 */
#include "app/ui/dial_geometry.h"

namespace korvin::ui {

// Clockwise from the upper left. Position n spans point n to point n + 1, and position 9 closes
// the ring back to point 0.
const std::array<QPoint, kDialPositions> kDialPoints = {{
    {82, 201},
    {154, 201},
    {214, 233},
    {214, 297},
    {214, 361},
    {154, 393},
    {82, 393},
    {22, 361},
    {22, 297},
    {22, 233},
}};

namespace {
constexpr QPoint C = kDialCentre;
}

// Outlines that go round a corner of the square need all five points; the others repeat C to fill
// the row, which only adds a line of no length.
const std::array<std::array<QPoint, 5>, kDialPositions> kDialOutlines = {{
    {{C, {82, 201}, {154, 201}, C, C}},
    {{C, {154, 201}, {214, 201}, {214, 233}, C}},
    {{C, {214, 233}, {214, 297}, C, C}},
    {{C, {214, 297}, {214, 361}, C, C}},
    {{C, {214, 361}, {214, 393}, {154, 393}, C}},
    {{C, {154, 393}, {82, 393}, C, C}},
    {{C, {82, 393}, {22, 393}, {22, 361}, C}},
    {{C, {22, 361}, {22, 297}, C, C}},
    {{C, {22, 297}, {22, 233}, C, C}},
    {{C, {22, 233}, {22, 201}, {82, 201}, C}},
}};

// The first two entries must stay first: DrawFunctionDial paints them black on white and the rest
// white on black.
const std::array<DialLabel, 16> kDialLabels = {{
    {34, 201, "Non Contact"},
    {102, 219, "rpm"},
    {50, 227, "m"},
    {150, 209, "Contact"},
    {154, 233, "rpm"},
    {186, 267, "m"},
    {182, 375, "MIN"},
    {192, 312, "yd"},
    {282, 315, ""},
    {163, 353, "ft"},
    {113, 359, "in"},
    {18, 357, "LENGTH"},
    {68, 337, "in"},
    {34, 309, "ft"},
    {26, 262, "yd"},
    {282, 269, ""},
}};

int DialPositionAt(int x, int y) {
    const int dx = x - C.x();
    const int dy = y - C.y();
    if (!(-96 < dx && dx < 96 && -96 < dy && dy < 96)) return -1;
    for (int n = 0; n < kDialPositions; ++n) {
        const QPoint a = kDialPoints[n] - C;
        const QPoint b = kDialPoints[(n + 1) % kDialPositions] - C;
        bool quadrant = false;
        switch (n) {
            case 0:
                quadrant = dy < 0;
                break;
            case 5:
                quadrant = dy > 0;
                break;
            case 1:
            case 2:
                quadrant = dx > 0 && dy < 0;
                break;
            case 3:
            case 4:
                quadrant = dx > 0 && dy > 0;
                break;
            case 6:
            case 7:
                quadrant = dx < 0 && dy > 0;
                break;
            default:  // 8, 9
                quadrant = dx < 0 && dy < 0;
                break;
        }
        if (!quadrant) continue;
        // Two cross products place the point clockwise of a and anticlockwise of b. With the
        // centre at (118, 297), the point (190, 280) has dx 72 and dy -17; for n = 2, -4608 <
        // -1632 and -1632 < 0, so the answer is 2. A point exactly on a dividing line fits neither
        // neighbour and gives -1.
        if (dx * a.y() < dy * a.x() && dy * b.x() < dx * b.y()) return n;
    }
    return -1;
}

const std::array<std::array<QPoint, 6>, kSegments> kSegmentPolygons = {{
    {{{193, 109}, {187, 103}, {193, 101}, {205, 101}, {211, 103}, {205, 109}}},
    {{{191, 139}, {185, 135}, {191, 131}, {203, 131}, {209, 135}, {203, 139}}},
    {{{189, 169}, {183, 167}, {189, 161}, {201, 161}, {207, 167}, {201, 169}}},
    {{{183, 110}, {185, 104}, {191, 110}, {189, 130}, {183, 134}, {181, 130}}},
    {{{180, 140}, {182, 136}, {188, 140}, {186, 160}, {180, 166}, {178, 160}}},
    {{{208, 110}, {214, 104}, {216, 110}, {214, 130}, {212, 134}, {206, 130}}},
    {{{205, 140}, {211, 136}, {213, 140}, {211, 160}, {209, 166}, {203, 160}}},
}};

unsigned GlyphSegments(int glyph) {
    // Segment order: top, middle, bottom, upper left, lower left, upper
    // right, lower right; the string lists segment 0 first.
    static constexpr const char* kPatterns[] = {
        "1011111", "0000011", "1110110", "1110011", "0101011", "1111001", "1111101",
        "1000011", "1111111", "1111011", "0000000", "0100000", "1011100",
    };
    if (glyph < 0 || glyph > kGlyphFrame) return 0;
    unsigned bits = 0;
    for (int s = 0; s < kSegments; ++s) {
        // Glyph 1, "0000011", sets bits 5 and 6 and gives 96.
        if (kPatterns[glyph][s] == '1') bits |= 1u << s;
    }
    return bits;
}

std::array<int, kDigitPlaces> LcdGlyphs(int displayInt, int decimals, float raw) {
    std::array<int, kDigitPlaces> glyphs{};
    if (displayInt >= 0) {
        int figure = displayInt;
        for (int p = 0; p < kDigitPlaces; ++p) {
            const int before = figure;
            const int c = figure % 10;
            figure /= 10;
            // Place 0 is the lowest digit. Leading zeros go blank only above the decimals: 5 with
            // one decimal gives 5, 0, then blanks, while the inner 0 of 105 stays because before
            // is 10.
            glyphs[p] = (p > 0 && c == 0 && before == 0 && p > decimals) ? kGlyphBlank : c;
        }
        return glyphs;
    }
    // With a negative displayInt there are no digits to split, and raw alone picks the one glyph
    // that fills the places.
    int g = kGlyphBlank;
    if (raw == -1.0f || raw == -3.0f) {
        g = kGlyphDash;
    } else if (raw == -2.0f) {
        g = kGlyphFrame;
    }
    glyphs.fill(g);
    return glyphs;
}

// The first corner is not repeated at the end, so the drawing has to close the shape.
const std::array<QPoint, 11> kBoltPoints = {{
    {178, 62},
    {184, 68},
    {182, 69},
    {186, 74},
    {184, 75},
    {188, 82},
    {179, 76},
    {181, 75},
    {174, 70},
    {176, 69},
    {170, 66},
}};

}  // namespace korvin::ui
