#include "app/ui/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvin::ui {

// Drawn on a 64-unit grid and scaled: a dark body, the light display with
// three bars for the digits, and the dial ring below it.
QPixmap DrawProgramIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    QPainterPath body;
    body.addRoundedRect(QRectF(6, 2, 52, 60), 10, 10);
    p.fillPath(body, QColor(48, 52, 60));
    p.setPen(QPen(QColor(20, 22, 26), 2));
    p.drawPath(body);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 230, 206));
    p.drawRoundedRect(QRectF(12, 8, 40, 20), 3, 3);
    p.setBrush(QColor(30, 34, 30));
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(16 + i * 12, 16, 8, 4));

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(240, 240, 240), 3));
    p.drawEllipse(QPointF(32, 45), 11, 11);
    p.setPen(QPen(QColor(0, 120, 215), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 45), QPointF(39, 38));
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(DrawProgramIcon(size));
    return icon;
}

}  // namespace korvin::ui
