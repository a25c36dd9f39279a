// The four owner-drawn controls, rendered and probed.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QStyleOptionViewItem>
#include <QWidget>
#include <ostream>
#include <string>

#include "app/ui/block_tab.h"
#include "app/ui/color_button.h"
#include "app/ui/color_combo.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/text_box.h"
#include "tests/ui/probe.h"

namespace korvin::ui {
namespace {

using test::Grab;
using test::PixelAt;

// The five colours all differ, so comparing one pixel for equality tells which of them painted it:
// face, pressed fill, text, highlight or shadow.
constexpr Colour kFace = Rgb(20, 200, 40);
constexpr Colour kPressed = Rgb(200, 30, 30);
constexpr Colour kText = Rgb(0, 0, 255);
constexpr Colour kHigh = Rgb(250, 250, 10);
constexpr Colour kShadow = Rgb(90, 10, 90);

// The order of the members matters. The button is destroyed before its parent, so it has left the
// parent's child list by then; a QWidget deletes the children it still has, which must not happen
// to a member object.
struct ButtonFixture : ::testing::Test {
    QWidget parent;
    CColorButton button;
    void SetUp() override {
        parent.resize(300, 100);
        // A Rect is left, top, right, bottom, with right and bottom exclusive: this button is 130
        // - 10 = 120 pixels wide and 36 - 10 = 26 high.
        button.Create(nullptr, QStringLiteral("&Start"), Rect{10, 10, 130, 36}, &parent, 1, kFace,
                      kPressed, kText, kHigh, kShadow);
        button.Show(nullptr);
    }
    // Fill inside the frame, the left edge and the right edge.
    ButtonLook Probe() {
        // The samples come from a single grab, at half height, so they show one state of the
        // button. For the 120 by 26 button y is 13, the left edge is x = 0, the right edge x =
        // 119, and x = 2 lies past the frame but before the centred caption.
        const QImage img = Grab(button);
        const int y = img.height() / 2;
        return {PixelAt(img, 2, y), PixelAt(img, 0, y), PixelAt(img, img.width() - 1, y),
                PixelAt(img, 0, y) != PixelAt(img, 1, 1)};
    }
};

TEST_F(ButtonFixture, CreateKeepsRectangleAndStartsHidden) {
    CColorButton fresh;
    fresh.Create(nullptr, QStringLiteral("x"), Rect{5, 6, 50, 30}, &parent, 7, kFace, kPressed);
    // isVisibleTo asks whether the button would show if the parent did. Plain isVisible would be
    // false here in any case, because the parent is never shown.
    EXPECT_FALSE(fresh.isVisibleTo(&parent));
    fresh.Show(nullptr);
    // QRect takes a width and a height where Rect takes right and bottom: 50 - 5 = 45 and 30 - 6 =
    // 24.
    EXPECT_EQ(fresh.geometry(), QRect(5, 6, 45, 24));
    EXPECT_EQ(fresh.Id(), 7);
}

TEST_F(ButtonFixture, LooksOfAnOrdinaryButton) {
    ButtonLook normal = Probe();
    EXPECT_EQ(normal.fill, kFace);
    EXPECT_EQ(normal.topLeft, kHigh);
    EXPECT_EQ(normal.bottomRight, kShadow);

    // setDown sets the held state without a mouse event. It is taken back before the button is
    // disabled, so that the third probe sees the disabled look alone.
    button.setDown(true);
    ButtonLook pressed = Probe();
    EXPECT_EQ(pressed.fill, kPressed);
    // Pressing swaps the two edge colours: the shadow moves to the left and the highlight to the
    // right, which makes the face look sunken.
    EXPECT_EQ(pressed.topLeft, kShadow);
    EXPECT_EQ(pressed.bottomRight, kHigh);
    button.setDown(false);

    button.setEnabled(false);
    ButtonLook disabled = Probe();
    // A disabled button gives up its own face colour for the system one but keeps its raised edges
    // in the colours passed to Create.
    EXPECT_EQ(disabled.fill, SysColour(SysRole::ButtonFace));
    EXPECT_EQ(disabled.topLeft, kHigh);
    EXPECT_EQ(disabled.bottomRight, kShadow);
}

// How many pixels of the image have colour c.
int PixelsOf(const QImage& img, Colour c) {
    // Exact matches count, each comparison adding 0 or 1. Blended pixels at the rim of a smoothed
    // letter are left out, so callers ask for none or for more than none, not for a certain
    // number.
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) n += PixelAt(img, x, y) == c;
    }
    return n;
}

