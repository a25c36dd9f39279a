/*
 * Paints the function dial and changes the setting it shows. Hits and steps go through Select,
 * which stores the new setting, resets the acquisition defaults and asks for a repaint; the
 * drawing overload that takes only a painter loads the stored setting.
 */
#include "app/ui/dial.h"

#include <QWidget>

#include "app/data/acq_settings.h"
#include "app/ui/dial_geometry.h"
#include "app/ui/instrument.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/profile_lookup.h"
#include "app/ui/ui_fonts.h"

namespace korvin::ui {

namespace {

// Weighted mean, two parts to and one part centre: with the centre at (118, 297), the point (214,
// 297) gives x = (428 + 118) / 3 = 182 and keeps y at 297.
QPoint TwoThirds(QPoint to) {
    const QPoint c = kDialCentre;
    return QPoint((2 * to.x() + c.x()) / 3, (2 * to.y() + c.y()) / 3);
}

void DrawCircle(QPainter& p, int r) {
    const QPoint c = kDialCentre;
    DrawEllipse(p, Rect{c.x() - r, c.y() - r, c.x() + r, c.y() + r});
}

// Makes n the selection and repaints what shows it.
void Select(QWidget* window, int n) {
    currentSetting.store(n);
    ResetAcqDefaults();
    InvalidateUnitCode(window);
    if (window) window->update(kDialSquare.ToQRect());
}

}  // namespace

void DrawFunctionDial(QPainter& p, int selected, Colour uselColour, const QString& numFontName) {
    const SharedGdi& g = Gdi();
    PainterState keep(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    Draw3dFrame(p, kDialFrame, SysColour(SysRole::ButtonShadow),
                SysColour(SysRole::ButtonHighlight));
    FillSolid(p, kDialSquare, kBlack);

    const QPoint c = kDialCentre;
    const QPoint plate[] = {c, {92, 223}, {18, 223}, {18, 197}, {154, 197}};
    p.setPen(g.blackPen);
    p.setBrush(g.whiteBrush);
    DrawPolygon(p, plate);

    {
        PainterState text(p);
        p.setFont(MakeFaceFont(numFontName, 18, 8, false));
        for (std::size_t i = 0; i < kDialLabels.size(); ++i) {
            const DialLabel& l = kDialLabels[i];
            const bool onPlate = i < 2;
            TextOutAt(p, l.x, l.y, QString::fromLatin1(l.text), onPlate ? kBlack : kWhite,
                      onPlate ? kWhite : kBlack);
        }
    }

    // Position n lies between points n and n + 1, so these two full-length lines fence off
    // positions 2 to 5.
    p.setPen(SolidPen(kWhite, 4));
    p.drawLine(c, kDialPoints[2]);
    p.drawLine(c, kDialPoints[6]);
    p.setPen(SolidPen(kWhite, 2));
    for (int n : {3, 4, 5, 7, 8, 9}) p.drawLine(c, TwoThirds(kDialPoints[n]));

    p.setPen(SolidPen(kBlack, 2));
    p.setBrush(g.whiteBrush);
    // Largest first, because each disc is filled white and would cover a smaller one drawn before
    // it.
    for (int r : {50, 46, 32}) DrawCircle(p, r);

    // Guards the table index; a selection out of range leaves the dial without an outline.
    if (selected >= 0 && selected < kDialPositions) {
        p.setPen(SolidPen(uselColour, 4));
        p.setBrush(Qt::NoBrush);
        DrawPolyline(p, kDialOutlines[selected]);
    }
}

void DrawFunctionDial(QPainter& p) {
    DrawFunctionDial(p, currentSetting.load(), ColourOf(ColourId::W_MAIN_COLOR_USEL),
                     NumFontName());
}

int HitTestDial(QWidget* window, QPoint point) {
    const int n = DialPositionAt(point.x(), point.y());
    // A hit on the current position must not reach Select, which would reset the acquisition
    // defaults.
    if (n < 0 || n == currentSetting.load()) return 0;
    Select(window, n);
    return 1;
}

void NextDialPosition(QWidget* window) {
    Select(window, NextPosition(currentSetting.load()));
}
void PrevDialPosition(QWidget* window) {
    Select(window, PrevPosition(currentSetting.load()));
}

}  // namespace korvin::ui
