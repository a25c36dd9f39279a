/*
 * Wraps CreateAppFont so that callers get the filled-in font back by value.
 */
#include "app/ui/ui_fonts.h"

#include "app/shell/app_style.h"

namespace korvin::ui {

QFont MakeFaceFont(const QString& face, int height, int width, bool fixedPitch) {
    QFont f;
    CreateAppFont(f, face, height, width, fixedPitch);
    return f;
}

}  // namespace korvin::ui