// USB Mode's Start in the default colours: face and latched colour both the
// system face.  Latched (a run going) and disabled (nothing to start) must
// not look alike: the disabled one is raised and its caption greyed, in the
// shadow colour etched with the highlight, the latched one sunken with its
// caption in the text colour.
TEST_F(ButtonFixture, DisabledIsDrawnApartFromLatched) {
    const Colour face = SysColour(SysRole::ButtonFace);
    CColorButton start;
    start.Create(nullptr, QStringLiteral("&Start"), Rect{10, 50, 130, 90}, &parent, 2, face, face,
                 kText, kHigh, kShadow);
    start.MakeToggle(QStringLiteral("&Stop"), face);
    start.Show(nullptr);
    const int y = start.height() / 2;
    const int right = start.width() - 1;

    start.SetLatched(true);
    const QImage latched = Grab(start);
    EXPECT_EQ(PixelAt(latched, 0, y), kShadow);
    EXPECT_EQ(PixelAt(latched, right, y), kHigh);
    EXPECT_GT(PixelsOf(latched, kText), 0);

    // The latch is released first; otherwise the second picture would mix the latched and the
    // disabled look.
    start.SetLatched(false);
    start.setEnabled(false);
    const QImage disabled = Grab(start);
    EXPECT_EQ(PixelAt(disabled, 0, y), kHigh);
    EXPECT_EQ(PixelAt(disabled, right, y), kShadow);
    EXPECT_EQ(PixelAt(disabled, 2, y), face);
    EXPECT_EQ(PixelsOf(disabled, kText), 0);
    // The caption's own pixels: shadow inside the frame, and its etching.
    const QImage inside = disabled.copy(2, 2, disabled.width() - 4, disabled.height() - 4);
    // The copy drops two pixels on each side because the frame itself is painted in kShadow and
    // kHigh. Counted over the whole image, the frame alone would satisfy both checks, even with no
    // caption drawn.
    EXPECT_GT(PixelsOf(inside, kShadow), 0);
    EXPECT_GT(PixelsOf(inside, kHigh), 0);
}

TEST_F(ButtonFixture, FocusShowsADottedFrameThreePixelsIn) {
    // Qt gives keyboard focus to a widget in the active window, so the parent has to be shown and
    // activated before setFocus. The assertion below ends the test if focus did not arrive, as the
    // dots would then be missing for another reason.
    parent.show();
    QApplication::setActiveWindow(&parent);
    button.setFocus();
    ASSERT_TRUE(button.hasFocus());
    const QImage img = Grab(button);
    // Dots on the frame 3 pixels in, every other pixel; the face around and
    // inside it untouched.
    int dots = 0;
    int gaps = 0;
    // For a width of 120 the loop covers x = 4 to 115, which is 112 pixels. Dots on every other
    // pixel make about 56 of each colour, so the limits of 40 leave some slack while a solid line
    // or a bare face still fails.
    for (int x = 4; x < img.width() - 4; ++x) {
        const Colour px = PixelAt(img, x, 3);
        dots += px == kText;
        gaps += px == kFace;
    }
    constexpr QPoint kOutsideTheFrame{2, 2};
    constexpr QPoint kInsideTheFrame{5, 5};
    constexpr QPoint kOnTheFrame{6, 3};  // a dot while focused
    EXPECT_GT(dots, 40);
    EXPECT_GT(gaps, 40);
    EXPECT_EQ(PixelAt(img, kOutsideTheFrame), kFace);
    EXPECT_EQ(PixelAt(img, kInsideTheFrame), kFace);

    button.clearFocus();
    // A new grab is needed here, since img still holds the picture with focus.
    EXPECT_EQ(PixelAt(Grab(button), kOnTheFrame), kFace);
}

