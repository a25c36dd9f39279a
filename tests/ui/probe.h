// Pixel probes for rendered widgets and drawings.
#pragma once

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "app/ui/ui_types.h"

namespace korvin::ui::test {

inline Colour PixelAt(const QImage& img, int x, int y) {
    return FromQColor(img.pixelColor(x, y));
}
inline Colour PixelAt(const QImage& img, QPoint at) {
    return PixelAt(img, at.x(), at.y());
}

inline QImage Grab(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window shows now: its backing store as the last paints left it,
// so a region that was never invalidated keeps its old pixels (Grab paints
// the whole window afresh instead).
inline QImage Shown(QWidget& w) {
    QApplication::processEvents();
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A canvas the size of a window, filled with a colour no drawing uses.
inline QImage Canvas(int w = 640, int h = 450) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(1, 2, 3));
    return img;
}
inline constexpr Colour kCanvas = Rgb(1, 2, 3);

}  // namespace korvin::ui::test
