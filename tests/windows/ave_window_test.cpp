// The Average Memory window offscreen: the first selection after a
// download, the bars of a narrow list, the arrow keys whatever has the
// focus, the wheel, clicks on the rows and the header, and the boxes of the
// selected record.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWheelEvent>

#include "app/link/messages.h"
#include "app/shell/notice_router.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/mem_texts.h"
#include "tests/ui/probe.h"
#include "tests/ui/recording_ui_port.h"
#include "tests/windows/mem_window_fixture.h"

namespace korvin::ui {
namespace {

using test::AveImageOf;

struct AveWindow : ::testing::Test {
    NoticeRouter router;
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    std::unique_ptr<CMultiModeDlg> w;

    void SetUp() override {
        test::ResetLinkWords();
        CreateSharedFonts();
    }
    // listWidth and rows: the list area's size.
    void Open(int listWidth = 432, int rows = 10) {
        w = std::make_unique<CMultiModeDlg>();
        w->setMinimumSize(0, 0);
        w->resize(kMemPanelRight + listWidth + 18, (rows + 1) * kAveRowHeight + 18);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_EQ(w->ListRect().Width(), listWidth);
        ASSERT_EQ(w->View().v, rows);
    }
    void Downloaded(int records) {
        ReplaceAveImage(AveImageOf(records));
        w->DeliverWorkerNotice(UWM_AVE_STATE, static_cast<std::uint32_t>(MemState::Offline), 0);
    }
    void Key(QWidget* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        EXPECT_TRUE(press.isAccepted());
    }
    void Paint() { (void)test::Grab(*w); }
};

TEST_F(AveWindow, FirstSelectionComesWithADownloadThatHoldsRecords) {
    ReplaceAveImage(AveImageOf(5));
    Open();
    Paint();
    EXPECT_EQ(w->View().s, -1) << "nothing selected at opening";
    EXPECT_TRUE(w->MaxBox().Text().isEmpty());
    Key(&w->DownloadButton(), Qt::Key_Down);
    EXPECT_EQ(w->View().s, -1);

    // An empty download: no selection, empty boxes, nothing to save.
    Downloaded(0);
    Paint();
    EXPECT_EQ(w->View().s, -1);
    EXPECT_TRUE(w->CountBox().Text().isEmpty());
    EXPECT_FALSE(w->FileSaveButton().isEnabled());

    Downloaded(5);
    EXPECT_EQ(w->View().s, 0);
    EXPECT_TRUE(w->FileSaveButton().isEnabled());
    Key(&w->FileSaveButton(), Qt::Key_Down);
    Key(&w->FileSaveButton(), Qt::Key_Down);
    EXPECT_EQ(w->View().s, 2);
    Paint();
    EXPECT_EQ(w->CountBox().Text(), QStringLiteral("5"));
    EXPECT_EQ(w->MaxBox().Text(), QStringLiteral("3000.0"));  // raw 50 in rpm
    EXPECT_EQ(w->StartBox().Text(), LocalDateTimeText(1'800'000'120));
    // A later download leaves the selection where it is.
    Downloaded(5);
    EXPECT_EQ(w->View().s, 2);
}

TEST_F(AveWindow, NarrowListScrollsItsColumnsWithTheArrowsWhateverHasTheFocus) {
    ReplaceAveImage(AveImageOf(30));
    Open(400, 10);
    QScrollBar& h = w->HorizontalBar();
    EXPECT_TRUE(h.isEnabled());
    EXPECT_EQ(h.pageStep(), 6);
    EXPECT_EQ(h.maximum(), 2);  // range 0 .. 7 with page 6
    QScrollBar& v = w->VerticalBar();
    EXPECT_TRUE(v.isEnabled());
    EXPECT_EQ(v.pageStep(), 10);
    EXPECT_EQ(v.maximum(), 20);  // range 0 .. 29 with page 10

    w->PrintButton().setFocus();
    Key(&w->PrintButton(), Qt::Key_Right);
    EXPECT_EQ(w->View().h, 1);
    EXPECT_EQ(h.value(), 1);
    EXPECT_EQ(QApplication::focusWidget(), &w->PrintButton()) << "the key moved no focus";
    Key(&w->PrintButton(), Qt::Key_Right);
    Key(&w->PrintButton(), Qt::Key_Right);
    EXPECT_EQ(w->View().h, 2);
    Key(&w->ClearButton(), Qt::Key_Left);
    EXPECT_EQ(w->View().h, 1);

    // The list shows Start first now.
    const QImage img = test::Grab(*w);
    bool inked = false;
    for (int x = w->ListRect().left; x < w->ListRect().left + 38 && !inked; ++x) {
        for (int y = 4; y < 20 && !inked; ++y) inked = test::PixelAt(img, x, y) == kBlack;
    }
    EXPECT_TRUE(inked) << "the Start header where No. was";

    // All columns fit: the bar is off and the arrows do nothing.
    Open(480, 10);
    EXPECT_FALSE(w->HorizontalBar().isEnabled());
    Key(&w->PrintButton(), Qt::Key_Right);
    EXPECT_EQ(w->View().h, 0);
}

TEST_F(AveWindow, FewRecordsLeaveTheVerticalBarOff) {
    ReplaceAveImage(AveImageOf(3));
    Open(432, 10);
    EXPECT_FALSE(w->VerticalBar().isEnabled());
}

TEST_F(AveWindow, ScrollingCarriesTheSelectionAndTheHeaderSelectsTheRowAbove) {
    ReplaceAveImage(AveImageOf(30));
    Open(432, 10);
    Downloaded(30);
    ASSERT_EQ(w->View().s, 0);

    // The bar moves the rows; the selection comes along to the first row.
    w->VerticalBar().setValue(5);
    EXPECT_EQ(w->View().t, 5);
    EXPECT_EQ(w->View().s, 5);

    // The header row while record 5 is first: record 4, scrolled in.
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(w->ListRect().left + 100, 10));
    EXPECT_EQ(w->View().s, 4);
    EXPECT_EQ(w->View().t, 4);
    EXPECT_EQ(w->VerticalBar().value(), 4);
    // The third row.
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(w->ListRect().left + 100, 24 * 3 + 5));
    EXPECT_EQ(w->View().s, 6);
    // Left of the list: nothing.
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(200, 24 * 5 + 5));
    EXPECT_EQ(w->View().s, 6);

