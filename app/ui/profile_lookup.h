// Short lookups of the profile's colours and catalogue texts, and the
// numeric font's face, as the windows and drawings use them.
#pragma once

#include <QString>

#include "app/shell/app_style.h"
#include "app/shell/catalogue.h"
#include "app/shell/settings.h"
#include "app/ui/ui_types.h"

namespace korvin::ui {

inline Colour ColourOf(ColourId id) {
    return AppColour(id);
}
inline const QString& Text(TextId id) {
    return AppText(id);
}
inline QString NumFontName() {
    return AppText(TextId::APP_NUM_FONT_NAME);
}

}  // namespace korvin::ui
