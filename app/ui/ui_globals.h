// The process-wide values the drawings read besides their arguments: the
// numeric font's face and the words shared with the communication worker.
#ifndef KORVIN_UI_GLOBALS_H
#define KORVIN_UI_GLOBALS_H

#include <QString>

#include "app/shell/app_style.h"
#include "app/shell/catalogue.h"
#include "app/shell/settings.h"
#include "ui_types.h"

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

bool LowBatteryShown();
int ConnectionShown();

}  // namespace korvin::ui

#endif
