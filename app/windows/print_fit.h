// Where a window's picture goes on the printed page: scaled as a whole to
// fit the page, aspect ratio kept, so that it touches the page's left and
// right edges or its top and bottom ones.
#pragma once

namespace korvin::ui {

struct PrintSize {
    int width = 0;
    int height = 0;

    friend bool operator==(const PrintSize&, const PrintSize&) = default;
};

// The printed size of an image of the given size on a page of the given
// size (both in pixels, the page in printer pixels), placed at the page's
// top-left corner.  The side that fits is exactly the page's; the other is
// scaled by the same factor and truncated.  An empty image or page gives
// an empty size (nothing is printed).
PrintSize FitToPage(PrintSize image, PrintSize page);

}  // namespace korvin::ui
