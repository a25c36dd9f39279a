// A push button that draws itself in the given colours and can also work as
// a latching on/off button.
#pragma once

#include <QFont>
#include <QPainter>
#include <QPushButton>
#include <QString>
#include <optional>

#include "app/ui/ui_types.h"

namespace korvin::ui {

// Colours of one button look: fill, top-left and bottom-right edges, and
// the caption's colour; an etched caption has a highlight copy one pixel
// down and right beneath it (the greyed caption of a disabled button).
struct ButtonLook {
    Colour fill;
    Colour topLeft;
    Colour bottomRight;
    bool sunken;
    Colour text = 0;
    bool etched = false;
    friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

// The focus frame of the controls: a dotted 1-pixel line on the border of
// r (the classic focus rectangle; the style's own one tints the face).
void DrawFocusFrame(QPainter& p, const Rect& r, Colour colour);

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorButton(QWidget* parent = nullptr);

    // Stores the look, copies the font (none: the parent's font) and makes
    // the button a hidden child of parent at rect.  Colours may be
    // kSysColour; a kSysColour pressedColour takes the face colour.
    bool Create(const QFont* font, const QString& text, const Rect& rect, QWidget* parent, int id,
                Colour faceColour, Colour pressedColour, Colour textColour = kSysColour,
                Colour highlightColour = kSysColour, Colour shadowColour = kSysColour);
    void MakeToggle(const QString& latchedText, Colour latchedColour);
    // Only for toggle buttons; the caller repaints.
    void SetLatched(bool state);
    // Places the button at its rectangle, next after insertAfter in the
    // keyboard order, and shows it.
    void Show(QWidget* insertAfter);

    int Id() const { return id_; }
    bool IsLatched() const { return latched_; }
    bool IsToggle() const { return toggle_; }
    const Rect& GetRect() const { return rect_; }
    QString Caption() const { return latched_ ? latchedText_ : text_; }
    Colour FaceColour() const { return faceColour_; }
    Colour PressedColour() const { return pressedColour_; }

    // The look for a state, as the button paints it.
    ButtonLook LookFor(bool enabled, bool pressed) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rect rect_;
    bool latched_ = false;
    bool toggle_ = false;
    std::optional<QFont> font_;
    QString text_;
    QString latchedText_;
    Colour faceColour_ = 0;
    Colour pressedColour_ = 0;
    Colour textColour_ = 0;
    Colour highlightColour_ = 0;
    Colour shadowColour_ = 0;
    int id_ = 0;
};

}  // namespace korvin::ui
