// Solid rectangles of one colour written straight into the pixels a painter
// paints into, when it paints a 32-bit image (a picture, the window's
// backing store) without scaling: the raster engine fills a narrow
// rectangle row by row, one call per row, and the graph's line is a
// thousand one-pixel columns of up to hundreds of rows each.  The pixels
// are those the painter's own fill would give, cut to its clip as it cuts.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <vector>

namespace korvin::ui {

// Fills rects (logical coordinates) in colour straight into the painter's
// image.  False, with nothing written, when the painter's target or state
// does not allow it (another engine or image format, a scaling or rotating
// transform, a composition mode other than source-over, opacity, a colour
// that is not opaque).  Only between other drawing of the same painter: its
// own earlier drawing is already in the image, as with the raster engine.
bool FillRectsInRaster(QPainter& p, const std::vector<QRect>& rects, const QColor& colour);

// The same fill, straight into the image where FillRectsInRaster can, else
// by the painter (no pen, a solid brush).
void FillRects(QPainter& p, const std::vector<QRect>& rects, const QColor& colour);

}  // namespace korvin::ui
