#include "app/windows/print_fit.h"

#include <cstdint>

namespace korvin::ui {

PrintSize FitToPage(PrintSize image, PrintSize page) {
    if (image.width <= 0 || image.height <= 0 || page.width <= 0 || page.height <= 0) return {};
    // In whole numbers: the scale PW / w fits when h * PW / w <= PH.  A
    // floating-point scale would leave the fitting side a pixel short of
    // the page edge for many sizes (9317 / 577 * 577 < 9317).
    const std::int64_t w = image.width;
    const std::int64_t h = image.height;
    const std::int64_t pw = page.width;
    const std::int64_t ph = page.height;
    if (h * pw <= ph * w) return {page.width, static_cast<int>(h * pw / w)};
    return {static_cast<int>(w * ph / h), page.height};
}

}  // namespace korvin::ui
