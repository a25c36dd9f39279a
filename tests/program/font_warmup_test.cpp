// The fonts' groundwork thread: what it hands over at its end, by how far
// the UI thread had asked it to go.
#include "app/program/font_warmup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

namespace korvin {
namespace {

SharedFontRequest Request() {
    return {QStringLiteral("DejaVu Sans"), 20, QStringLiteral("DejaVu Serif"), 30};
}

TEST(FontWarmUpTest, HandsOverTheSizesItWasAskedToMeasure) {
    FontWarmUp warmUp;
    warmUp.FillDatabase();
    warmUp.Measure(Request());
    const std::optional<MeasuredSharedFonts> measured = warmUp.Finish();
    ASSERT_TRUE(measured.has_value());
    const MeasuredSharedFonts here = MeasureSharedFonts(Request());
    EXPECT_EQ(measured->request, Request());
    EXPECT_EQ(measured->caption, here.caption);
    EXPECT_EQ(measured->numeric, here.numeric);
    QFont numeric;
    MakeAppFont(numeric, Request().numericFace, false, measured->numeric);
    EXPECT_NEAR(QFontMetrics(numeric).height(), 30, 1);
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
