// The fit rule of the printed page: the picture touches the page's left and
// right or its top and bottom edges, whichever keeps it on the page, with
// its aspect ratio.
#include "app/windows/print_fit.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korvin::ui {
namespace {

struct FitCase {
    const char* what;
    PrintSize image;
    PrintSize page;
    PrintSize printed;
};

// Pages are A4 and Letter printable areas at 1200 and 600 dpi.
const FitCase kFitCases[] = {
    {"wide window fills the page width", {1200, 460}, {9317, 12833}, {9317, 3571}},
    {"tall window fills the page height", {640, 1000}, {9317, 12833}, {8213, 12833}},
    {"same shape as the page fills both", {9317, 12833}, {9317, 12833}, {9317, 12833}},
    {"same shape, smaller: scaled up to both edges", {1000, 2000}, {3000, 6000}, {3000, 6000}},
    {"larger than the page is scaled down", {20000, 4000}, {4800, 6000}, {4800, 960}},
    {"square on a portrait page fills the width", {500, 500}, {4800, 6000}, {4800, 4800}},
    {"square on a landscape page fills the height", {500, 500}, {6000, 4800}, {4800, 4800}},
    // 9317 / 577 * 577 is 9316.999... in doubles: the fitting side stays
    // the page's.
    {"width not a pixel short of the page", {577, 300}, {9317, 12833}, {9317, 4844}},
    {"width not a pixel short of the page (A4 at 300 dpi)", {19, 5}, {2480, 3508}, {2480, 652}},
    {"height not a pixel short of the page", {10, 23}, {9317, 12833}, {5579, 12833}},
    {"one-pixel image", {1, 1}, {9317, 12833}, {9317, 9317}},
    {"one-pixel-high strip", {1000, 1}, {9317, 12833}, {9317, 9}},
    {"empty image prints nothing", {0, 300}, {9317, 12833}, {0, 0}},
    {"negative image prints nothing", {300, -1}, {9317, 12833}, {0, 0}},
    {"empty page prints nothing", {300, 300}, {0, 12833}, {0, 0}},
};

TEST(PrintFitTest, PictureFitsThePageTouchingTwoEdges) {
    for (const FitCase& c : kFitCases) {
        SCOPED_TRACE(c.what);
        const PrintSize printed = FitToPage(c.image, c.page);
        EXPECT_EQ(printed.width, c.printed.width);
        EXPECT_EQ(printed.height, c.printed.height);
    }
}

// Over a sweep of sizes: on the page, touching two opposite edges, and the
// aspect ratio kept to within the truncation of the other side.
TEST(PrintFitTest, EveryPictureTouchesTwoEdgesWithItsAspectRatio) {
    const PrintSize pages[] = {{9317, 12833}, {4658, 6416}, {2480, 3508}, {12833, 9317}};
    for (const PrintSize& page : pages) {
        for (int w = 1; w <= 1500; w += 7) {
            for (int h = 1; h <= 1500; h += 11) {
                const PrintSize p = FitToPage({w, h}, page);
                ASSERT_LE(p.width, page.width);
                ASSERT_LE(p.height, page.height);
                ASSERT_TRUE(p.width == page.width || p.height == page.height) << w << "x" << h;
                // p.width / p.height within one printer pixel of w / h.
                const std::int64_t cross = std::int64_t{p.width} * h - std::int64_t{p.height} * w;
                if (p.width == page.width) {
                    ASSERT_TRUE(cross >= 0 && cross < w) << w << "x" << h;
                } else {
                    ASSERT_TRUE(-cross >= 0 && -cross < h) << w << "x" << h;
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvin::ui
