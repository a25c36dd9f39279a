// Rectangles filled straight into the painter's image against the painter's
// own fill of them: the same pixels in every image the painter paints
// unscaled (translated, a widget's paint redirected into an image with a
// region to repaint), and nothing written where it cannot (scaling, a clip
// of the painter's own, opacity, another composition mode or format, a
// colour that is not opaque).
#include "app/windows/raster_fill.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <random>
#include <string>

namespace korvin::ui {
namespace {

// Thin columns and wider blocks, some reaching past every edge of a 200 x
// 150 picture and far beyond it.
std::vector<QRect> SomeRects() {
    std::mt19937 rng(24);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<QRect> rects;
    for (int i = 0; i < 120; ++i) rects.emplace_back(any(-20, 220), any(-60, 160), 1, any(1, 90));
    for (int i = 0; i < 20; ++i)
        rects.emplace_back(any(-30, 210), any(-30, 160), any(2, 40), any(1, 30));
    rects.emplace_back(-5000, -5000, 1, 20000);
    rects.emplace_back(50, 40, 0, 10);  // empty
    return rects;
}

QImage Blank(QImage::Format format) {
    QImage image(200, 150, format);
    image.fill(QColor(250, 240, 230));
    return image;
}

// What the painter itself makes of the rects, with the state set up by
// prepare.
QImage PainterFill(QImage image, const std::vector<QRect>& rects, const QColor& colour,
                   const std::function<void(QPainter&)>& prepare) {
    QPainter p(&image);
    prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRects(rects.data(), static_cast<int>(rects.size()));
    return image;
}

TEST(RasterFill, SamePixelsAsThePaintersFill) {
    const std::vector<QRect> rects = SomeRects();
    struct Row {
        const char* name;
        QImage::Format format;
        std::function<void(QPainter&)> prepare;
    };
    const auto none = [](QPainter&) {};
    // clang-format off
    const Row rows[] = {
        {"RGB32", QImage::Format_RGB32, none},
        {"ARGB32", QImage::Format_ARGB32, none},
        {"ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied, none},
        {"translated", QImage::Format_RGB32, [](QPainter& p) { p.translate(37, -12); }},
        {"translated back and forth", QImage::Format_RGB32, [](QPainter& p) { p.translate(-80, 45); p.translate(20, 5); }},
        {"source mode", QImage::Format_RGB32, [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); }},
    };
    // clang-format on
    const QColor colours[] = {Qt::black, QColor(12, 200, 90)};
    for (const Row& row : rows) {
        for (const QColor& colour : colours) {
            SCOPED_TRACE(std::string(row.name) + " " + colour.name().toStdString());
            const QImage expected = PainterFill(Blank(row.format), rects, colour, row.prepare);
            QImage direct = Blank(row.format);
            bool written = false;
            {
                QPainter p(&direct);
                row.prepare(p);
                written = FillRectsInRaster(p, rects, colour);
            }
            EXPECT_TRUE(written);
            EXPECT_EQ(direct, expected);
        }
    }
}

TEST(RasterFill, NothingWrittenWhereThePainterMustFill) {
    const std::vector<QRect> rects = SomeRects();
    struct Row {
        const char* name;
        QImage::Format format;
        QColor colour;
        std::function<void(QPainter&)> prepare;
    };
    const auto none = [](QPainter&) {};
    // clang-format off
    const Row rows[] = {
        {"scaled", QImage::Format_RGB32, Qt::black, [](QPainter& p) { p.scale(2.0, 2.0); }},
        {"rotated", QImage::Format_RGB32, Qt::black, [](QPainter& p) { p.rotate(3.0); }},
        {"half a pixel", QImage::Format_RGB32, Qt::black, [](QPainter& p) { p.translate(0.5, 0.0); }},
        {"clipped", QImage::Format_RGB32, Qt::black, [](QPainter& p) { p.setClipRect(10, 10, 50, 50); }},
        {"opacity", QImage::Format_RGB32, Qt::black, [](QPainter& p) { p.setOpacity(0.5); }},
        {"xor", QImage::Format_ARGB32_Premultiplied, Qt::black, [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Xor); }},
        {"16-bit image", QImage::Format_RGB16, Qt::black, none},
        {"8-bit image", QImage::Format_Grayscale8, Qt::black, none},
        {"translucent colour", QImage::Format_RGB32, QColor(0, 0, 0, 128), none},
        {"invalid colour", QImage::Format_RGB32, QColor(), none},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage blank = Blank(row.format);
        QImage image = Blank(row.format);
        bool written = true;
        {
            QPainter p(&image);
            row.prepare(p);
            written = FillRectsInRaster(p, rects, row.colour);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(image, blank);
        // FillRects then leaves it to the painter, with the same outcome.
        QImage filled = Blank(row.format);
        {
            QPainter p(&filled);
            row.prepare(p);
            FillRects(p, rects, row.colour);
        }
        EXPECT_EQ(filled, PainterFill(Blank(row.format), rects, row.colour, row.prepare));
    }
}

// A widget whose paint fills the rects one way or the other.
class FillWidget : public QWidget {
public:
    FillWidget(std::vector<QRect> rects, bool direct) : rects_(std::move(rects)), direct_(direct) {
        resize(160, 120);
    }
    bool written = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(10, 20, 30));
        if (direct_) {
            written = FillRectsInRaster(p, rects_, Qt::black);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRects(rects_.data(), static_cast<int>(rects_.size()));
        }
    }

private:
    std::vector<QRect> rects_;
    bool direct_;
};

// A widget's paint redirected into an image at an offset, with a region to
// repaint of two parts: the fill lands where the painter's does, inside
// the region only.
TEST(RasterFill, AWidgetsPaintRedirectedIntoAnImage) {
    const std::vector<QRect> rects = SomeRects();
    const QRegion part = QRegion(5, 5, 60, 100) + QRegion(90, 30, 50, 40);
    for (const QPoint offset : {QPoint(0, 0), QPoint(23, 17)}) {
        SCOPED_TRACE(offset.x());
        FillWidget byPainter(rects, false);
        FillWidget direct(rects, true);
        QImage expected = Blank(QImage::Format_ARGB32_Premultiplied);
        QImage image = Blank(QImage::Format_ARGB32_Premultiplied);
        byPainter.render(&expected, offset, part, QWidget::RenderFlags());
        direct.render(&image, offset, part, QWidget::RenderFlags());
        EXPECT_TRUE(direct.written);
        EXPECT_EQ(image, expected);
    }
}

}  // namespace
}  // namespace korvin::ui
