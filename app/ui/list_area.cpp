/*
 * Works out where a list goes in a window and arranges its header and scroll bars around it. The
 * list rectangle is computed first, already reduced by the space these parts need, and each part
 * is then derived outward from its edges. PlaceListFrame serves the first showing and
 * MoveListFrame later changes of size.
 */
#include "app/ui/list_area.h"

#include <QWidget>

#include "app/ui/paint_helpers.h"

namespace korvin::ui {

// A client of 800 x 600 with both bars and a header gives left 336, top 24, right 782, bottom 582.
Rect ListAreaOf(const Rect& client, bool hasHScroll, bool hasVScroll, bool hasHeader) {
    Rect r = client;
    r.left = 336;
    r.top = hasHeader ? kHeaderHeight : 0;
    if (hasVScroll) r.right -= kScrollBarSize;
    if (hasHScroll) r.bottom -= kScrollBarSize;
    return r;
}

// The result is delivered in rect; the return value is the same for every input.
int ListAreaRect(const QWidget* window, Rect& rect, bool hasHScroll, bool hasVScroll,
                 bool hasHeader) {
    const Rect client = window ? Rect::FromQRect(window->rect()) : Rect{};
    rect = ListAreaOf(client, hasHScroll, hasVScroll, hasHeader);
    return -kScrollBarSize;
}

// Runs on over the vertical scroll bar's column: a list from 336 to 782 gets a header from 336 to
// 800.
Rect HeaderRectFor(const Rect& r) {
    return Rect{r.left, r.top - kHeaderHeight, r.right + kScrollBarSize, r.top};
}
Rect VScrollRectFor(const Rect& r) {
    return Rect{r.right, r.top, r.right + kScrollBarSize, r.bottom};
}
Rect HScrollRectFor(const Rect& r) {
    return Rect{r.left, r.bottom, r.right, r.bottom + kScrollBarSize};
}

void PlaceListFrame(const Rect& rect, QWidget* insertAfter, QWidget* header, QWidget* vScroll,
                    QWidget* hScroll) {
    if (header) {
        header->setGeometry(HeaderRectFor(rect).ToQRect());
        // Qt can chain only widgets of the same window, which a common parent ensures.
        if (insertAfter && insertAfter->parentWidget() == header->parentWidget()) {
            QWidget::setTabOrder(insertAfter, header);
        }
        header->show();
    }
    if (vScroll) {
        vScroll->setGeometry(VScrollRectFor(rect).ToQRect());
        vScroll->show();
    }
    if (hScroll) {
        hScroll->setGeometry(HScrollRectFor(rect).ToQRect());
        hScroll->show();
    }
}

// Neither shows a part nor touches the tab order, so a hidden part stays hidden.
void MoveListFrame(const Rect& rect, QWidget* header, QWidget* vScroll, QWidget* hScroll) {
    if (header) {
        header->setGeometry(HeaderRectFor(rect).ToQRect());
        header->update();
    }
    if (vScroll) {
        vScroll->setGeometry(VScrollRectFor(rect).ToQRect());
        vScroll->update();
    }
    if (hScroll) {
        hScroll->setGeometry(HScrollRectFor(rect).ToQRect());
        hScroll->update();
    }
}

void DrawListEdge(QPainter& p, const Rect& rect, const Rect& spanRect) {
    PainterState keep(p);
    FillSolid(p, rect, kWhite);
    const Colour colours[] = {SysColour(SysRole::ButtonShadow), SysColour(SysRole::ButtonFace),
                              SysColour(SysRole::ButtonHighlight)};
    // The lines go outward from the list: with rect.left 336, shadow at x 335, face at 334,
    // highlight at 333.
    for (int i = 0; i < 3; ++i) {
        FillSolid(p, Rect{rect.left - 1 - i, spanRect.top, rect.left - i, spanRect.bottom},
                  colours[i]);
    }
}

void PlaceGraphControl(QWidget* control) {
    if (!control) return;
    control->setGeometry(520, 12, 60, 24);
    control->show();
}

}  // namespace korvin::ui
