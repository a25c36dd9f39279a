/*
 * Paints the instrument face in layers on a caller's painter. The bevel and white body come first
 * because they cover the whole face; the low-battery mark, unit code and link icon are then
 * painted on top. The overloads without a state argument read the link status, shown states and
 * catalogue at the moment of the call and forward to the ones that take them. Nothing is cached
 * between calls, so a changed value appears with the next repaint.
 */
#include "app/ui/instrument.h"

#include <QWidget>

#include "app/data/meas_tables.h"
#include "app/data/meas_value.h"
#include "app/link/link_state.h"
#include "app/ui/dial_geometry.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/profile_lookup.h"
#include "app/ui/ui_fonts.h"

namespace korvin::ui {

namespace {

bool LowBatteryShown() {
    return LinkStatus.lowBattery.load() != 0;
}
int ConnectionShown() {
    return ShownStates.connection.load();
}

// Fills the lit segments with whatever pen and brush the painter holds, so DrawLcdDigits selects
// black before calling it. Place 0 stays where the table puts it; place 2 moves 80 pixels left.
void DrawPlace(QPainter& p, int place, int glyph) {
    const unsigned lit = GlyphSegments(glyph);
    const QPoint shift(-kPlacePitch * place, 0);
    for (int s = 0; s < kSegments; ++s) {
        if (!(lit & (1u << s))) continue;
        // The table is shared by all five places, so the shift is applied to a copy.
        std::array<QPoint, 6> poly = kSegmentPolygons[s];
        for (QPoint& pt : poly) pt += shift;
        DrawPolygon(p, poly);
    }
}

}  // namespace

void DrawLcdDigits(QPainter& p, int displayInt, int decimals, float raw, Colour backColour) {
    const SharedGdi& g = Gdi();
    PainterState keep(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Bevel: shadow outline, then highlight outline one step down-right.
    p.setBrush(QBrush(ToQColor(backColour)));
    p.setPen(g.shadowPen);
    DrawRoundRect(p, Rect{6, 46, 228, 184}, 36, 36);
    p.setPen(g.highlightPen);
    DrawRoundRect(p, Rect{8, 48, 230, 186}, 36, 36);
    p.setPen(g.blackPen);
    p.setBrush(g.blackBrush);
    DrawRoundRect(p, Rect{8, 48, 228, 184}, 36, 36);
    // The white body sits 4 pixels inside the black one, which leaves a black ring, and it also
    // wipes the digits of the previous paint.
    p.setBrush(g.whiteBrush);
    DrawRoundRect(p, Rect{12, 52, 224, 180}, 32, 32);
    p.setBrush(g.blackBrush);
    const auto glyphs = LcdGlyphs(displayInt, decimals, raw);
    for (int place = 0; place < kDigitPlaces; ++place) DrawPlace(p, place, glyphs[place]);
    // A negative display integer stands for a code, not a number, and gets no point. With two
    // decimals the point spans x 130 to 141.
    if (displayInt >= 0 && decimals > 0 && decimals <= 4) {
        DrawEllipse(p, DecimalPointRect(decimals));
    }
}

void DrawLcdValue(QPainter& p, const CMeasValue& value, Colour backColour) {
    DrawLcdDigits(p, value.DisplayInt(), value.Decimals(), value.Raw(), backColour);
}

void DrawLowBattery(QPainter& p, const FaceState& s) {
    PainterState keep(p);
    FillSolid(p, kLowBatteryRect, kWhite);
    // The fill above runs in either case, so the mark disappears once the battery is no longer
    // low.
    if (!s.lowBattery) return;
    p.setFont(MakeFaceFont(s.numFontName, 16, 8, true));
    const Rect r = kLowBatteryRect;
    p.setPen(ToQColor(Rgb(255, 0, 0)));
    p.setBackground(QBrush(ToQColor(kWhite)));
    p.setBackgroundMode(Qt::OpaqueMode);
    p.drawText(r.ToQRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, s.lobatText);
}

void DrawUnitCode(int setting, QPainter& p, const QString& numFontName) {
    // The setting indexes two tables below; for one out of range the unit area stays as the body
    // left it.
    if (setting < 0 || setting >= kSettingCount) return;
    PainterState keep(p);
    p.setFont(MakeFaceFont(numFontName, 40, 16, true));
    p.setPen(ToQColor(kBlack));
    p.setBackground(QBrush(ToQColor(kWhite)));
    p.setBackgroundMode(Qt::OpaqueMode);
    const QString code = QString::fromLatin1(kUnitCodes[kMeasSettings[setting].unitIndex]);
    p.drawText(kUnitCodeRect.ToQRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, code);
}

void DrawLinkIcon(QPainter& p, bool connected) {
    const SharedGdi& g = Gdi();
    PainterState keep(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    FillSolid(p, kLinkIconRect, kWhite);
    p.setPen(g.blackPen);
    p.setBrush(g.blackBrush);
    DrawEllipse(p, Rect{188, 64, 204, 80});
    // The plug body takes the brush the context held before (white).
    p.setBrush(g.whiteBrush);
    // With a pen, drawRect covers one pixel more than the given size, so 11 paints 12.
    p.drawRect(QRect(204, 66, 12 - 1, 12 - 1));
    // Squares off the right side of the circle, leaving only its left side round.
    FillSolid(p, Rect{194, 64, 206, 80}, kBlack);
    FillSolid(p, Rect{166, 70, 200, 74}, kBlack);
    if (!connected) {
        p.setBrush(g.yellowBrush);
        DrawPolygon(p, kBoltPoints);
    }
}

FaceState CurrentFaceState() {
    FaceState s;
    s.lowBattery = LowBatteryShown();
    s.connected = ConnectionShown() == 1;
    s.lobatText = Text(TextId::CAPTION_LOBAT);
    s.numFontName = NumFontName();
    return s;
}

void DrawLowBattery(QPainter& p) {
    DrawLowBattery(p, CurrentFaceState());
}
void DrawUnitCode(int setting, QPainter& p) {
    DrawUnitCode(setting, p, NumFontName());
}
void DrawLinkIcon(QPainter& p) {
    DrawLinkIcon(p, ConnectionShown() == 1);
}

// DrawLcdValue must stay first: its body fill would paint over the other three.
void DrawInstrument(QPainter& p, const CMeasValue& value, Colour backColour, const FaceState& s) {
    DrawLcdValue(p, value, backColour);
    DrawLowBattery(p, s);
    DrawUnitCode(value.Setting(), p, s.numFontName);
    DrawLinkIcon(p, s.connected);
}

void DrawInstrument(QPainter& p, const CMeasValue& value, Colour backColour) {
    DrawInstrument(p, value, backColour, CurrentFaceState());
}

// Only schedules a repaint; the drawing happens in the window's next paint event.
void InvalidateDigits(QWidget* window) {
    if (window) window->update(kDigitsRect.ToQRect());
}

void InvalidateUnitCode(QWidget* window) {
    if (window) window->update(kUnitCodeRect.ToQRect());
}

}  // namespace korvin::ui
