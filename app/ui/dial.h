// The function dial of the main window: drawing, hit test and stepping of
// the current setting.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QString>

#include "app/ui/ui_types.h"

class QWidget;

namespace korvin::ui {

void DrawFunctionDial(QPainter& p, int selected, Colour uselColour, const QString& numFontName);
// With the current setting, W_MAIN COLOR_USEL and the numeric font's face.
void DrawFunctionDial(QPainter& p);

// Selects the position under point; 1 when that changed the selection.
int HitTestDial(QWidget* window, QPoint point);
void NextDialPosition(QWidget* window);
void PrevDialPosition(QWidget* window);

}  // namespace korvin::ui
