/*
 * Renders the graph off screen and stores it as a PNG or PDF file. The save command builds a file
 * request, gets a path from the installed file interface or a local Qt one, and hands it to the
 * writer, which picks the format from the end of the name alone. Both formats share one drawing
 * routine. Output goes through a QSaveFile, so a failure before the commit leaves an existing
 * target as it was.
 */
#include "app/windows/graph_picture.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSettings>
#include <algorithm>

#include "app/files/qt/data_set_files.h"
#include "app/ui/paint_helpers.h"
#include "app/windows/real_graph_paint.h"

namespace korvin::ui {
namespace {

// Screen pixels per inch of the PDF page: one drawing unit is one pixel.
constexpr int kPdfResolution = 96;

bool IsPdfName(const QString& path) {
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

void DrawPicture(QPainter& p, const QSize& size) {
    const Rect client{0, 0, size.width(), size.height()};
    FillSolid(p, client, kWhite);
    PaintRealGraph(p, client, nullptr, nullptr, nullptr);
    // The window's top band, where its clock and buttons are, stays white.
    FillSolid(p, Rect{0, 0, size.width(), kGraphTopBand}, kWhite);
}

QString SaveFolderPattern() {
    // The CSV saves remember their folder as the folder followed by *.csv.
    const QSettings profile(QSettings::NativeFormat, QSettings::UserScope,
                            QStringLiteral("TAVELCO"), QStringLiteral("KORVIN"));
    const QString remembered =
        profile.value(QString::fromLatin1(kFileSaveDirKey), QString()).toString();
    const qsizetype cut = std::max(remembered.lastIndexOf(QLatin1Char('/')),
                                   remembered.lastIndexOf(QLatin1Char('\\')));
    return remembered.left(cut + 1) + QStringLiteral("*.png");
}

}  // namespace

bool WriteGraphPicture(const QString& path, const QSize& size, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    if (IsPdfName(path)) {
        QPdfWriter pdf(&file);
        pdf.setResolution(kPdfResolution);
        // A point is 1/72 inch: 960 pixels become 720 points, which at 96 units per inch are 960
        // drawing units again.
        const QSizeF points(size.width() * 72.0 / kPdfResolution,
                            size.height() * 72.0 / kPdfResolution);
        pdf.setPageSize(QPageSize(points, QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        if (!p.begin(&pdf)) {
            if (error) *error = QStringLiteral("The PDF document could not be started.");
            file.cancelWriting();
            return false;
        }
        DrawPicture(p, size);
        // Ending the painter writes the rest of the document to the file, so it must come before
        // the commit.
        p.end();
    } else {
        // A new QImage has undefined pixels; the white fill that starts the drawing covers them
        // all.
        QImage image(size, QImage::Format_RGB32);
        {
            QPainter p(&image);
            DrawPicture(p, size);
        }
        QImageWriter writer(&file, "png");
        if (!writer.write(image)) {
            if (error) *error = writer.errorString();
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool SaveGraphPictureAs(QWidget* owner, const QSize& size) {
    QtCsvFileUi builtIn;
    CsvFileUi* ui = InstalledCsvFileUi();
    // The fallback is declared at function level because ui is used until the end.
    if (ui == nullptr) ui = &builtIn;
    CsvFileRequest request;
    request.save = true;
    request.initialName = SaveFolderPattern();
    request.defaultSuffix = QStringLiteral("png");
    request.filters = {QStringLiteral("PNG Image (*.png)"), QStringLiteral("PDF Document (*.pdf)")};
    const QString path = ui->ChooseFile(owner, request);
    // An empty path means no file was chosen, so nothing is reported.
    if (path.isEmpty()) return false;
    QString reason;
    if (WriteGraphPicture(path, size, &reason)) return true;
    ui->ShowWriteFailure(owner, path, reason);
    return false;
}

}  // namespace korvin::ui
