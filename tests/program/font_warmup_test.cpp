// The fonts' groundwork thread: what it hands over at its end, by how far
// the UI thread had asked it to go.
#include "app/program/font_warmup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <ostream>

namespace korvin {

// For the failure messages.
void PrintTo(const AppFontSize& size, std::ostream* os) {
    *os << "pixel size " << size.pixelSize << ", stretch " << size.stretch;
}

namespace {

SharedFontRequest Request() {
    return {QStringLiteral("DejaVu Sans"), 20, QStringLiteral("DejaVu Serif"), 30};
}

// The cell height (ascent plus descent) of a font made from a handed-over
// size.
int CellHeight(const QString& face, AppFontSize size) {
    QFont font;
    MakeAppFont(font, face, false, size);
    return QFontMetrics(font).height();
}

// The sizes handed over are those the request asks for: a positive height
// is the cell the font must have, a negative one its em height (the pixel
// size itself) and 0 the default size; the shared fonts have no stretch.
TEST(FontWarmUpTest, HandsOverTheSizesItWasAskedToMeasure) {
    const SharedFontRequest cells = Request();
    const SharedFontRequest ems = {QStringLiteral("DejaVu Sans"), -25,
                                   QStringLiteral("DejaVu Serif"), 0};
    const SharedFontRequest defaults = {QString(), 0, QString(), -12};
    {
        FontWarmUp warmUp;
        warmUp.FillDatabase();
        warmUp.Measure(cells);
        const std::optional<MeasuredSharedFonts> measured = warmUp.Finish();
        ASSERT_TRUE(measured.has_value());
        EXPECT_EQ(measured->request, cells);
        EXPECT_NEAR(CellHeight(cells.captionFace, measured->caption), 20, 1);
        EXPECT_NEAR(CellHeight(cells.numericFace, measured->numeric), 30, 1);
        EXPECT_EQ(measured->caption.stretch, 0);
        EXPECT_EQ(measured->numeric.stretch, 0);
    }
    const struct {
        const char* what;
        SharedFontRequest request;
        AppFontSize caption, numeric;
    } rows[] = {
        {"em height, default size", ems, {25, 0}, {0, 0}},
        {"default size, em height", defaults, {0, 0}, {12, 0}},
    };
    for (const auto& row : rows) {
        FontWarmUp warmUp;
        warmUp.FillDatabase();
        warmUp.Measure(row.request);
        const std::optional<MeasuredSharedFonts> measured = warmUp.Finish();
        ASSERT_TRUE(measured.has_value()) << row.what;
        EXPECT_EQ(measured->request, row.request) << row.what;
        EXPECT_EQ(measured->caption, row.caption) << row.what;
        EXPECT_EQ(measured->numeric, row.numeric) << row.what;
    }
}

TEST(FontWarmUpTest, HandsOverNothingUnasked) {
    // Finished before the database: the thread stops after the font
    // configuration and never touches Qt's fonts.
    {
        FontWarmUp warmUp;
        EXPECT_FALSE(warmUp.Finish().has_value());
        EXPECT_FALSE(warmUp.Finish().has_value());
    }
    // The database filled, nothing to measure.
    {
        FontWarmUp warmUp;
        warmUp.FillDatabase();
        EXPECT_FALSE(warmUp.Finish().has_value());
    }
    // Asked and never finished by hand: the destructor waits for it.
    {
        FontWarmUp warmUp;
        warmUp.FillDatabase();
        warmUp.Measure(Request());
    }
}

}  // namespace
}  // namespace korvin

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
