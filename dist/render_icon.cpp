// Build-time tool: writes the program icon, as the program draws it, into a
// hicolor icon tree: <folder>/<n>x<n>/apps/<name>.png for every size given.
//   korvin_render_icon <folder> <name> <size>...
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

#include "app/ui/program_icon.h"

// Draws and saves one PNG per size, in argument order, and stops at the first failure, leaving
// earlier files in place. Exit code 2 means bad arguments, 1 a failed write.
int main(int argc, char** argv) {
    // QPixmap needs a live QGuiApplication, so this comes before any drawing.
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: korvin_render_icon <folder> <name> <size>...\n");
        return 2;
    }
    const QString root = args.at(1);
    const QString name = args.at(2);
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "korvin_render_icon: bad size %s\n", qPrintable(args.at(i)));
            return 2;
        }
        // Both %2 take the same number: root out and size 48 give out/48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        const QPixmap pixmap = korvin::ui::DrawProgramIcon(size);
        // mkpath also succeeds when the folder exists; the size test stops a null or wrongly
        // scaled pixmap before saving.
        if (!QDir().mkpath(dir) || pixmap.size() != QSize(size, size) ||
            !pixmap.save(file, "PNG")) {
            std::fprintf(stderr, "korvin_render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
