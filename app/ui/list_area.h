// Layout helpers for the list areas of the measurement windows: the area
// itself, its header and scroll bars around it, and its left edge.
#pragma once

#include <QPainter>

#include "app/ui/ui_types.h"

class QWidget;

namespace korvin::ui {

inline constexpr int kScrollBarSize = 18;
inline constexpr int kHeaderHeight = 24;

// The window's client area from x = 336 (and y = 24 with a header), less
// the scroll bars.  Returns -18.
int ListAreaRect(const QWidget* window, Rect& rect, bool hasHScroll, bool hasVScroll,
                 bool hasHeader);
// The list area of a client rectangle, as ListAreaRect computes it.
Rect ListAreaOf(const Rect& client, bool hasHScroll, bool hasVScroll, bool hasHeader);

// Where the frame parts go around rect.
Rect HeaderRectFor(const Rect& rect);
Rect VScrollRectFor(const Rect& rect);
Rect HScrollRectFor(const Rect& rect);

// Places and shows each part that is given (a part is given once its
// widget exists).
void PlaceListFrame(const Rect& rect, QWidget* insertAfter, QWidget* header, QWidget* vScroll,
                    QWidget* hScroll);
// Moves the given parts the same way (on resize) and repaints them.
void MoveListFrame(const Rect& rect, QWidget* header, QWidget* vScroll, QWidget* hScroll);

// Fills rect white and draws the three-line edge left of it over spanRect's
// height.
void DrawListEdge(QPainter& p, const Rect& rect, const Rect& spanRect);

// Places control at (520, 12), 60 x 24, and shows it.
void PlaceGraphControl(QWidget* control);

}  // namespace korvin::ui
