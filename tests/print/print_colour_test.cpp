// The printed page keeps the screen's colours: the print code asks for
// colour whatever the queue's description says, on a PDF printer here (no
// print system).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "app/windows/print_window.h"

namespace korvin::ui {
namespace {

// A queue without a colour description comes up in greyscale; Qt's PDF
// output then writes every picture as grey.
TEST(PrintColourTest, PictureIsPrintedInColourOnAGreyscaleQueue) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setColorMode(QPrinter::GrayScale);

    QImage picture(64, 40, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));  // the list's selection blue

    ASSERT_TRUE(PrintPicture(printer, picture));
    EXPECT_EQ(printer.colorMode(), QPrinter::Color);
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The colour space of each image on the page (the page's resources list
    // a grey space among others whatever the mode).
    const QString text = QString::fromLatin1(pdf.readAll());
    const QRegularExpression image(QStringLiteral("/Subtype /Image[^>]*/ColorSpace /(\\w+)"));
    QStringList spaces;
    for (const QRegularExpressionMatch& m : image.globalMatch(text)) spaces << m.captured(1);
    EXPECT_EQ(spaces, QStringList{QStringLiteral("DeviceRGB")});
}

}  // namespace
}  // namespace korvin::ui
