// The Standard Memory window offscreen: the tabs after downloads, the block
// shown between openings, a block beyond those in use, the list and its
// summary, and the arrow keys on the tab strip.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "app/link/messages.h"
#include "app/shell/notice_router.h"
#include "app/windows/mem_texts.h"
#include "app/windows/std_memory_dlg.h"
#include "tests/support/time_zone_guard.h"
#include "tests/ui/probe.h"
#include "tests/ui/recording_ui_port.h"
#include "tests/windows/mem_window_fixture.h"

namespace korvin::ui {
namespace {

using test::StdImageOf;

struct StdWindow : ::testing::Test {
    NoticeRouter router;
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    std::unique_ptr<CSingleModeDlg> w;

    void SetUp() override {
        test::ResetLinkWords();
        CreateSharedFonts();
    }
    void Open() {
        w = std::make_unique<CSingleModeDlg>();
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    // A completed download of img, as the worker reports it.
    void Downloaded(const StdMemImage& img) {
        ReplaceStdImage(img);
        w->DeliverWorkerNotice(UWM_STD_STATE, static_cast<std::uint32_t>(MemState::Offline), 0);
    }
    void Paint() { (void)test::Grab(*w); }
};

TEST_F(StdWindow, TabsFollowTheDownloadsAndTheBlockShownIsKept) {
    ReplaceStdImage(StdImageOf({3, 3, 3, 3, 3}));
    Open();
    EXPECT_EQ(currentStdBlock, 0) << "blocks and none current: block 0";
    EXPECT_EQ(w->Tabs().GetItemCount(), 5);
    EXPECT_EQ(w->Tabs().TabText(4), QStringLiteral("5"));

    // Three blocks after five: block 0 stays.
    Downloaded(StdImageOf({2, 2, 2}));
    EXPECT_EQ(w->Tabs().GetItemCount(), 3);
    EXPECT_EQ(currentStdBlock, 0);
    EXPECT_EQ(w->Tabs().GetCurSel(), 0);

    // A click on a tab; the block is shown again at the next opening.
    QTest::mouseClick(&w->Tabs(), Qt::LeftButton, {}, w->Tabs().tabRect(2).center());
    EXPECT_EQ(currentStdBlock, 2);
    w->reject();
    Open();
    EXPECT_EQ(currentStdBlock, 2);
    EXPECT_EQ(w->Tabs().GetCurSel(), 2);

    // An empty download: no tabs and no block to show, so empty boxes
    // rather than a zero-filled slot's dates of 1970.
    Downloaded(StdMemImage{});
    EXPECT_EQ(w->Tabs().GetItemCount(), 0);
    EXPECT_FALSE(w->FileSaveButton().isEnabled());
    EXPECT_EQ(currentStdBlock, -1);
    Paint();
    for (CTextBox* box : {&w->CountBox(), &w->MaxBox(), &w->StartBox(), &w->EndBox()}) {
        EXPECT_TRUE(box->Text().isEmpty()) << box->Text().toStdString();
    }
}

TEST_F(StdWindow, BlockBeyondThoseInUseShowsTheEmptySlotUntilATabIsChosen) {
    ReplaceStdImage(StdImageOf({3, 4, 5, 6, 7}));
    currentStdBlock = 4;
    Open();
    Paint();
    EXPECT_EQ(w->CountBox().Text(), QStringLiteral("7"));

    Downloaded(StdImageOf({3, 4, 5}));
    Paint();
    EXPECT_EQ(currentStdBlock, 4);
    EXPECT_EQ(w->CountBox().Text(), QStringLiteral("0"));
    EXPECT_EQ(w->MaxBox().Text(), QStringLiteral("0.0"));
    EXPECT_EQ(w->AveBox().Text(), QStringLiteral("0.0"));
    // No rows: the first row's number cell is blank.
    const Rect list = w->ListRect();
    const QImage img = test::Grab(*w);
    for (int x = list.left + 2; x < list.left + 38; ++x) {
        ASSERT_EQ(test::PixelAt(img, x, list.top + 36), kWhite) << x;
    }

    // Left on the strip steps back onto the last block in use.
    w->Tabs().setFocus();
    ASSERT_TRUE(w->Tabs().HasFocus());
    QTest::keyClick(&w->Tabs(), Qt::Key_Left);
    EXPECT_EQ(currentStdBlock, 2);
    Paint();
    EXPECT_EQ(w->CountBox().Text(), QStringLiteral("5"));
}

TEST_F(StdWindow, ListAndSummaryOfTheCurrentBlock) {
    const TimeZoneGuard utc("UTC0");  // the start time written out below is in UTC
    StdMemImage img = StdImageOf({2, 10});
    img[1].summary.setting = 2;  // m/min
    img[1].summary.max = 900.0f;
    img[1].summary.min = 10.0f;
    img[1].summary.ave = 20.0f;
    img[1].summary.last = 10.0f;
    ReplaceStdImage(img);
    currentStdBlock = 1;
    Open();
    Paint();
    EXPECT_EQ(w->CountBox().Text(), QStringLiteral("10"));
    EXPECT_EQ(w->MaxBox().Text(), QStringLiteral("1028.7"));
    EXPECT_EQ(w->MinBox().Text(), QStringLiteral("11.43"));
    EXPECT_EQ(w->StartBox().Text(), LocalDateTimeText(img[1].summary.startTime));
    EXPECT_EQ(w->EndBox().Text(), LocalDateTimeText(img[1].summary.stopTime));
    EXPECT_EQ(w->StartBox().Text(), QStringLiteral("01/15/2027 08:01:00"));

    // All ten rows in a list six rows high: the rows below are drawn past
    // its bottom (the window's edge cuts them off).
    QImage canvas = test::Canvas(800, 400);
    const Rect list{336, 24, 600, 24 + 7 * kStdRowHeight};
    {
        QPainter p(&canvas);
        StoreLock lock;
        w->PaintStdList(p, list);
    }
    auto inked = [&](int row) {
        const int y0 = list.top + kStdRowHeight * row;
        for (int y = y0 + 4; y < y0 + 20; ++y) {
            for (int x = list.left + 130; x < list.left + 176; ++x) {
                if (test::PixelAt(canvas, x, y) == kBlack) return true;
            }
        }
        return false;
    };
    for (int row = 1; row <= 10; ++row) EXPECT_TRUE(inked(row)) << row;
    EXPECT_FALSE(inked(11));
    // The grid in block 1's colour stops at the list's bottom.
    EXPECT_EQ(test::PixelAt(canvas, list.left + 40, list.bottom - 1),
              static_cast<Colour>(BlockColour(1)));
    EXPECT_EQ(test::PixelAt(canvas, list.left + 40, list.bottom + 5), test::kCanvas);
}

TEST_F(StdWindow, ArrowsSwitchBlocksOnlyWhileTheStripHasTheFocus) {
    ReplaceStdImage(StdImageOf({1, 1, 1}));
    Open();
    ASSERT_EQ(currentStdBlock, 0);
    struct Row {
        QWidget* focus;
        int key;
        int want;
    };
    CBlockTabCtrl* tabs = &w->Tabs();
    const Row rows[] = {
        {tabs, Qt::Key_Right, 1},
        {tabs, Qt::Key_Down, 2},
        {tabs, Qt::Key_Right, 2},
        {tabs, Qt::Key_Up, 1},
        {tabs, Qt::Key_Left, 0},
        {tabs, Qt::Key_Left, 0},
        {&w->PrintButton(), Qt::Key_Right, 0},
        {&w->PrintButton(), Qt::Key_Down, 0},
    };
    for (const Row& r : rows) {
        r.focus->setFocus();
        QKeyEvent press(QEvent::KeyPress, r.key, Qt::NoModifier);
        QApplication::sendEvent(r.focus, &press);
        EXPECT_EQ(currentStdBlock, r.want);
        EXPECT_EQ(tabs->GetCurSel(), r.want);
        // On the strip the key is the window's, consumed even at the ends.
        if (r.focus == tabs) {
            EXPECT_TRUE(press.isAccepted());
        }
    }
}

}  // namespace
}  // namespace korvin::ui
