/*
 * Names and colours numbered blocks and draws them as a tab strip. Text and colour are worked out
 * from the tab's index at each painting, so the strings given to QTabBar are placeholders that
 * painting clears. Create sets the font, colours and least width that sizing and painting read;
 * SetBlockCount sets the number of tabs and the label.
 */
#include "app/ui/block_tab.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>

#include "app/shell/text_format.h"
#include "app/ui/color_button.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/profile_lookup.h"
#include "app/ui/ui_fonts.h"

namespace korvin::ui {

QString BlockTabText(int index, const QString& label) {
    if (label.isEmpty()) return QString::number(index + 1);
    // With a label the numbers start one tab later: index 2 reads "3" without a label and "2" with
    // one.
    return index == 0 ? label : QString::number(index);
}

QString RealBlockName(int block, bool restoredFirst) {
    if (block == 0 && restoredFirst) return Text(TextId::MESSAGE_RESTORED_BLOCK);
    const QString label = restoredFirst ? Text(TextId::CAPTION_TAB_RESTORED) : QString();
    // Block 0 of a restored strip has returned above, so the tab text is a number here: block 2
    // gives 2 when restoredFirst, 3 otherwise.
    return FormatAppText(TextId::MESSAGE_BLOCK_NO, {BlockTabText(block, label).toLongLong()});
}

Colour BlockTabColour(int index, const std::vector<Colour>& colours) {
    if (colours.empty() || index < 0) return SysColour(SysRole::ButtonText);
    // The colours repeat when there are more tabs than colours: with three, index 4 takes colour
    // 1.
    return colours[static_cast<unsigned>(index) % static_cast<unsigned>(colours.size())];
}

CBlockTabCtrl::CBlockTabCtrl(QWidget* parent)
    : QTabBar(parent),
      textColour_(SysColour(SysRole::ButtonText)),
      faceColour_(SysColour(SysRole::ButtonFace)),
      highlightColour_(SysColour(SysRole::ButtonHighlight)),
      shadowColour_(SysColour(SysRole::ButtonShadow)) {
    setFocusPolicy(Qt::StrongFocus);
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(true);
}

bool CBlockTabCtrl::Create(const QFont* font, const Rect& rect, QWidget* parent, int id,
                           int minTabWidth, const Colour* colours, int colourCount) {
    id_ = id;
    AdoptOwnFont(*this, font_, font);
    colours_.clear();
    // A null array leaves the list empty, and the tabs then use the system text colour.
    for (int i = 0; colours && i < colourCount; ++i) colours_.push_back(colours[i]);
    setParent(parent);
    setGeometry(rect.ToQRect());
    minTabWidth_ = minTabWidth;
    show();
    return true;
}

int CBlockTabCtrl::SetBlockCount(int wanted, const QString& label) {
    if (wanted < 0) wanted = 0;
    if (count() == wanted) return 0;
    while (count() < wanted) addTab(QString::number(count() + 1));
    while (count() > wanted) removeTab(count() - 1);
    label_ = label;
    update();
    return 1;
}

QSize CBlockTabCtrl::tabSizeHint(int index) const {
    QSize s = QTabBar::tabSizeHint(index);
    const QFontMetrics fm(font_ ? *font_ : font());
    const int textWidth = fm.horizontalAdvance(TabText(index)) + 12;
    // Text 40 pixels wide asks for 52; a minTabWidth_ of 60 would win.
    s.setWidth(std::max({minTabWidth_, textWidth}));
    s.setHeight(height() > 0 ? height() : s.height());
    return s;
}

void CBlockTabCtrl::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        // The style draws the shape only; the text follows below in the block's own colour.
        opt.text.clear();
        p.drawControl(QStyle::CE_TabBarTabShape, opt);
        const bool selected = i == currentIndex();
        const Rect r = Rect::FromQRect(tabRect(i));
        PainterState keep(p);
        if (font_) p.setFont(*font_);
        if (selected) {
            // Inset by 2 so that the edge of the style's tab shape stays visible.
            FillSolid(p, r.Inset(2, 2), kWhite);
            DrawTextLine(p, r, TabText(i), Qt::AlignHCenter, TabColour(i), kWhite);
            // The strip marks the keyboard focus on the selected tab.
            if (hasFocus()) DrawFocusFrame(p, r.Inset(3, 3), SysColour(SysRole::ButtonText));
        } else {
            // An unselected tab keeps the style's own shading (the system
            // face of the classic tab): its text lies on it without a box of
            // another shade around it.
            DrawTextLineOver(p, r, TabText(i), Qt::AlignHCenter, TabColour(i));
        }
    }
}

void CBlockTabCtrl::focusInEvent(QFocusEvent* event) {
    QTabBar::focusInEvent(event);
    hasFocus_ = true;
}

void CBlockTabCtrl::focusOutEvent(QFocusEvent* event) {
    QTabBar::focusOutEvent(event);
    hasFocus_ = false;
}

}  // namespace korvin::ui
