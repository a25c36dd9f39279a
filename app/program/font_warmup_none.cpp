// Platforms without a font configuration to load.
#include "app/program/font_warmup.h"

namespace korvin {

FontWarmUp::FontWarmUp() = default;

FontWarmUp::~FontWarmUp() {
    Finish();
}

void FontWarmUp::Finish() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace korvin
