// A window-less text field: its owner keeps it as a member and draws it in
// its own paint handling.
#pragma once

#include <QFont>
#include <QPainter>
#include <QString>
#include <optional>

#include "app/ui/ui_types.h"

namespace korvin::ui {

class CTextBox {
public:
    CTextBox() = default;

    // Copies text and font (none: the painter's font) and keeps the rest;
    // kSysColour colours take the system button colours.  Returns 1.
    int Create(const QFont* font, const Rect& rect, const QString& text, bool border,
               unsigned format, Colour backColour, Colour textColour = kSysColour,
               Colour highlightColour = kSysColour, Colour shadowColour = kSysColour);
    void SetText(const QString& text) { text_ = text; }
    const QString& Text() const { return text_; }
    const Rect& GetRect() const { return rect_; }
    // The area the text is drawn in: 2 pixels in on the left and right,
    // 1 pixel on the top and bottom.
    Rect GetTextRect() const { return rect_.Inset(2, 1); }
    Colour BackColour() const { return backColour_; }

    // backOverride other than kSysColour fills and backs the text for this
    // drawing only.
    void Draw(QPainter& p, Colour backOverride = kSysColour) const;

private:
    Rect rect_;
    bool border_ = false;
    unsigned format_ = 0;
    std::optional<QFont> font_;
    QString text_;
    Colour textColour_ = 0;
    Colour backColour_ = 0;
    Colour highlightColour_ = 0;
    Colour shadowColour_ = 0;
};

}  // namespace korvin::ui
