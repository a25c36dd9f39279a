// Renders the main window to a PNG (for looking at the layout):
//   ui_snapshot_main out.png [connected|idle] [x,y,w,h,scale]
// With "connected" the worker runs on the simulated instrument first; the
// last argument saves only that part of the window, magnified.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QTest>

#include "app/data/acq_settings.h"
#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/ui/main_dlg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const bool connected = argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("connected");
    korvin::LoadSettings();
    InitDataStores(300);
    korvin::CreateSharedFonts();
    korvin::NoticeRouter router;
    CMainDlg dlg;
    dlg.show();
    if (connected) {
        StartCommWorker(router);
        QElapsedTimer t;
        t.start();
        while (ShownStates.connection.load() != 1 && t.elapsed() < 5000) QTest::qWait(20);
        QTest::qWait(200);
    }
    dlg.update();
    QApplication::processEvents();
    QImage img = dlg.grab().toImage();
    if (argc > 3) {
        const QStringList v = QString::fromLatin1(argv[3]).split(QLatin1Char(','));
        if (v.size() == 5) {
            const int scale = v[4].toInt();
            img = img.copy(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
            img = img.scaled(img.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
    }
    const bool ok = img.save(QString::fromLocal8Bit(argv[1]));
    korvin::UnregisterNoticeWindow(kSlotMain);
    if (connected) JoinCommWorker();
    return ok ? 0 : 1;
}
