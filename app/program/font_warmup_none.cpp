// Platforms whose fonts need no configuration loaded beforehand.
#include "app/program/font_warmup.h"

namespace korvin {

void LoadSystemFontConfiguration() {}

}  // namespace korvin
