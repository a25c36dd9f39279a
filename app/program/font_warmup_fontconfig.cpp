// fontconfig: FcInit loads the configuration and the font caches once for
// the process; Qt's font database on X11 takes the configuration loaded.
#include <fontconfig/fontconfig.h>

#include "app/program/font_warmup.h"

namespace korvin {

void LoadSystemFontConfiguration() {
    FcInit();
}

}  // namespace korvin
