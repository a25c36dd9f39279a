// The yardstick of the start-up benchmark: a Qt program that shows one
// empty dialog of the main window's size (640 x 450) and runs it.
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setFixedSize(640, 450);
    dialog.setWindowTitle(QStringLiteral("KORVIN"));
    return dialog.exec();
}
