#include "app/ui/text_box.h"

#include "app/ui/paint_helpers.h"

namespace korvin::ui {

int CTextBox::Create(const QFont* font, const Rect& rect, const QString& text, bool border,
                     unsigned format, Colour backColour, Colour textColour, Colour highlightColour,
                     Colour shadowColour) {
    rect_ = rect;
    text_ = text;
    border_ = border;
    format_ = format;
    if (font) {
        font_ = *font;
    } else {
        // Drops the font of an earlier Create, so that Draw uses the painter's own.
        font_.reset();
    }
    backColour_ = Resolve(backColour, SysRole::ButtonFace);
    textColour_ = Resolve(textColour, SysRole::ButtonText);
    highlightColour_ = Resolve(highlightColour, SysRole::ButtonHighlight);
    shadowColour_ = Resolve(shadowColour, SysRole::ButtonShadow);
    return 1;
}

void CTextBox::Draw(QPainter& p, Colour backOverride) const {
    PainterState keep(p);
    const Colour fill = backOverride != kSysColour ? backOverride : backColour_;
    FillSolid(p, rect_, fill);
    if (border_) Draw3dFrame(p, rect_, shadowColour_, highlightColour_);
    if (font_) p.setFont(*font_);
    // A text wider than the box is drawn smaller so that it fits; one that
    // does not fit even at the smallest size ends at the box's edge, never
    // on the neighbouring control.
    p.setFont(FontToFit(p.font(), text_, GetTextRect().Width()));
    p.setClipRect(rect_.ToQRect(), p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    DrawTextLine(p, GetTextRect(), text_, HorizontalAlignment(format_), textColour_, fill);
}

}  // namespace korvin::ui
