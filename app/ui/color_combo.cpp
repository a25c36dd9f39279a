#include "app/ui/color_combo.h"

#include <QAbstractItemView>
#include <QLayout>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "app/ui/paint_helpers.h"
#include "app/ui/ui_fonts.h"

namespace korvin::ui {
namespace {

// Draws each list item: the selected one on the face colour, the others on
// white, text centred on one line.
class ItemDelegate : public QStyledItemDelegate {
public:
    explicit ItemDelegate(CColorComboBox* owner) : QStyledItemDelegate(owner), owner_(owner) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        PainterState keep(*p);
        const bool selected = option.state & QStyle::State_Selected;
        const Colour fill = selected ? owner_->FaceColour() : kWhite;
        const Rect r = Rect::FromQRect(option.rect);
        FillSolid(*p, r, fill);
        if (owner_->OwnFont()) p->setFont(*owner_->OwnFont());
        DrawTextLine(*p, r, index.data(Qt::DisplayRole).toString(), Qt::AlignHCenter,
                     owner_->TextColour(), fill);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(owner_->ItemHeight());
        return s;
    }

private:
    CColorComboBox* owner_;
};

}  // namespace

CColorComboBox::CColorComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new ItemDelegate(this));
    setFocusPolicy(Qt::StrongFocus);
}

bool CColorComboBox::Create(const QFont* font, const Rect& rect, QWidget* parent, int id,
                            int visibleItems, Colour faceColour, Colour textColour) {
    rect_ = rect;
    id_ = id;
    visibleItems_ = visibleItems < 0 ? 0 : visibleItems;
    faceColour_ = Resolve(faceColour, SysRole::ButtonFace);
    textColour_ = Resolve(textColour, SysRole::ButtonText);
    AdoptOwnFont(*this, font_, font);
    hide();
    setParent(parent);
    setMaxVisibleItems(visibleItems_ > 0 ? visibleItems_ : 1);
    setGeometry(rect_.ToQRect());
    return true;
}

void CColorComboBox::Show(QWidget* insertAfter) {
    setGeometry(rect_.ToQRect());
    if (insertAfter && insertAfter->parentWidget() == parentWidget()) {
        QWidget::setTabOrder(insertAfter, this);
    }
    show();
}

void CColorComboBox::showPopup() {
    QComboBox::showPopup();
    // The list takes the rest of the opened control's height, shortened to
    // whole items (no half item at the bottom) and to the items there are.
    QWidget* popup = view()->window();
    if (!popup || popup == window()) return;
    const int itemHeight = std::max(1, ItemHeight());
    int height = DroppedHeight() - rect_.Height();
    if (count() > 0) height = std::min(height, popup->height());
    // The style may put edges and scroll arrows around the list, which show
    // only once the height is set: measure the list then and take off the
    // part item.
    for (int pass = 0; pass < 2; ++pass) {
        popup->setFixedHeight(height);
        if (popup->layout()) popup->layout()->activate();
        const int part = view()->viewport()->height() % itemHeight;
        if (part == 0 || height - part < itemHeight) break;
        height -= part;
    }
}

void CColorComboBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() < 0) return;
    const Colour fill = hasFocus() ? faceColour_ : kWhite;
    const Rect r = Rect::FromQRect(field);
    FillSolid(p, r, fill);
    if (font_) p.setFont(*font_);
    DrawTextLine(p, r, currentText(), Qt::AlignHCenter, textColour_, fill);
}

}  // namespace korvin::ui
