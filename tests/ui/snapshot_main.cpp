// Renders the main window to a PNG (for looking at the layout):
//   ui_snapshot_main out.png [connected]
// With "connected" the worker runs on the simulated instrument first.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/ui/main_dlg.h"
#include "data/acq_settings.h"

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
    const bool ok = dlg.grab().save(QString::fromLocal8Bit(argv[1]));
    korvin::UnregisterNoticeWindow(kSlotMain);
    if (connected) JoinCommWorker();
    return ok ? 0 : 1;
}