TEST_F(ButtonFixture, ToggleShowsLatchedTextAndColourWithSunkenEdge) {
    // MakeToggle stores the latched caption and colour but changes nothing visible yet: the button
    // keeps its first caption and face until SetLatched(true).
    button.MakeToggle(QStringLiteral("&Stop"), Rgb(5, 5, 150));
    EXPECT_EQ(button.Caption(), QStringLiteral("&Start"));
    EXPECT_EQ(Probe().fill, kFace);

    // A toggle button does not show the pressed look while held.
    button.setDown(true);
    EXPECT_EQ(Probe().fill, kFace);
    button.setDown(false);

    button.SetLatched(true);
    EXPECT_EQ(button.Caption(), QStringLiteral("&Stop"));
    const ButtonLook latched = Probe();
    EXPECT_EQ(latched.fill, Rgb(5, 5, 150));
    EXPECT_EQ(latched.topLeft, kShadow);
    EXPECT_EQ(latched.bottomRight, kHigh);
}

TEST_F(ButtonFixture, ToggleWithSystemColourKeepsPressedColour) {
    // As a latched colour kSysColour does not mean the system face: the button falls back to the
    // pressed colour it got from Create, here kPressed.
    button.MakeToggle(QStringLiteral("&Stop"), kSysColour);
    button.SetLatched(true);
    EXPECT_EQ(Probe().fill, kPressed);
}

TEST_F(ButtonFixture, SetLatchedOnOrdinaryButtonChangesNothing) {
    // Without a MakeToggle call there is no latched state to enter, so the request is ignored and
    // IsLatched stays false.
    button.SetLatched(true);
    EXPECT_FALSE(button.IsLatched());
    EXPECT_EQ(button.Caption(), QStringLiteral("&Start"));
    EXPECT_EQ(Probe().fill, kFace);
}

TEST(ColorButton, SystemPressedColourTakesFaceWhilePressed) {
    QWidget parent;
    CColorButton b;
    // With kSysColour as pressed colour the fill stays the button's own kFace while held, so the
    // edges alone show the press. No edge colours are passed, which is why the left edge is
    // expected in the system shadow.
    b.Create(nullptr, QStringLiteral("x"), Rect{0, 0, 80, 24}, &parent, 1, kFace, kSysColour);
    b.Show(nullptr);
    b.setDown(true);
    constexpr QPoint kInside{2, 12};
    constexpr QPoint kLeftEdge{0, 12};
    const QImage img = Grab(b);
    EXPECT_EQ(PixelAt(img, kInside), kFace);
    EXPECT_EQ(PixelAt(img, kLeftEdge), SysColour(SysRole::ButtonShadow));
}

TEST(ColorButton, SystemColoursResolve) {
    QWidget parent;
    CColorButton b;
    b.Create(nullptr, QStringLiteral("x"), Rect{0, 0, 80, 24}, &parent, 1, kSysColour, kSysColour);
    EXPECT_EQ(b.FaceColour(), SysColour(SysRole::ButtonFace));
    EXPECT_EQ(b.PressedColour(), SysColour(SysRole::ButtonFace));
}

TEST(BlockTab, TextsWithAndWithoutLabel) {
    struct Row {
        QString label;
        std::vector<QString> texts;
    };
    // A label takes the first tab and moves the numbers one place on: without one, tab 3 reads
    // "4"; with "R", tab 0 reads "R" and tab 3 reads "3".
    const Row rows[] = {
        {QString(), {"1", "2", "3", "4"}},
        {QStringLiteral("R"), {"R", "1", "2", "3"}},
    };
    for (const Row& row : rows) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(BlockTabText(i, row.label), row.texts[static_cast<std::size_t>(i)])
                << "label '" << row.label.toStdString() << "' tab " << i;
        }
    }
}

TEST(BlockTab, ColoursCycleByIndex) {
    const std::vector<Colour> two = {Rgb(255, 0, 0), Rgb(0, 0, 255)};
    EXPECT_EQ(BlockTabColour(0, two), two[0]);
    EXPECT_EQ(BlockTabColour(1, two), two[1]);
    // The index wraps at the number of colours: tab 2 of two colours is 2 % 2 = 0, the first one
    // again.
    EXPECT_EQ(BlockTabColour(2, two), two[0]);
    // Without colours the system text colour.
    EXPECT_EQ(BlockTabColour(3, {}), SysColour(SysRole::ButtonText));
}

