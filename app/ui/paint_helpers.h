// Drawing helpers in the manner of the classic device-context calls: solid
// fills, 1-pixel 3-D frames, rounded rectangles and ellipses inside their
// bounding rectangles, single-line text in a rectangle, and the shared pens
// and brushes that live for the whole run.
#pragma once

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QString>
#include <span>

#include "app/ui/ui_types.h"

namespace korvin::ui {

// The shared drawing objects: solid 1-pixel pens and solid brushes in eight
// colours, and three pens in the button shadow, highlight and face colours.
struct SharedGdi {
    QPen blackPen, whitePen, redPen, greenPen, bluePen, cyanPen, magentaPen, yellowPen;
    QBrush blackBrush, whiteBrush, redBrush, greenBrush, blueBrush, cyanBrush, magentaBrush,
        yellowBrush;
    QPen shadowPen, highlightPen, facePen;
};
// Built on first use (after the application object exists) and kept.
const SharedGdi& Gdi();

QPen SolidPen(Colour c, int width = 1);

// Fills r (right and bottom exclusive) with c.
void FillSolid(QPainter& p, const Rect& r, Colour c);

// 1-pixel frame on the border of r: top and left in topLeft, bottom and
// right in bottomRight.
void Draw3dFrame(QPainter& p, const Rect& r, Colour topLeft, Colour bottomRight);

// Outline with the painter's pen and fill with its brush, the figure lying
// inside r; cornerW/cornerH are the corner ellipse's size.
void DrawRoundRect(QPainter& p, const Rect& r, int cornerW, int cornerH);
void DrawEllipse(QPainter& p, const Rect& r);
void DrawPolygon(QPainter& p, std::span<const QPoint> points);
void DrawPolyline(QPainter& p, std::span<const QPoint> points);

// Horizontal alignment codes of the text boxes: left 0, centre 1, right 2.
inline constexpr unsigned kAlignLeft = 0;
inline constexpr unsigned kAlignCenter = 1;
inline constexpr unsigned kAlignRight = 2;
Qt::Alignment HorizontalAlignment(unsigned format);

// Single-line text in r, vertically centred, "&" marking a mnemonic, drawn
// on an opaque background of back.
void DrawTextLine(QPainter& p, const Rect& r, const QString& text, Qt::Alignment hAlign,
                  Colour textColour, Colour back);

// The same on a transparent background: the text lies on what is there.
void DrawTextLineOver(QPainter& p, const Rect& r, const QString& text, Qt::Alignment hAlign,
                      Colour textColour);

// The font to draw a single-line text ("&" marking a mnemonic) in so that
// it fits width: font itself when the text fits, else the same face a pixel
// smaller at a time until it fits or reaches kSmallestTextPx.  A text
// that does not fit at that size is drawn at it and cut by the caller.
inline constexpr int kSmallestTextPx = 6;
QFont FontToFit(const QFont& font, const QString& text, int width);

// Text with its left-top corner at (x, y), opaque background of back.
void TextOutAt(QPainter& p, int x, int y, const QString& text, Colour textColour, Colour back);

// Saves and restores the painter's pen, brush, font and background.
class PainterState {
public:
    explicit PainterState(QPainter& p) : p_(p) { p_.save(); }
    ~PainterState() { p_.restore(); }
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter& p_;
};

}  // namespace korvin::ui
