#include "app/windows/raster_fill.h"

#include <QImage>
#include <QPaintEngine>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvin::ui {
namespace {

// The formats whose pixel is one 32-bit word, an opaque colour the same
// word in all three.
bool IsWordPixel(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
           f == QImage::Format_ARGB32_Premultiplied;
}

// r lies inside the image.
void FillInside(uchar* bits, qsizetype bytesPerLine, const QRect& r, std::uint32_t pixel) {
    uchar* row = bits + static_cast<qsizetype>(r.top()) * bytesPerLine +
                 static_cast<qsizetype>(r.left()) * 4;
    const int width = r.width();
    if (width == 1) {
        // One pixel column: a word in every row.
        for (int y = r.top(); y <= r.bottom(); ++y, row += bytesPerLine) {
            *reinterpret_cast<std::uint32_t*>(row) = pixel;
        }
        return;
    }
    for (int y = r.top(); y <= r.bottom(); ++y, row += bytesPerLine) {
        std::fill_n(reinterpret_cast<std::uint32_t*>(row), width, pixel);
    }
}

}  // namespace

bool FillRectsInRaster(QPainter& p, const std::vector<QRect>& rects, const QColor& colour) {
    if (!p.isActive() || !colour.isValid() || colour.alpha() != 255) return false;
    QPaintEngine* engine = p.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
    // The device the engine paints into: the image itself, or the backing
    // store's image a widget's paint is redirected to.
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) return false;
    QImage& image = *static_cast<QImage*>(device);
    // A shared image would be copied by bits(), away from the painter's.
    if (!IsWordPixel(image.format()) || !image.isDetached()) return false;
    const QPainter::CompositionMode mode = p.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) {
        return false;
    }
    if (p.opacity() != 1.0) return false;
    // A clip of the painter's own may be a path, which the engine cuts
    // pixel by pixel in its own way.
    if (p.hasClipping()) return false;
    // Logical to image pixels: the redirection of a widget's paint (and
    // nothing else) shifts by whole pixels.
    const QTransform& t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate) return false;
    const double dx = t.dx();
    const double dy = t.dy();
    if (dx != std::round(dx) || dy != std::round(dy) || std::abs(dx) > 1e6 || std::abs(dy) > 1e6) {
        return false;
    }
    const QPoint offset(static_cast<int>(dx), static_cast<int>(dy));

    // What the painter may paint: the image, cut to the system clip (a
    // widget's paint: the region being repainted), in image pixels.
    QRegion clip(image.rect());
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) clip &= system;
    if (clip.isEmpty() || rects.empty()) return true;

    const std::uint32_t pixel = colour.rgba();
    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const QRect bounds = clip.boundingRect();
    const bool oneRect = clip.rectCount() == 1;
    for (const QRect& logical : rects) {
        if (logical.isEmpty()) continue;
        const QRect r = logical.translated(offset);
        if (oneRect) {
            const QRect inside = r.intersected(bounds);
            if (!inside.isEmpty()) FillInside(bits, bytesPerLine, inside, pixel);
            continue;
        }
        if (!r.intersects(bounds)) continue;
        for (const QRect& c : clip) {
            const QRect inside = r.intersected(c);
            if (!inside.isEmpty()) FillInside(bits, bytesPerLine, inside, pixel);
        }
    }
    return true;
}

void FillRects(QPainter& p, const std::vector<QRect>& rects, const QColor& colour) {
    if (rects.empty() || FillRectsInRaster(p, rects, colour)) return;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRects(rects.data(), static_cast<int>(rects.size()));
    p.restore();
}

}  // namespace korvin::ui
