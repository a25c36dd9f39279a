// Reading back what the test scheduler printed: the PDF's page count and
// its first page rasterised (poppler's pdfinfo and pdftoppm), the paper and
// printable area the queue's driver gives a paper size, and a few pixel
// measures on the raster.
#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <string>

namespace korvin::printtest {

// Raster resolution: two raster pixels to the point.
inline constexpr int kRasterDpi = 144;
inline constexpr double kPixelsPerPoint = kRasterDpi / 72.0;

struct PrintedPdf {
    std::string problem;  // empty when the file was read
    int pages = 0;
    QImage firstPage;  // at kRasterDpi, RGB32
};
PrintedPdf ReadPrintedPdf(const std::string& path);

// A paper size of a driver (PPD) file, in points, the printable area
// measured from the paper's top-left corner.
struct PaperArea {
    QSizeF paper;
    QRectF printable;
};
std::optional<PaperArea> DriverPaperArea(const std::string& driverPath, const std::string& size);

// The bounding box of the pixels that are not paper white.
QRect InkBox(const QImage& raster);
// The largest difference of one colour channel.
int ColourDistance(QRgb a, QRgb b);
// Whether every pixel within radius of at is within tolerance of the one
// at at (and inside the image).
bool Uniform(const QImage& image, QPoint at, int radius, int tolerance);

}  // namespace korvin::printtest
