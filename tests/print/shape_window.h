// Windows of known shapes and colours for the print tests, on the
// program's window base: the top two thirds red on the left half and blue
// on the right, the bottom third green, and a PRINT button in the red part.
#pragma once

#include <QPainter>
#include <QPushButton>
#include <QSize>
#include <vector>

#include "app/ui/program_window.h"
#include "app/windows/print_window.h"

namespace korvin::ui {

struct KnownPixel {
    QPoint client;  // in the window's client area
    QRgb colour;
};

class ShapeWindow : public ProgramWindow {
public:
    static constexpr QRgb kLeft = qRgb(200, 40, 40);
    static constexpr QRgb kRight = qRgb(40, 60, 200);
    static constexpr QRgb kBottom = qRgb(40, 160, 70);

    // outer is the fixed outer size, frame included.
    ShapeWindow(int slot, const QSize& outer) : ProgramWindow(slot) {
        auto* print = new QPushButton(QStringLiteral("&Print"), this);
        print->setGeometry(16, 16, 96, 32);
        connect(print, &QPushButton::clicked, this, [this] { PrintWindowImage(this); });
        OpenWindow(QStringLiteral("KORVIN print test"), outer);
    }

    // The middles of the three fields, for the window's size now.
    static std::vector<KnownPixel> Fields(const QWidget* w) {
        const int split = w->height() * 2 / 3;
        return {{{w->width() / 4, split / 2}, kLeft},
                {{w->width() * 3 / 4, split / 2}, kRight},
                {{w->width() / 2, (split + w->height()) / 2}, kBottom}};
    }

protected:
    void Paint(QPainter& p, QPaintEvent*) override {
        const int w = width();
        const int h = height();
        const int split = h * 2 / 3;
        p.fillRect(0, 0, w / 2, split, QColor(kLeft));
        p.fillRect(w / 2, 0, w - w / 2, split, QColor(kRight));
        p.fillRect(0, split, w, h - split, QColor(kBottom));
    }
};

}  // namespace korvin::ui