TEST(BlockTab, SetBlockCountAddsRemovesAndKeepsLabelWhenUnchanged) {
    QWidget parent;
    parent.resize(400, 100);
    CBlockTabCtrl tabs;
    const Colour colours[] = {Rgb(255, 0, 0), Rgb(0, 0, 255)};
    tabs.Create(nullptr, Rect{0, 0, 300, 24}, &parent, 5, 36, colours, 2);
    // The result tells whether the tabs were rebuilt: 1 for a new count, 0 for the count already
    // there.
    EXPECT_EQ(tabs.SetBlockCount(4, QStringLiteral("R")), 1);
    EXPECT_EQ(tabs.GetItemCount(), 4);
    EXPECT_EQ(tabs.TabText(0), QStringLiteral("R"));
    EXPECT_EQ(tabs.TabText(3), QStringLiteral("3"));

    // The count decides alone. With the same 4 tabs the empty label is not taken over, so "R"
    // stays.
    EXPECT_EQ(tabs.SetBlockCount(4, QString()), 0);
    EXPECT_EQ(tabs.Label(), QStringLiteral("R"));

    // A new count does take the label along. The empty one replaces "R", and numbering starts at
    // "1" on the first tab.
    EXPECT_EQ(tabs.SetBlockCount(2, QString()), 1);
    EXPECT_EQ(tabs.GetItemCount(), 2);
    EXPECT_EQ(tabs.TabText(0), QStringLiteral("1"));
    // 36 is the minimum tab width handed to Create; a short text such as "1" must not make a tab
    // narrower.
    for (int i = 0; i < 2; ++i) EXPECT_GE(tabs.tabRect(i).width(), 36);
}

TEST(BlockTab, RendersTextInBlockColourAndSelectedTabWhite) {
    QWidget parent;
    parent.resize(400, 100);
    CBlockTabCtrl tabs;
    const Colour colours[] = {Rgb(255, 0, 0), Rgb(0, 0, 255)};
    QFont big;
    big.setPixelSize(18);
    tabs.Create(&big, Rect{0, 0, 300, 28}, &parent, 5, 36, colours, 2);
    tabs.SetBlockCount(3);
    tabs.setCurrentIndex(0);
    const QImage img = Grab(tabs);
    // Counts exact matches within one tab. QRect's right() and bottom() are the last pixels inside
    // the rectangle, hence <= in both loops, unlike the exclusive ends of Rect.
    auto countColour = [&](int tab, Colour c) {
        const QRect r = tabs.tabRect(tab);
        int n = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            for (int y = r.top(); y <= r.bottom(); ++y) n += PixelAt(img, x, y) == c;
        }
        return n;
    };
    EXPECT_GT(countColour(0, colours[0]), 0);
    EXPECT_GT(countColour(1, colours[1]), 0);
    // Two colours serve three tabs, so the third is red again. The check after it makes sure that
    // no red gets into the blue tab between them.
    EXPECT_GT(countColour(2, colours[0]), 0);
    EXPECT_EQ(countColour(1, colours[0]), 0);
    const QRect sel = tabs.tabRect(0);
    EXPECT_EQ(PixelAt(img, sel.left() + 4, sel.top() + 4), kWhite);

    // An unselected tab's text lies on the tab's own shade, without a box
    // of another colour around it.
    const QRect un = tabs.tabRect(1).adjusted(4, 4, -4, -4);
    const Colour shade = PixelAt(img, un.left(), un.top());
    int boxed = 0;
    for (int x = un.left(); x <= un.right(); ++x) {
        for (int y = un.top(); y <= un.bottom(); ++y) {
            const Colour px = PixelAt(img, x, y);
            // The comparison with shade comes first because a style may paint the tab itself in
            // the system face; such pixels are background and not a box around the text.
            boxed += px != shade && px == SysColour(SysRole::ButtonFace);
        }
    }
    EXPECT_EQ(boxed, 0);
}

TEST(BlockTab, FocusIsMarkedOnTheSelectedTab) {
    QWidget parent;
    parent.resize(400, 100);
    CBlockTabCtrl tabs;
    const Colour colours[] = {Rgb(255, 0, 0)};
    tabs.Create(nullptr, Rect{0, 0, 300, 28}, &parent, 5, 60, colours, 1);
    tabs.SetBlockCount(2);
    tabs.setCurrentIndex(1);
    CColorButton other;
    other.Create(nullptr, QStringLiteral("x"), Rect{0, 40, 80, 64}, &parent, 6, kFace, kPressed);
    other.Show(nullptr);
    parent.show();
    QApplication::setActiveWindow(&parent);
    // Focus goes to another control first, so that the first count is taken while the tabs surely
    // lack it.
    other.setFocus();
    // Each call grabs anew and so sees the current focus. It reads the row 3 pixels below the
    // tab's top and skips the ends, where the border lies. A tab of the minimum width 60 leaves 51
    // pixels to look at, of which more than 10 must be dots.
    auto dotsOnTop = [&](int tab) {
        const QImage img = Grab(tabs);
        const QRect r = tabs.tabRect(tab);
        int n = 0;
        for (int x = r.left() + 4; x < r.right() - 4; ++x) {
            n += PixelAt(img, x, r.top() + 3) == SysColour(SysRole::ButtonText);
        }
        return n;
    };
    EXPECT_EQ(dotsOnTop(1), 0);
    tabs.setFocus();
    ASSERT_TRUE(tabs.hasFocus());
    EXPECT_GT(dotsOnTop(1), 10);
    EXPECT_EQ(dotsOnTop(0), 0);
}

