// Fonts made on the fly by the drawings, and the fonts of controls.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace korvin::ui {

// A font of the given face with a cell height of height pixels and, when
// width > 0, an average character width of width pixels.
QFont MakeFaceFont(const QString& face, int height, int width, bool fixedPitch);

// A control that is given a font keeps its own copy of it and uses it;
// without one it keeps none and draws with the widget's font.
inline void AdoptOwnFont(QWidget& control, std::optional<QFont>& own, const QFont* font) {
    if (font) {
        own = *font;
        control.setFont(*own);
    } else {
        own.reset();
    }
}

// A control that has font from its first text layout on, handed to parent
// hidden.  A line edit lays its text out while it is constructed, in the
// font it inherits: made under parent it would load the window's font only
// to lay its text out again in its own.  It is made under a stand-in parent
// that carries the font instead, then takes the font as its own and moves.
template <typename Control>
std::unique_ptr<Control> MakeWithFont(const QFont& font, QWidget* parent) {
    QWidget carrier;
    carrier.setFont(font);
    auto control = std::make_unique<Control>(&carrier);
    control->setFont(font);
    control->hide();
    control->setParent(parent);
    return control;
}

}  // namespace korvin::ui
