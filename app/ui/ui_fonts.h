// Fonts made on the fly by the drawings.
#ifndef KORVIN_UI_FONTS_H
#define KORVIN_UI_FONTS_H

#include <QFont>
#include <QString>

namespace korvin::ui {

// A font of the given face with a cell height of height pixels and, when
// width > 0, an average character width of width pixels.
QFont MakeFaceFont(const QString& face, int height, int width, bool fixedPitch);

}  // namespace korvin::ui

#endif
