// Fonts made on the fly by the drawings.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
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

}  // namespace korvin::ui
