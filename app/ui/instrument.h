// The drawn instrument face (bevel, body, seven-segment display, unit code,
// low-battery mark, cable-and-plug icon) in the top-left corner of the main
// and measurement windows.
#pragma once

#include <QPainter>
#include <QString>

#include "app/ui/ui_types.h"

class CMeasValue;

namespace korvin::ui {

// What the face shows besides the value; the plain overloads below take it
// from the link status, the shown states and the catalogue.
struct FaceState {
    bool lowBattery = false;
    bool connected = false;
    QString lobatText = QStringLiteral("LOBAT");
    QString numFontName = QStringLiteral("Arial");
};
FaceState CurrentFaceState();

void DrawLcdDigits(QPainter& p, int displayInt, int decimals, float raw, Colour backColour);
void DrawLcdValue(QPainter& p, const CMeasValue& value, Colour backColour);
void DrawLowBattery(QPainter& p, const FaceState& s);
void DrawLowBattery(QPainter& p);
void DrawUnitCode(int setting, QPainter& p, const QString& numFontName);
void DrawUnitCode(int setting, QPainter& p);
void DrawLinkIcon(QPainter& p, bool connected);
void DrawLinkIcon(QPainter& p);
void DrawInstrument(QPainter& p, const CMeasValue& value, Colour backColour, const FaceState& s);
void DrawInstrument(QPainter& p, const CMeasValue& value, Colour backColour);

}  // namespace korvin::ui

class QWidget;
namespace korvin::ui {
void InvalidateDigits(QWidget* window);
void InvalidateUnitCode(QWidget* window);
}  // namespace korvin::ui
