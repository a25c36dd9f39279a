// The like-for-like yardstick of the start-up benchmark: a Qt program that
// shows one dialog of the main window's size (640 x 450) with one line of
// text in the caption font and one line edit in the numeric font, both made
// as the program makes its two fonts from the built-in settings (Arial,
// sans-serif hint, normal weight, variable pitch, the pixel size that gives
// a 16-pixel character cell, measured before the window is made), and runs
// it.  What it takes to map is the floor of a window that shows text in
// those fonts.
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

namespace {

// A font of the face whose character cell (ascent plus descent) is cell
// pixels high.
QFont CellFont(const QString& face, int cell) {
    QFont f;
    f.setFamily(face);
    f.setStyleHint(QFont::SansSerif);
    f.setFixedPitch(false);
    f.setWeight(QFont::Normal);
    f.setPixelSize(cell);
    const int height = QFontMetrics(f).height();
    if (height > 0 && height != cell) f.setPixelSize(qMax(1, cell * cell / height));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QFont caption = CellFont(QStringLiteral("Arial"), 16);
    const QFont numeric = CellFont(QStringLiteral("Arial"), 16);
    QDialog dialog;
    dialog.setFixedSize(640, 450);
    dialog.setWindowTitle(QStringLiteral("KORVIN"));
    QLabel text(QStringLiteral("Analog output"), &dialog);
    text.setFont(caption);
    text.setGeometry(234, 198, 96, 26);
    QLineEdit edit(QStringLiteral("1000"), &dialog);
    edit.setFont(numeric);
    edit.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit.setGeometry(346, 202, 70, 18);
    return dialog.exec();
}