TEST(BlockTab, TracksFocus) {
    QWidget parent;
    CBlockTabCtrl tabs;
    const Colour c = Rgb(0, 0, 0);
    tabs.Create(nullptr, Rect{0, 0, 200, 24}, &parent, 5, 36, &c, 1);
    tabs.SetBlockCount(2);
    // The events go straight to the control, so the parent need not be shown or active: HasFocus
    // has to follow the focus events themselves.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&tabs, &in);
    EXPECT_TRUE(tabs.HasFocus());
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&tabs, &out);
    EXPECT_FALSE(tabs.HasFocus());
}

TEST(ColorCombo, ListAndItemHeights) {
    QWidget parent;
    parent.resize(300, 300);
    CColorComboBox combo;
    combo.Create(nullptr, Rect{10, 10, 110, 34}, &parent, 3, 7, Rgb(0, 200, 0));
    EXPECT_EQ(combo.DroppedHeight(), 192);
    EXPECT_EQ(combo.ItemHeight(), 18);
    EXPECT_EQ(combo.geometry().height(), 24);
    // Ten items need 180 pixels, more than the 192 - 24 = 168 left under the closed box. The list
    // must therefore be cut to whole items, of which at most nine fit (162 pixels).
    for (int i = 0; i < 10; ++i) combo.addItem(QString::number(i * 100));
    parent.show();
    combo.Show(nullptr);
    combo.showPopup();
    // The list below the closed box takes the rest of the 192 pixels, in
    // whole items.
    const int listHeight = combo.view()->viewport()->height();
    EXPECT_LE(combo.view()->window()->height(), 192 - 24);
    EXPECT_EQ(listHeight % 18, 0) << listHeight;
    EXPECT_GE(listHeight, 6 * 18) << listHeight;
    EXPECT_EQ(combo.view()->visualRect(combo.model()->index(1, 0)).height(), 18);
    combo.hidePopup();

    // Two items open a list of two.
    CColorComboBox shortList;
    shortList.Create(nullptr, Rect{10, 50, 110, 74}, &parent, 4, 7, Rgb(0, 200, 0));
    shortList.addItem(QStringLiteral("1"));
    shortList.addItem(QStringLiteral("2"));
    shortList.Show(nullptr);
    shortList.showPopup();
    // The dropped height is an upper limit: two items take 2 * 18 = 36 pixels and no blank space
    // follows them.
    EXPECT_EQ(shortList.view()->viewport()->height(), 2 * 18);
    shortList.hidePopup();
}

TEST(ColorCombo, ItemsOnFaceWhenSelectedElseWhite) {
    QWidget parent;
    CColorComboBox combo;
    const Colour face = Rgb(0, 200, 0);
    combo.Create(nullptr, Rect{0, 0, 100, 24}, &parent, 3, 5, face, kText);
    combo.addItem(QStringLiteral("100 ms"));
    for (bool selected : {false, true}) {
        // Each turn paints on a fresh canvas, so the selected item cannot pass on pixels left by
        // the unselected one.
        QImage img = test::Canvas(100, 18);
        QStyleOptionViewItem opt;
        opt.rect = QRect(0, 0, 100, 18);
        opt.state = selected ? QStyle::State_Selected : QStyle::State_None;
        {
            // The painter has a block of its own because painting must have ended before the image
            // is read. The text box tests below do the same.
            QPainter p(&img);
            combo.itemDelegate()->paint(&p, opt, combo.model()->index(0, 0));
        }
        constexpr QPoint kBackground{2, 2};
        constexpr int kTextLine = 9;
        EXPECT_EQ(PixelAt(img, kBackground), selected ? face : kWhite);
        int ink = 0;
        // Row 9 is the middle of the 18-pixel item and crosses the letters, so at least one pixel
        // there must have the plain text colour, selected or not.
        for (int x = 0; x < 100; ++x) ink += PixelAt(img, x, kTextLine) == kText;
        EXPECT_GT(ink, 0);
        EXPECT_EQ(combo.itemDelegate()->sizeHint(opt, combo.model()->index(0, 0)).height(), 18);
    }
}

