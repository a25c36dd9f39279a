// The USB Mode window offscreen.
#include "app/windows/real_mode_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/files/qt/data_set_files.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/ui/notice.h"

namespace korvin::ui {
namespace {

struct Ui : CsvFileUi {
    int asked = 0;
    QString ChooseFile(QWidget*, const CsvFileRequest&) override {
        ++asked;
        return {};
    }
    void ShowWriteFailure(QWidget*, const QString&, const QString&) override {}
};

TEST(RealModeProbe, RestoreClick) {
    InitDataStores(300);
    CreateSharedFonts();
    Ui ui;
    SetCsvFileUi(&ui);
    CRealModeDlg dlg;
    dlg.show();
    EXPECT_TRUE(dlg.FileRestoreButton().isEnabled());
    QTest::mouseClick(&dlg.FileRestoreButton(), Qt::LeftButton);
    EXPECT_EQ(ui.asked, 1);
    SetCsvFileUi(nullptr);
    korvin::UnregisterNoticeWindow(kSlotUsbMode);
}

}  // namespace
}  // namespace korvin::ui
