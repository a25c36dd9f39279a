/*
 * Turns a printed PDF and a driver's text into sizes and pixels that a test can compare. The PDF
 * work is done by poppler's tools through RunTool, and their failures come back as text in
 * problem. Paper sizes are in points from the top-left corner, as the raster is, so multiplying by
 * kPixelsPerPoint gives raster positions. The raster is converted to RGB32 because InkBox reads
 * its scan lines as QRgb.
 */
#include "tests/print/printed_page.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/print/test_processes.h"

namespace korvin::printtest {

PrintedPdf ReadPrintedPdf(const std::string& path) {
    PrintedPdf pdf;
    const ToolResult info = RunTool("pdfinfo", {path});
    if (info.exitCode != 0) {
        pdf.problem = "pdfinfo: " + info.output;
        return pdf;
    }
    // pdfinfo prints other lines before this one, so ^ has to match at line starts, not just at
    // the start of the text.
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(QString::fromStdString(info.output));
    if (!m.hasMatch()) {
        pdf.problem = "pdfinfo gives no page count: " + info.output;
        return pdf;
    }
    pdf.pages = m.captured(1).toInt();
    // The folder is deleted on return, so the image has to be in memory by then.
    QTemporaryDir dir;
    const std::string prefix = dir.path().toStdString() + "/page";
    // With -singlefile the output name is the prefix plus .png, with no page number to predict.
    const ToolResult raster = RunTool("pdftoppm", {"-r", std::to_string(kRasterDpi), "-f", "1",
                                                   "-l", "1", "-singlefile", "-png", path, prefix});
    if (raster.exitCode != 0) {
        pdf.problem = "pdftoppm: " + raster.output;
        return pdf;
    }
    pdf.firstPage =
        QImage(QString::fromStdString(prefix + ".png")).convertToFormat(QImage::Format_RGB32);
    if (pdf.firstPage.isNull()) pdf.problem = "pdftoppm wrote no readable page";
    return pdf;
}

std::optional<PaperArea> DriverPaperArea(const std::string& driverPath, const std::string& size) {
    std::ifstream in(driverPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QString all = QString::fromStdString(text);
    const QString name = QRegularExpression::escape(QString::fromStdString(size));
    // Finds a line such as *PaperDimension A4/A4: "595 842" and splits the quoted part. The / or :
    // required after the name keeps A4 from matching A4Small.
    const auto numbers = [&](const QString& keyword, int count) -> std::optional<QList<double>> {
        const QRegularExpression re(
            QStringLiteral("^\\*%1 %2[/:][^\"]*\"([^\"]*)\"").arg(keyword, name),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(all);
        if (!m.hasMatch()) return std::nullopt;
        QList<double> values;
        for (const QString& part : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            values << part.toDouble();
        }
        if (values.size() != count) return std::nullopt;
        return values;
    };
    const auto paper = numbers(QStringLiteral("PaperDimension"), 2);
    const auto area = numbers(QStringLiteral("ImageableArea"), 4);
    if (!paper || !area) return std::nullopt;
    // The driver measures from the bottom-left corner.
    const double height = (*paper)[1];
    PaperArea result;
    result.paper = QSizeF((*paper)[0], height);
    // With height 842 and the area "18 40 577 806", top becomes 842 - 806 = 36 and bottom 842 - 40
    // = 802.
    result.printable =
        QRectF(QPointF((*area)[0], height - (*area)[3]), QPointF((*area)[2], height - (*area)[1]));
    return result;
}

QRect InkBox(const QImage& raster) {
    // These start values let the first ink pixel set all four sides; right still at -1 after the
    // scan means a blank page.
    int left = raster.width();
    int right = -1;
    int top = raster.height();
    int bottom = -1;
    for (int y = 0; y < raster.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(raster.constScanLine(y));
        for (int x = 0; x < raster.width(); ++x) {
            // A grey of 231 is 24 from white and counts as paper; 230 is ink.
            if (ColourDistance(line[x], qRgb(255, 255, 255)) <= 24) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

int ColourDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

bool Uniform(const QImage& image, QPoint at, int radius, int tolerance) {
    const QRect around(at.x() - radius, at.y() - radius, 2 * radius + 1, 2 * radius + 1);
    // A square that crosses the image edge fails here, before a pixel outside is read.
    if (!image.rect().contains(around)) return false;
    const QRgb centre = image.pixel(at);
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            if (ColourDistance(image.pixel(x, y), centre) > tolerance) return false;
        }
    }
    return true;
}

}  // namespace korvin::printtest
