#include "app/ui/about_dlg.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/ui_port.h"

namespace korvin::ui {

int TitleBarWidth(const QString& title) {
    int width = 0;
    for (QFont font : {QFontDatabase::systemFont(QFontDatabase::TitleFont), QApplication::font()}) {
        font.setBold(true);
        const QFontMetrics metrics(font);
        // The icon and up to four buttons, each about as wide as the bar is
        // high, and the bar's margins: seven bar heights in all.
        const int bar = metrics.height() + 8;
        width = std::max(width, metrics.horizontalAdvance(title) + 7 * bar);
    }
    return width;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, kBoxFrameFlags) {
    setWindowTitle(QString::fromLatin1(kAboutTitle));
    auto* icon = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) icon->setPixmap(appIcon.pixmap(32, 32));
    auto* text = new QLabel(QString::fromLatin1(kAboutText), this);
    text->setObjectName(QStringLiteral("aboutText"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(ok, 0, Qt::AlignRight);
    // Wide enough that the window manager shows the whole title.
    const QSize content = sizeHint();
    setFixedSize(std::max(content.width(), TitleBarWidth(windowTitle())), content.height());
}

}  // namespace korvin::ui
