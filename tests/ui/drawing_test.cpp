// The instrument face and the dial: glyph tables, rendered segments, the
// bolt, the hit test and stepping of the dial, and the clock line.
#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include "app/data/acq_settings.h"
#include "app/data/meas_value.h"
#include "app/link/link_state.h"
#include "app/ui/clock_text.h"
#include "app/ui/dial.h"
#include "app/ui/dial_geometry.h"
#include "app/ui/instrument.h"
#include "app/ui/list_area.h"
#include "tests/support/link_states.h"
#include "tests/support/time_zone_guard.h"
#include "tests/ui/probe.h"

namespace korvin::ui {
namespace {

using test::PixelAt;

// A point well inside segment s of place p.
QPoint SegmentCentre(int place, int s) {
    // The six corners of the segment's polygon are averaged, which puts the sample inside the
    // segment. The polygons are stored for place 0 and shifted left by kPlacePitch per place, so
    // the 5 of 12345 is in place 0. The divisor is fixed: a polygon with another number of corners
    // would move the sample.
    int x = 0;
    int y = 0;
    for (const QPoint& pt : kSegmentPolygons[static_cast<std::size_t>(s)]) {
        x += pt.x();
        y += pt.y();
    }
    return QPoint(x / 6 - kPlacePitch * place, y / 6);
}

// The glyph pattern actually drawn at each place, read back from pixels.
std::array<unsigned, kDigitPlaces> ReadSegments(const QImage& img) {
    std::array<unsigned, kDigitPlaces> lit{};
    for (int place = 0; place < kDigitPlaces; ++place) {
        for (int s = 0; s < kSegments; ++s) {
            const QPoint c = SegmentCentre(place, s);
            const Colour px = PixelAt(img, c.x(), c.y());
            // A grey or coloured sample means smoothing or a shifted shape; it fails here instead
            // of passing as an unlit segment.
            EXPECT_TRUE(px == kBlack || px == kWhite) << "place " << place << " seg " << s;
            if (px == kBlack) lit[static_cast<std::size_t>(place)] |= 1u << s;
        }
    }
    return lit;
}

// raw is passed beside displayInt because the drawing depends on both: displayInt -3 with raw -3
// gives dashes, but with raw 5000 it gives an empty display.
QImage RenderDigits(int displayInt, int decimals, float raw) {
    QImage img = test::Canvas();
    QPainter p(&img);
    DrawLcdDigits(p, displayInt, decimals, raw, Rgb(200, 200, 200));
    return img;
}

bool DecimalPointLit(const QImage& img, int d) {
    const Rect r = DecimalPointRect(d);
    return PixelAt(img, (r.left + r.right) / 2, (r.top + r.bottom) / 2) == kBlack;
}

TEST(SevenSegment, GlyphPatterns) {
    // Segments: top, middle, bottom, upper left, lower left, upper right,
    // lower right.
    const struct {
        int glyph;
        const char* pattern;
    } rows[] = {
        // clang-format off
        {0, "1011111"},
        {1, "0000011"},
        {4, "0101011"},
        {7, "1000011"},
        {8, "1111111"},
        {kGlyphBlank, "0000000"},
        {kGlyphDash, "0100000"},
        {kGlyphFrame, "1011100"},
        // clang-format on
    };
    for (const auto& row : rows) {
        // The string is read left to right into bits from low to high: "0100000" sets bit 1 and
        // gives 2, not the 32 it would be as a binary literal.
        unsigned want = 0;
        for (int s = 0; s < kSegments; ++s) {
            if (row.pattern[s] == '1') want |= 1u << s;
        }
        EXPECT_EQ(GlyphSegments(row.glyph), want) << "glyph " << row.glyph;
    }
}

TEST(SevenSegment, RenderedValues) {
    const unsigned blank = GlyphSegments(kGlyphBlank);
    const unsigned dash = GlyphSegments(kGlyphDash);
    const unsigned frame = GlyphSegments(kGlyphFrame);
    auto g = [](int d) { return GlyphSegments(d); };
    // displayInt holds the digits without the point: 5 with two decimals is 0.05, so zeros fill
    // the places up to the one before the point and the rest stay blank. Negative values are
    // codes: -1 gives dashes, -2 the frame glyph, and -3 depends on raw.
    const struct {
        const char* name;
        int displayInt;
        int decimals;
        float raw;
        std::array<unsigned, kDigitPlaces> places;  // place 0 first
        int point;                                  // decimals with a point, 0 none
    } rows[] = {
        {"0.05", 5, 2, 1.0f, {g(5), g(0), g(0), blank, blank}, 2},
        {"12345", 12345, 0, 1.0f, {g(5), g(4), g(3), g(2), g(1)}, 0},
        {"0", 0, 0, 0.0f, {g(0), blank, blank, blank, blank}, 0},
        {"no value", -1, 0, -1.0f, {dash, dash, dash, dash, dash}, 0},
        {"over range code", -3, 0, -3.0f, {dash, dash, dash, dash, dash}, 0},
        {"frame", -2, 0, -2.0f, {frame, frame, frame, frame, frame}, 0},
        {"over range by value", -3, 0, 5000.0f, {blank, blank, blank, blank, blank}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage img = RenderDigits(row.displayInt, row.decimals, row.raw);
        EXPECT_EQ(ReadSegments(img), row.places);
        // All four possible points are checked, so a stray second one fails too; with point 0 each
        // comparison expects false.
        for (int d = 1; d <= 4; ++d) EXPECT_EQ(DecimalPointLit(img, d), d == row.point) << d;
    }
}

TEST(SevenSegment, OverRangeValueFromConversionShowsEmptyDisplay) {
    const CMeasValue over(1e9f, 0);
    ASSERT_EQ(over.DisplayInt(), CMeasValue::kOverRange);
    QImage img = test::Canvas();
    {
        QPainter p(&img);
        DrawLcdValue(p, over, Rgb(200, 200, 200));
    }
    for (unsigned lit : ReadSegments(img)) EXPECT_EQ(lit, 0u);
}

TEST(InstrumentFace, BevelBodyAndFace) {
    // The four samples go down one column, x = 60: upper bevel, black body, white face, lower
    // bevel. Shadow at the top and highlight at the bottom give the sunken look, so swapping the
    // two colours fails here.
    constexpr QPoint kBevelTop{60, 46};
    constexpr QPoint kBody{60, 49};
    constexpr QPoint kFace{60, 60};
    constexpr QPoint kBevelBottom{60, 185};
    const QImage img = RenderDigits(0, 0, 0.0f);
    EXPECT_EQ(PixelAt(img, kBevelTop), SysColour(SysRole::ButtonShadow));
    EXPECT_EQ(PixelAt(img, kBody), kBlack);
    EXPECT_EQ(PixelAt(img, kFace), kWhite);
    EXPECT_EQ(PixelAt(img, kBevelBottom), SysColour(SysRole::ButtonHighlight));
}

TEST(InstrumentFace, BoltUnlessConnected) {
    constexpr QPoint kInBolt{180, 72};
    constexpr QPoint kInPlug{196, 72};
    constexpr QPoint kBoxBackground{212, 62};
    for (bool connected : {false, true}) {
        QImage img = test::Canvas();
        {
            QPainter p(&img);
            DrawLinkIcon(p, connected);
        }
        EXPECT_EQ(PixelAt(img, kInBolt) == Rgb(255, 255, 0), !connected);
        EXPECT_EQ(PixelAt(img, kInPlug), kBlack);  // the plug stays
        EXPECT_EQ(PixelAt(img, kBoxBackground), kWhite);
    }
}

TEST(InstrumentFace, LowBatteryBox) {
    FaceState s;
    for (bool low : {false, true}) {
        s.lowBattery = low;
        QImage img = test::Canvas();
        {
            QPainter p(&img);
            DrawLowBattery(p, s);
        }
        int red = 0;
        int white = 0;
        for (int x = kLowBatteryRect.left; x < kLowBatteryRect.right; ++x) {
            for (int y = kLowBatteryRect.top; y < kLowBatteryRect.bottom; ++y) {
                const Colour c = PixelAt(img, x, y);
                red += c == Rgb(255, 0, 0);
                white += c == kWhite;
            }
        }
        // The number of red pixels depends on the font, and softened edges are not pure red, so a
        // low bound is enough.
        if (low) {
            EXPECT_GT(red, 10);
        } else {
            EXPECT_EQ(white, kLowBatteryRect.Width() * kLowBatteryRect.Height());
        }
    }
}

TEST(InstrumentFace, UnitCodeIsDrawnInItsArea) {
    QImage img = test::Canvas();
    img.fill(Qt::white);
    {
        QPainter p(&img);
        DrawUnitCode(0, p, QStringLiteral("Arial"));
    }
    int ink = 0;
    for (int x = 0; x < img.width(); ++x) {
        for (int y = 0; y < img.height(); ++y) {
            if (PixelAt(img, x, y) != kWhite) {
                ++ink;
                EXPECT_TRUE(kUnitCodeRect.ToQRect().contains(x, y)) << x << "," << y;
            }
        }
    }
    // Without this, drawing nothing would pass, because the area check above runs only for pixels
    // that are not white.
    EXPECT_GT(ink, 50);
}

TEST(Dial, HitTestTable) {
    // A point exactly on a ray belongs to neither neighbour. With the centre at (118, 297), (166,
    // 265) is offset (48, -32), half of P2's (96, -64), so it is on the border and gives -1. The
    // outer limit is exclusive: an offset of 96 in x or y already misses, as 22 - 118 = -96 does.
    const struct {
        int x, y, expected;
    } rows[] = {
        {118, 297, -1},  // the centre
        {106, 265, -1},  // on the ray to P0
        {166, 265, -1},  // on the ray to P2 (214, 233)
        {150, 297, -1},  // horizontal line right of the centre
        {80, 297, -1},   // horizontal line left of the centre
        {118, 250, 0},   // inside position 0
        {118, 350, 5},   // inside position 5
        {22, 250, -1},   // dx = -96: outside
        {214, 250, -1},  // dx = 96: outside
        {118, 201, -1},  // dy = -96: outside
        {300, 300, -1},  // far outside
    };
    for (const auto& r : rows) {
        EXPECT_EQ(DialPositionAt(r.x, r.y), r.expected) << r.x << "," << r.y;
    }
}

// The ends of the dial's ten rays, from the centre: on a square 96 either
// side of it, mirrored left to right and top to bottom; the top and bottom
// wedges span 36 either side of the vertical, the side rays lie on the
// horizontal and 64 above and below it. Ray n and ray n + 1 bound wedge n,
// clockwise from the top left (the rays drawn on the face run to these
// ends: PlateRingsRaysAndTicks probes them).
constexpr QPoint kRayEnds[kDialPositions] = {
    {-36, -96}, {36, -96}, {96, -64}, {96, 0},  {96, 64},
    {36, 96},   {-36, 96}, {-96, 64}, {-96, 0}, {-96, -64},
};

// Which side of ray e the offset d lies on: > 0 clockwise (on the screen).
int Side(QPoint e, QPoint d) {
    return e.x() * d.y() - e.y() * d.x();
}

TEST(Dial, EveryWedgeIsHitBetweenItsRays) {
    for (int n = 0; n < kDialPositions; ++n) {
        const QPoint a = kRayEnds[n];
        const QPoint b = kRayEnds[(n + 1) % kDialPositions];
        const QPoint mid = kDialCentre + (a + b) / 4;
        EXPECT_EQ(DialPositionAt(mid.x(), mid.y()), n) << mid.x() << "," << mid.y();
    }
    // Three quarters out along each ray: on it no wedge, a pixel off it
    // the wedge on that side.
    for (int n = 0; n < kDialPositions; ++n) {
        const QPoint on = kRayEnds[n] * 3 / 4;
        const QPoint off = kRayEnds[n].y() == 0 ? QPoint(0, 1) : QPoint(1, 0);
        EXPECT_EQ(DialPositionAt(kDialCentre.x() + on.x(), kDialCentre.y() + on.y()), -1)
            << "on ray " << n;
        for (const QPoint d : {on + off, on - off}) {
            const int wedge = Side(kRayEnds[n], d) > 0 ? n : PrevPosition(n);
            const QPoint at = kDialCentre + d;
            EXPECT_EQ(DialPositionAt(at.x(), at.y()), wedge)
                << "beside ray " << n << " at " << at.x() << "," << at.y();
        }
    }
}

TEST(Dial, SteppingWrapsAndSelectsWithDefaults) {
    QWidget w;
    currentSetting.store(0);
    PrevDialPosition(&w);
    EXPECT_EQ(currentSetting.load(), 9);
    NextDialPosition(&w);
    EXPECT_EQ(currentSetting.load(), 0);

    constexpr QPoint kInPosition5{118, 350};
    // The scale is tied to setting 0 first, so finding it at 5 after the click shows that the
    // selection replaced it.
    acqSettings.analogScale.FromRaw(1.0f, 0);
    EXPECT_EQ(HitTestDial(&w, kInPosition5), 1);
    EXPECT_EQ(currentSetting.load(), 5);
    // The setting's defaults were reset for the new setting.
    EXPECT_EQ(acqSettings.analogScale.Setting(), 5);
    EXPECT_EQ(HitTestDial(&w, kInPosition5), 0);  // already selected
    EXPECT_EQ(HitTestDial(&w, kDialCentre), 0);   // nothing hit
    EXPECT_EQ(currentSetting.load(), 5);
    currentSetting.store(0);
}

TEST(Dial, SelectionOutlineInUselColour) {
    constexpr QPoint kOnTheCircles = kDialCentre + QPoint(0, 40);
    constexpr QPoint kDialSquare{200, 390};
    constexpr QPoint kFrame{15, 300};
    const Colour usel = Rgb(255, 0, 128);
    for (int n : {0, 5}) {
        QImage img = test::Canvas();
        {
            QPainter p(&img);
            DrawFunctionDial(p, n, usel, QStringLiteral("Arial"));
        }
        // Midway along the outer edge of the selected wedge.
        const QPoint edge = (kDialOutlines[static_cast<std::size_t>(n)][1] +
                             kDialOutlines[static_cast<std::size_t>(n)][2]) /
                            2;
        EXPECT_EQ(PixelAt(img, edge), usel) << n;
        EXPECT_EQ(PixelAt(img, kOnTheCircles), kWhite);
        EXPECT_EQ(PixelAt(img, kDialSquare), kBlack);
        EXPECT_EQ(PixelAt(img, kFrame), SysColour(SysRole::ButtonShadow));
    }
}

// Colours met along a line of pixels, runs of one colour counted once.
std::vector<Colour> Runs(const QImage& img, QPoint from, QPoint step, int n) {
    // Counting runs rather than pixels keeps the check free of line widths. n samples are taken,
    // the start included: 58 going up from y = 292 end at y = 235.
    std::vector<Colour> runs;
    for (int i = 0; i < n; ++i, from += step) {
        const Colour c = PixelAt(img, from);
        if (runs.empty() || runs.back() != c) runs.push_back(c);
    }
    return runs;
}

TEST(Dial, PlateRingsRaysAndTicks) {
    QImage img = test::Canvas();
    {
        QPainter p(&img);
        // Position 4's outline lies clear of the probes below.
        DrawFunctionDial(p, 4, Rgb(255, 0, 128), QStringLiteral("Arial"));
    }
    // Three black circles with white between them. Going up, the outer circle is followed by the
    // white plate, which adds a seventh run; going right, its black merges with the black dial, so
    // six remain.
    const std::vector<Colour> rings{kWhite, kBlack, kWhite, kBlack, kWhite, kBlack};
    // Up from the centre: the three circles, then the white plate.
    std::vector<Colour> up = rings;
    up.push_back(kWhite);
    constexpr QPoint kAboveCentre = kDialCentre + QPoint(0, -5);
    // Seven rows up, the line stays clear of the white tick on the centre's row, which would break
    // up the dial's black run.
    constexpr QPoint kAboveTheTick = kDialCentre + QPoint(1, -7);
    EXPECT_EQ(Runs(img, kAboveCentre, QPoint(0, -1), 58), up);
    // Right from the centre, just above the tick: the circles, then the dial.
    EXPECT_EQ(Runs(img, kAboveTheTick, QPoint(1, 0), 80), rings);

    // Ticks end at two thirds of the way: 96 pixels to the edge give 64, so the right one ends
    // near x = 118 + 64 = 182, between the probes at 175 and 188, and the left one near 54,
    // between 60 and 48. (190, 249) is offset (72, -48), three quarters of P2's (96, -64): past
    // the length of a tick, so the white there is the ray's.
    const struct {
        int x, y;
        Colour c;
        const char* what;
    } probes[] = {
        {25, 205, kWhite, "plate"},
        {25, 220, kWhite, "plate, bottom"},
        {25, 227, kBlack, "below the plate"},
        {175, 297, kWhite, "tick to P3"},
        {188, 297, kBlack, "past the tick to P3 (two thirds)"},
        {60, 297, kWhite, "tick to P8"},
        {48, 297, kBlack, "past the tick to P8"},
        {190, 249, kWhite, "4-pixel ray to P2"},
        {89, 374, kWhite, "4-pixel ray to P6"},
        {18, 300, kBlack, "dial square, left edge"},
        {217, 300, kBlack, "dial square, right edge"},
        {218, 300, test::kCanvas, "between square and frame"},
        {220, 300, SysColour(SysRole::ButtonHighlight), "frame, right"},
        {118, 194, SysColour(SysRole::ButtonShadow), "frame, top"},
    };
    for (const auto& pr : probes) EXPECT_EQ(PixelAt(img, pr.x, pr.y), pr.c) << pr.what;
}

TEST(ClockText, LineBySyncState) {
    const TimeZoneGuard utc("UTC0");
    const std::int64_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
    const QString done = QStringLiteral("done");
    const QString err = QStringLiteral("err");
    constexpr int kUnusedSyncState = 2;
    EXPECT_EQ(ClockLineFor(kSyncIdle, t, done, err), LocalClockLine(t));
    EXPECT_EQ(ClockLineFor(kSyncSending, t, done, err), LocalClockLine(t));
    EXPECT_EQ(ClockLineFor(kSyncDone, t, done, err), done);
    EXPECT_EQ(ClockLineFor(kSyncFailed, t, done, err), err);
    EXPECT_FALSE(ClockLineFor(kUnusedSyncState, t, done, err).has_value());
    EXPECT_EQ(LocalClockLine(t), QStringLiteral("11/14/2023 22:13"));
}

TEST(ListArea, RectanglesAroundTheList) {
    const Rect client{0, 0, 640, 420};
    // The flags stand for header, vertical bar and horizontal bar: they take 24 from the top, 18
    // from the right (640 - 18 = 622) and 18 from the bottom (420 - 18 = 402). The left edge is
    // 336 with or without them.
    EXPECT_EQ(ListAreaOf(client, true, true, true), (Rect{336, 24, 622, 402}));
    EXPECT_EQ(ListAreaOf(client, false, false, false), (Rect{336, 0, 640, 420}));
    const Rect list{336, 24, 622, 402};
    // The frame is worked out back from the list: the header reaches over the vertical bar to 622
    // + 18 = 640, while the horizontal bar ends at 622 and leaves the corner free.
    EXPECT_EQ(HeaderRectFor(list), (Rect{336, 0, 640, 24}));
    EXPECT_EQ(VScrollRectFor(list), (Rect{622, 24, 640, 402}));
    EXPECT_EQ(HScrollRectFor(list), (Rect{336, 402, 622, 420}));

    QWidget w;
    w.resize(640, 420);
    Rect r;
    EXPECT_EQ(ListAreaRect(&w, r, true, false, true), -18);
    EXPECT_EQ(r, (Rect{336, 24, 640, 402}));
}

TEST(ListArea, FramePartsArePlacedAndShown) {
    QWidget w;
    w.resize(640, 420);
    QWidget header(&w);
    QWidget vScroll(&w);
    QWidget hScroll(&w);
    const Rect list{336, 24, 622, 402};
    PlaceListFrame(list, nullptr, &header, &vScroll, &hScroll);
    EXPECT_EQ(header.geometry(), QRect(336, 0, 304, 24));
    EXPECT_EQ(vScroll.geometry(), QRect(622, 24, 18, 378));
    EXPECT_EQ(hScroll.geometry(), QRect(336, 402, 286, 18));
    // The parent is not shown, so isVisible() would be false; isVisibleTo asks whether the parts
    // would appear with it.
    EXPECT_TRUE(header.isVisibleTo(&w) && vScroll.isVisibleTo(&w) && hScroll.isVisibleTo(&w));

    // The parts follow the new edges: the header is 500 + 18 - 336 = 182 wide, the horizontal bar
    // 500 - 336 = 164.
    MoveListFrame(Rect{336, 24, 500, 300}, &header, nullptr, &hScroll);
    EXPECT_EQ(header.geometry(), QRect(336, 0, 182, 24));
    EXPECT_EQ(vScroll.geometry(), QRect(622, 24, 18, 378));  // not given: stays
    EXPECT_EQ(hScroll.geometry(), QRect(336, 300, 164, 18));

    QWidget control(&w);
    PlaceGraphControl(&control);
    EXPECT_EQ(control.geometry(), QRect(520, 12, 60, 24));
}

TEST(ListArea, EdgeLines) {
    QImage img = test::Canvas();
    {
        QPainter p(&img);
        DrawListEdge(p, Rect{336, 24, 600, 400}, Rect{0, 10, 0, 410});
    }
    // The three edge columns left of the list, from the inside out, along
    // the given edge span (from y = 10).
    constexpr QPoint kInList{340, 30};
    // y = 12 is above the list's own top of 24, so these samples also show that the edge lines
    // follow the span of the last rectangle, not the list's height.
    constexpr QPoint kInnerEdge{335, 12};
    constexpr QPoint kMiddleEdge{334, 12};
    constexpr QPoint kOuterEdge{333, 12};
    constexpr QPoint kAboveTheEdge{335, 9};
    EXPECT_EQ(PixelAt(img, kInList), kWhite);
    EXPECT_EQ(PixelAt(img, kInnerEdge), SysColour(SysRole::ButtonShadow));
    EXPECT_EQ(PixelAt(img, kMiddleEdge), SysColour(SysRole::ButtonFace));
    EXPECT_EQ(PixelAt(img, kOuterEdge), SysColour(SysRole::ButtonHighlight));
    EXPECT_EQ(PixelAt(img, kAboveTheEdge), test::kCanvas);
}

}  // namespace
}  // namespace korvin::ui
