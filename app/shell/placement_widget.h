// Window placement applied to top-level widgets (the record rules are in
// placement.h).  Rectangles are the outer frame rectangles.
#pragma once

#include <QPainter>
#include <QWidget>
#include <optional>

#include "app/shell/placement.h"

namespace korvin {

// The primary screen's work area, or nothing without a screen.
std::optional<PlacementRect> PrimaryWorkArea();
// LoadPlacements with the primary screen's work area.
void LoadPlacements();

// The window's outer rectangle.
PlacementRect OuterRect(const QWidget* window);

// Moves the window to the record's rectangle (a fixed-size window is only
// moved), maximises it when the record says so, and starts tracking.  Call
// during initialisation, after setting the title.  A window not shown yet
// is put at the rectangle again once its frame is known.
void ApplyPlacement(WindowPlacement& record, QWidget* window);
// From resizeEvent / moveEvent: while tracking, record the outer rectangle
// unless minimised or maximised (TrackSize also repaints the window).  A
// fixed-size window records only its new position and keeps the record's
// size (the main window's 640 x 450).
void TrackSize(WindowPlacement& record, QWidget* window);
void TrackMove(WindowPlacement& record, QWidget* window);
// When closing: stop tracking and note whether the window is maximised.
void EndPlacement(WindowPlacement& record, QWidget* window);
// The 640 x 450 outer minimum of the resizable windows (worked out again
// with the real frame when a window placed by ApplyPlacement is first shown),
// and never less than the client size controls: the extent of the window's
// controls, which a thick frame would otherwise cut off.
void ApplyMinimumSize(QWidget* window, const QSize& controls = QSize());
// A fixed outer size (the main window's 640 x 450): the client area takes
// what the frame leaves, worked out again when the frame becomes known.
void SetFixedOuterSize(QWidget* window, const QSize& outer);
// Paints the application icon centred in the window's client area.
void PaintMinimizedIcon(QWidget* window, QPainter& painter);

}  // namespace korvin