TEST(TextBox, RectsAndOverrideColour) {
    CTextBox box;
    box.Create(nullptr, Rect{10, 10, 60, 36}, QStringLiteral("3"), true, 2, Rgb(0, 200, 0), kText,
               kHigh, kShadow);
    // The text area is inset by 2 pixels at the sides and 1 at top and bottom: 10 + 2 = 12, 10 + 1
    // = 11, 60 - 2 = 58, 36 - 1 = 35.
    EXPECT_EQ(box.GetTextRect(), (Rect{12, 11, 58, 35}));

    // The box spans x 10 to 59.
    constexpr QPoint kInside{13, 13};
    constexpr QPoint kLeftEdge{10, 20};
    constexpr QPoint kRightEdge{59, 20};
    constexpr QPoint kLeftOfTheBox{9, 20};
    QImage img = test::Canvas(80, 50);
    {
        QPainter p(&img);
        box.Draw(p, Rgb(250, 0, 0));
    }
    EXPECT_EQ(PixelAt(img, kInside), Rgb(250, 0, 0));
    EXPECT_EQ(PixelAt(img, kLeftEdge), kShadow);  // sunken: shadow on the left
    EXPECT_EQ(PixelAt(img, kRightEdge), kHigh);   // highlight on the right
    EXPECT_EQ(PixelAt(img, kLeftOfTheBox), test::kCanvas);
    // The colour passed to Draw holds for that one call. The stored colour is unchanged, and the
    // next Draw without an argument paints green over the red.
    EXPECT_EQ(box.BackColour(), Rgb(0, 200, 0));

    {
        QPainter p(&img);
        box.Draw(p);
    }
    EXPECT_EQ(PixelAt(img, kInside), Rgb(0, 200, 0));
}

TEST(TextBox, TextFollowsAlignment) {
    // Right-aligned text lies in the right half, left-aligned in the left.
    constexpr unsigned kAlignLeft = 0;
    constexpr unsigned kAlignRight = 2;
    for (unsigned format : {kAlignLeft, kAlignRight}) {
        CTextBox box;
        QFont f;
        f.setPixelSize(14);
        box.Create(&f, Rect{0, 0, 200, 24}, QStringLiteral("8"), false, format, kWhite, kBlack);
        QImage img = test::Canvas(200, 24);
        {
            QPainter p(&img);
            box.Draw(p);
        }
        int leftInk = 0;
        int rightInk = 0;
        for (int x = 0; x < 200; ++x) {
            for (int y = 0; y < 24; ++y) {
                // Whatever is not white counts as ink. This works because the box is as large as
                // the canvas and its white fill leaves no canvas colour behind.
                if (PixelAt(img, x, y) != kWhite) (x < 100 ? leftInk : rightInk)++;
            }
        }
        if (format == kAlignLeft) {
            EXPECT_GT(leftInk, 0);
            EXPECT_EQ(rightInk, 0);
        } else {
            EXPECT_EQ(leftInk, 0);
            EXPECT_GT(rightInk, 0);
        }
    }
}

TEST(TextBox, LongTextStaysInsideTheTextArea) {
    // A translated text longer than its box is cut at the box's edge: the
    // neighbouring control's pixels are left alone.
    CTextBox box;
    QFont f;
    f.setPixelSize(14);
    box.Create(&f, Rect{20, 0, 60, 24}, QStringLiteral("WWWWWWWWWWWWWWWW"), false, 0, kWhite,
               kBlack);
    QImage img = test::Canvas(120, 24);
    {
        QPainter p(&img);
        box.Draw(p);
    }
    int inside = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 120; ++x) {
            const Colour px = PixelAt(img, x, y);
            if (x >= 60) {
                ASSERT_EQ(px, test::kCanvas) << x << "," << y;
            } else if (x >= 22 && px != kWhite && px != test::kCanvas) {
                ++inside;
            }
        }
    }
    // Without this check a box that drew no text at all would pass. Pixels are counted from x =
    // 22, where the text area begins.
    EXPECT_GT(inside, 0);
}