    // The wheel: a notch down is one record on, finer turns add up.
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(500, 100), QPointF(500, 100), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.get(), &e);
    };
    wheel(-120);
    EXPECT_EQ(w->View().s, 7);
    wheel(240);
    EXPECT_EQ(w->View().s, 5);
    wheel(-60);
    EXPECT_EQ(w->View().s, 5);
    wheel(-60);
    EXPECT_EQ(w->View().s, 6);

    // The selected row is filled and its figures are on the face's boxes.
    Paint();
    EXPECT_EQ(w->MaxBox().Text(), QStringLiteral("3000.0"));
    const Rect list = w->ListRect();
    const int row = w->View().s - w->View().t + 1;
    const QImage img = test::Grab(*w);
    EXPECT_EQ(test::PixelAt(img, list.left + 3, list.top + row * 24 + 3),
              static_cast<Colour>(AppColour(ColourId::APP_COLOR_TAB_C1)));
    EXPECT_EQ(test::PixelAt(img, list.left + 3, list.top + (row + 1) * 24 + 3), kWhite);
}

TEST_F(AveWindow, RestoreSelectsTheFirstRecordOfTheRestoredImage) {
    ReplaceAveImage(AveImageOf(30));
    Open(432, 10);
    Downloaded(30);
    w->VerticalBar().setValue(20);
    aveSaved.store(1);
    int records = 3;
    w->SetRestorer([&](QWidget*, int) {
        ReplaceAveImage(AveImageOf(records));
        return 1;
    });
    QTest::mouseClick(&w->FileRestoreButton(), Qt::LeftButton);
    // Three records under a list scrolled to 20: shown from the top.
    EXPECT_EQ(w->View().t, 0);
    EXPECT_EQ(w->View().s, 0);
    Paint();
    EXPECT_EQ(w->CountBox().Text(), QStringLiteral("3"));

    // A file with no records: nothing selected, nothing in the boxes.
    records = 0;
    QTest::mouseClick(&w->FileRestoreButton(), Qt::LeftButton);
    Paint();
    EXPECT_EQ(w->View().s, -1);
    EXPECT_TRUE(w->MaxBox().Text().isEmpty());
}

}  // namespace
}  // namespace korvin::ui
