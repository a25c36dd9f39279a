#include "app/ui/color_button.h"

#include <QPainter>

#include "app/ui/paint_helpers.h"
#include "app/ui/ui_fonts.h"

namespace korvin::ui {

namespace {
constexpr int kCaptionMargin = 2;
}  // namespace

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

bool CColorButton::Create(const QFont* font, const QString& text, const Rect& rect, QWidget* parent,
                          int id, Colour faceColour, Colour pressedColour, Colour textColour,
                          Colour highlightColour, Colour shadowColour) {
    rect_ = rect;
    text_ = text;
    id_ = id;
    faceColour_ = Resolve(faceColour, SysRole::ButtonFace);
    // Tests the colour as passed but takes the resolved face, so faceColour_ must be set first.
    pressedColour_ = pressedColour == kSysColour ? faceColour_ : pressedColour;
    textColour_ = Resolve(textColour, SysRole::ButtonText);
    highlightColour_ = Resolve(highlightColour, SysRole::ButtonHighlight);
    shadowColour_ = Resolve(shadowColour, SysRole::ButtonShadow);
    AdoptOwnFont(*this, font_, font);
    // An explicit hide keeps the child hidden when its parent is shown later.
    hide();
    setParent(parent);
    setText(text_);
    setGeometry(rect_.ToQRect());
    return true;
}

void CColorButton::MakeToggle(const QString& latchedText, Colour latchedColour) {
    toggle_ = true;
    latchedText_ = latchedText;
    if (latchedColour != kSysColour) pressedColour_ = latchedColour;
}

void CColorButton::SetLatched(bool state) {
    // Ignored on a plain button, so Caption keeps to text_ there.
    if (toggle_) latched_ = state;
}

void CColorButton::Show(QWidget* insertAfter) {
    setGeometry(rect_.ToQRect());
    if (insertAfter && insertAfter->parentWidget() == parentWidget()) {
        QWidget::setTabOrder(insertAfter, this);
    }
    show();
}

void DrawFocusFrame(QPainter& p, const Rect& r, Colour colour) {
    if (r.Width() < 2 || r.Height() < 2) return;
    PainterState keep(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen dots(ToQColor(colour), 0);
    dots.setDashPattern({1.0, 1.0});
    p.setPen(dots);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen covers one pixel more than the rectangle's size: a width of 10 is passed as
    // 9 to stay inside r.
    p.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
}

ButtonLook CColorButton::LookFor(bool enabled, bool pressed) const {
    // A disabled button stands out, raised, with an etched grey caption:
    // sunken and in the text colour it looked like a latched one (in the
    // default colours exactly so), and a dead Start read as a running one.
    if (!enabled) {
        return {SysColour(SysRole::ButtonFace),
                highlightColour_,
                shadowColour_,
                false,
                shadowColour_,
                true};
    }
    const bool down = toggle_ ? latched_ : pressed;
    if (down) return {pressedColour_, shadowColour_, highlightColour_, true, textColour_};
    return {faceColour_, highlightColour_, shadowColour_, false, textColour_};
}

void CColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ButtonLook look = LookFor(isEnabled(), isDown());
    const Rect item{0, 0, width(), height()};
    FillSolid(p, item, look.fill);
    Draw3dFrame(p, item, look.topLeft, look.bottomRight);
    if (hasFocus()) DrawFocusFrame(p, item.Inset(3, 3), textColour_);
    if (font_) p.setFont(*font_);
    // A caption wider than the button is drawn smaller, inside the frame
    // and a pixel of air on either side, rather than cut at both ends.
    p.setFont(FontToFit(p.font(), Caption(), item.Inset(kCaptionMargin, 0).Width()));
    if (look.etched) {
        DrawTextLineOver(p, Rect{1, 1, item.right + 1, item.bottom + 1}, Caption(),
                         Qt::AlignHCenter, highlightColour_);
        DrawTextLineOver(p, item, Caption(), Qt::AlignHCenter, look.text);
    } else {
        DrawTextLine(p, item, Caption(), Qt::AlignHCenter, look.text, look.fill);
    }
}

}  // namespace korvin::ui
