/*
 * Maps button roles to colours of the application palette, read afresh on each call, so a changed
 * palette shows at the next lookup.
 */
#include "app/ui/ui_types.h"

#include <QGuiApplication>
#include <QPalette>

namespace korvin::ui {

Colour SysColour(SysRole role) {
    const QPalette pal = QGuiApplication::palette();
    switch (role) {
        case SysRole::ButtonFace:
            return FromQColor(pal.color(QPalette::Active, QPalette::Button));
        case SysRole::ButtonText:
            return FromQColor(pal.color(QPalette::Active, QPalette::ButtonText));
        case SysRole::ButtonHighlight:
            return FromQColor(pal.color(QPalette::Active, QPalette::Light));
        case SysRole::ButtonShadow:
            return FromQColor(pal.color(QPalette::Active, QPalette::Dark));
        case SysRole::Highlight:
            return FromQColor(pal.color(QPalette::Active, QPalette::Highlight));
    }
    // Reached only with a value outside SysRole, as the named roles return above.
    return kBlack;
}

}  // namespace korvin::ui
