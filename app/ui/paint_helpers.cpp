/*
 * Rectangle and text drawing on a painter that the caller supplies, with colours converted by
 * ToQColor at the point of use. Rectangles have exclusive right and bottom edges, and the figure
 * functions shrink them to match how Qt strokes an outline. Figures take the painter's current pen
 * and brush, for which Gdi() keeps a ready-made set. The text functions set the pen, and some the
 * background, without putting them back, so a caller that needs its old state wraps the call in
 * PainterState.
 */
#include "app/ui/paint_helpers.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPolygon>

namespace korvin::ui {

QPen SolidPen(Colour c, int width) {
    QPen pen(ToQColor(c));
    pen.setWidth(width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The set is built by the first call and never rebuilt, so the three button pens keep the system
// colours read at that moment.
const SharedGdi& Gdi() {
    static const SharedGdi gdi = [] {
        SharedGdi g;
        g.blackPen = SolidPen(Rgb(0, 0, 0));
        g.whitePen = SolidPen(Rgb(255, 255, 255));
        g.redPen = SolidPen(Rgb(255, 0, 0));
        g.greenPen = SolidPen(Rgb(0, 255, 0));
        g.bluePen = SolidPen(Rgb(0, 0, 255));
        g.cyanPen = SolidPen(Rgb(0, 255, 255));
        g.magentaPen = SolidPen(Rgb(255, 0, 255));
        g.yellowPen = SolidPen(Rgb(255, 255, 0));
        g.blackBrush = QBrush(ToQColor(Rgb(0, 0, 0)));
        g.whiteBrush = QBrush(ToQColor(Rgb(255, 255, 255)));
        g.redBrush = QBrush(ToQColor(Rgb(255, 0, 0)));
        g.greenBrush = QBrush(ToQColor(Rgb(0, 255, 0)));
        g.blueBrush = QBrush(ToQColor(Rgb(0, 0, 255)));
        g.cyanBrush = QBrush(ToQColor(Rgb(0, 255, 255)));
        g.magentaBrush = QBrush(ToQColor(Rgb(255, 0, 255)));
        g.yellowBrush = QBrush(ToQColor(Rgb(255, 255, 0)));
        g.shadowPen = SolidPen(SysColour(SysRole::ButtonShadow));
        g.highlightPen = SolidPen(SysColour(SysRole::ButtonHighlight));
        g.facePen = SolidPen(SysColour(SysRole::ButtonFace));
        return g;
    }();
    return gdi;
}

void FillSolid(QPainter& p, const Rect& r, Colour c) {
    if (!r.IsEmpty()) p.fillRect(r.ToQRect(), ToQColor(c));
}

// The second colour owns the top right and bottom left corners. For a rectangle from (0, 0) to
// (10, 5) the top line covers x 0 to 8, and the right line covers x 9 from y 0 to 4.
void Draw3dFrame(QPainter& p, const Rect& r, Colour topLeft, Colour bottomRight) {
    const int w = r.Width();
    const int h = r.Height();
    if (w <= 0 || h <= 0) return;
    const QColor tl = ToQColor(topLeft);
    const QColor br = ToQColor(bottomRight);
    p.fillRect(QRect(r.left, r.top, w - 1, 1), tl);
    p.fillRect(QRect(r.left, r.top, 1, h - 1), tl);
    p.fillRect(QRect(r.right - 1, r.top, 1, h), br);
    p.fillRect(QRect(r.left, r.bottom - 1, w, 1), br);
}

void DrawRoundRect(QPainter& p, const Rect& r, int cornerW, int cornerH) {
    if (r.IsEmpty()) return;
    // With a 1-pixel pen Qt's outline ends one pixel past the rectangle's size, hence the minus
    // one: edges 0 and 10 give width 9 and an outline on pixels 0 to 9. A wider pen reaches
    // outside r.
    const QRect q(r.left, r.top, r.Width() - 1, r.Height() - 1);
    p.drawRoundedRect(q, cornerW / 2.0, cornerH / 2.0, Qt::AbsoluteSize);
}

void DrawEllipse(QPainter& p, const Rect& r) {
    if (r.IsEmpty()) return;
    p.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
}

void DrawPolygon(QPainter& p, std::span<const QPoint> points) {
    p.drawPolygon(points.data(), static_cast<int>(points.size()), Qt::OddEvenFill);
}

void DrawPolyline(QPainter& p, std::span<const QPoint> points) {
    p.drawPolyline(points.data(), static_cast<int>(points.size()));
}

Qt::Alignment HorizontalAlignment(unsigned format) {
    // Only the low two bits count, so 6 gives right; the unused code 3 falls to left.
    switch (format & 3u) {
        case kAlignCenter:
            return Qt::AlignHCenter;
        case kAlignRight:
            return Qt::AlignRight;
        default:
            return Qt::AlignLeft;
    }
}

// The opaque background lies behind the text only, not over all of r, and a long text runs past r
// because clipping is off.
void DrawTextLine(QPainter& p, const Rect& r, const QString& text, Qt::Alignment hAlign,
                  Colour textColour, Colour back) {
    if (text.isEmpty()) return;
    p.setPen(ToQColor(textColour));
    p.setBackground(QBrush(ToQColor(back)));
    p.setBackgroundMode(Qt::OpaqueMode);
    p.drawText(r.ToQRect(),
               static_cast<int>(hAlign | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip |
                   Qt::TextShowMnemonic,
               text);
}

void DrawTextLineOver(QPainter& p, const Rect& r, const QString& text, Qt::Alignment hAlign,
                      Colour textColour) {
    if (text.isEmpty()) return;
    p.setPen(ToQColor(textColour));
    // Set explicitly, since an earlier DrawTextLine leaves the painter in opaque mode.
    p.setBackgroundMode(Qt::TransparentMode);
    p.drawText(r.ToQRect(),
               static_cast<int>(hAlign | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip |
                   Qt::TextShowMnemonic,
               text);
}

QFont FontToFit(const QFont& font, const QString& text, int width) {
    constexpr int kFlags = Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (text.isEmpty() || QFontMetrics(font).size(kFlags, text).width() <= width) return font;
    QFont smaller = font;
    // pixelSize() is -1 for a font sized in points; QFontInfo then supplies the size in pixels.
    int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    while (px > kSmallestTextPx) {
        --px;
        smaller.setPixelSize(px);
        if (QFontMetrics(smaller).size(kFlags, text).width() <= width) break;
    }
    return smaller;
}

void TextOutAt(QPainter& p, int x, int y, const QString& text, Colour textColour, Colour back) {
    if (text.isEmpty()) return;
    const QFontMetrics fm(p.font());
    const QRect box(x, y, fm.horizontalAdvance(text), fm.height());
    p.fillRect(box, ToQColor(back));
    p.setPen(ToQColor(textColour));
    // This overload takes the baseline, so the ascent is added to the top: y 20 with ascent 11
    // draws at 31. An "&" is drawn as it stands here.
    p.drawText(QPoint(x, y + fm.ascent()), text);
}

}  // namespace korvin::ui