// A text wider than its fixed rectangle is drawn whole, smaller: ink
// reaches into the first and the last tenth of the rectangle, and its
// margins (and everything outside it) stay blank, where a cut text would
// run over both edges.
struct TooWide {
    const char* what;
    bool button;
    const char* text;
    Rect rect;
    int pixelSize;
    // Test output shows a parameter through this function, found by its argument type; otherwise
    // the struct would be printed as raw bytes.
    friend void PrintTo(const TooWide& c, std::ostream* os) { *os << c.what; }
};

class TooWideText : public ::testing::TestWithParam<TooWide> {};

TEST_P(TooWideText, IsDrawnWholeInsideItsRectangle) {
    const TooWide& c = GetParam();
    QFont f;
    f.setPixelSize(c.pixelSize);
    const QString text = QString::fromLatin1(c.text);
    // The margins the text keeps from the rectangle's sides: the frame and
    // a pixel of air in a button, the text area's inset in a caption.
    const int margin = 2;
    // Guards the case itself: text that already fits would pass without being shrunk. The button
    // leaves 70 - 4 = 66 pixels for its text, the caption 110 - 4 = 106.
    ASSERT_GT(QFontMetrics(f).horizontalAdvance(text), c.rect.Width() - 2 * margin)
        << "the case needs a text that does not fit";

    // The rectangle's pixels in canvas coordinates, with what lies around.
    QImage img = test::Canvas(c.rect.right + 20, c.rect.bottom + 10);
    Colour back = kWhite;
    QWidget parent;
    CColorButton button;
    if (c.button) {
        parent.resize(img.size());
        button.Create(&f, text, c.rect, &parent, 1, kFace, kPressed, kText, kHigh, kShadow);
        button.Show(nullptr);
        const QImage shot = Grab(button);
        QPainter p(&img);
        // The button is grabbed in its own coordinates and pasted at its place in the parent, so
        // the scan below uses the same coordinates for both kinds.
        p.drawImage(c.rect.left, c.rect.top, shot);
        back = kFace;
    } else {
        CTextBox box;
        box.Create(&f, c.rect, text, false, kAlignCenter, kWhite, kBlack);
        QPainter p(&img);
        box.Draw(p);
    }

    const int tenth = c.rect.Width() / 10;
    bool inkFirstTenth = false;
    bool inkLastTenth = false;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const Colour px = PixelAt(img, x, y);
            const bool inRect =
                x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
            if (!inRect) {
                ASSERT_EQ(px, test::kCanvas) << c.what << " drawn outside at " << x << "," << y;
                continue;
            }
            // The button's frame is its own; inside it only the caption inks.
            const bool frame = c.button && (x == c.rect.left || x == c.rect.right - 1 ||
                                            y == c.rect.top || y == c.rect.bottom - 1);
            // What passes this line is ink: neither frame nor background. For the button it must
            // lie in x = 12 to 77, for the caption in x = 22 to 127.
            if (frame || px == back) continue;
            ASSERT_GE(x, c.rect.left + margin) << c.what << " cut on the left at " << x << "," << y;
            ASSERT_LT(x, c.rect.right - margin)
                << c.what << " cut on the right at " << x << "," << y;
            // Ink at both ends shows that the text was neither cut nor shrunk far too much. The
            // button's tenth is 7 pixels, so ink is wanted in x = 12 to 16 and in 73 to 77.
            if (x < c.rect.left + tenth) inkFirstTenth = true;
            if (x >= c.rect.right - tenth) inkLastTenth = true;
        }
    }
    EXPECT_TRUE(inkFirstTenth) << c.what;
    EXPECT_TRUE(inkLastTenth) << c.what;
}

// The last argument names each case after its what field. Such names must be unique and made of
// letters, digits and underscores, so a new row needs a what without spaces.
INSTANTIATE_TEST_SUITE_P(
    ButtonAndCaption, TooWideText,
    ::testing::Values(TooWide{"button", true, "PickupRecord", Rect{10, 10, 80, 34}, 16},
                      TooWide{"caption", false, "Display Refresh Interval", Rect{20, 5, 130, 25},
                              14}),
    [](const ::testing::TestParamInfo<TooWide>& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace korvin::ui
