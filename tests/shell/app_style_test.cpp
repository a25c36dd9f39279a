// Fonts and colours on the widget side: CreateAppFont, the two shared fonts
// following their own settings (also from sizes measured on another
// thread), and the system colours of the palette.
#include "app/shell/app_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>
#include <limits>
#include <thread>

#include "app/shell/profile.h"

namespace korvin {
namespace {

// The settings and the two shared fonts outlive a single test, so each test starts from an empty
// profile and reset settings. The shared fonts are not rebuilt here: a test that reads them calls
// CreateSharedFonts first.
class AppStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearProfile();
        ResetSettings();
    }
    // Clears the profile only; the loaded settings stay in force until the next SetUp resets them.
    void TearDown() override { ClearProfile(); }
};

TEST_F(AppStyleTest, CreateAppFontHeightWidthAndPitch) {
    QFont f;
    CreateAppFont(f, QStringLiteral("DejaVu Sans"), 20, -1, false);
    EXPECT_EQ(f.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(f.fixedPitch());
    EXPECT_FALSE(f.bold());
    EXPECT_FALSE(f.italic());
    // A positive height is the character cell.
    EXPECT_NEAR(QFontMetrics(f).height(), 20, 1);

    // A negative height sets the pixel size itself, so -20 gives exactly 20 with no tolerance,
    // while the positive 20 above is matched against the measured height to within 1.
    QFont em;
    CreateAppFont(em, QStringLiteral("DejaVu Sans"), -20, 0, false);
    EXPECT_EQ(em.pixelSize(), 20);

    // With no face name, the fixed pitch flag and the TypeWriter hint are what steer Qt to a
    // monospaced font.
    QFont fixed;
    CreateAppFont(fixed, QString(), 16, 0, true);
    EXPECT_TRUE(fixed.fixedPitch());
    EXPECT_EQ(fixed.styleHint(), QFont::TypeWriter);

    // Same face and height, so the width argument alone must account for the difference, both in
    // the stretch and in the measured average width.
    QFont narrow, wide;
    CreateAppFont(narrow, QStringLiteral("DejaVu Sans"), 20, 4, false);
    CreateAppFont(wide, QStringLiteral("DejaVu Sans"), 20, 16, false);
    EXPECT_LT(narrow.stretch(), wide.stretch());
    EXPECT_LT(QFontMetrics(narrow).averageCharWidth(), QFontMetrics(wide).averageCharWidth());

    // Heights from an unchecked profile, down to the most negative number.
    for (const int height : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        // The minimum int has no positive counterpart in an int, so plain negation would overflow.
        // The same extreme is passed as width too, and the size must still come out above zero.
        QFont extreme;
        CreateAppFont(extreme, QStringLiteral("DejaVu Sans"), height, height, false);
        EXPECT_GT(extreme.pixelSize(), 0) << height;
    }

    // The 40 letters are cut to exactly kMaxFaceNameLength; a shorter cut fails as well.
    QFont longName;
    CreateAppFont(longName, QString(40, QLatin1Char('F')), 16, -1, false);
    EXPECT_EQ(longName.family().size(), kMaxFaceNameLength);
}

TEST_F(AppStyleTest, SharedFontsFollowTheirOwnSettings) {
    WriteProfileString(QStringLiteral("APP"), QStringLiteral("NUM_FONT_NAME"),
                       QStringLiteral("DejaVu Serif"));
    WriteProfileInt(QStringLiteral("APP"), QStringLiteral("NUM_FONT_SIZE"), 30);
    // Written profile values reach the fonts in two steps: LoadSettings takes them over, then
    // CreateSharedFonts builds from them.
    LoadSettings();
    CreateSharedFonts();
    EXPECT_EQ(NumericFont().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_NEAR(QFontMetrics(NumericFont()).height(), 30, 1);
    // No caption key was written, so Arial at 16 shows that the numeric font's settings do not
    // leak into the caption font.
    EXPECT_EQ(CaptionFont().family(), QStringLiteral("Arial"));
    EXPECT_NEAR(QFontMetrics(CaptionFont()).height(), 16, 1);

    // The roles are now swapped: with its keys gone the numeric font must fall back to Arial, so
    // the second CreateSharedFonts has to replace both fonts.
    ClearProfile();
    WriteProfileInt(QStringLiteral("APP"), QStringLiteral("CAP_FONT_SIZE"), 24);
    LoadSettings();
    CreateSharedFonts();
    EXPECT_NEAR(QFontMetrics(CaptionFont()).height(), 24, 1);
    EXPECT_EQ(NumericFont().family(), QStringLiteral("Arial"));
}

// Measured on another thread and made on this one, a font is the one
// CreateAppFont makes here.
TEST_F(AppStyleTest, FontsMeasuredOnAnotherThreadAreTheSame) {
    struct Row {
        const char* face;
        int height;
        int width;
        bool fixedPitch;
    };
    // clang-format off
    const Row rows[] = {
        {"DejaVu Sans",  20, -1, false},
        {"DejaVu Sans", -20,  0, false},
        {"Arial",        16, -1, false},
        {"",             16,  0, true},
        {"DejaVu Sans",  20,  4, false},
        {"DejaVu Serif",  0, 12, false},
        {"DejaVu Sans", std::numeric_limits<int>::min(), 7, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        const QString face = QString::fromLatin1(row.face);
        AppFontSize measured;
        // The join comes before measured is read, and it keeps the locals captured by reference
        // alive while the thread uses them.
        std::thread([&] {
            measured = MeasureAppFont(face, row.height, row.width, row.fixedPitch);
        }).join();
        QFont made, created;
        // MakeAppFont gets neither height nor width, so both can reach the font only through
        // measured.
        MakeAppFont(made, face, row.fixedPitch, measured);
        CreateAppFont(created, face, row.height, row.width, row.fixedPitch);
        EXPECT_EQ(made, created) << row.face << " " << row.height << " " << row.width;
        EXPECT_EQ(made.pixelSize(), created.pixelSize()) << row.face << " " << row.height;
        EXPECT_EQ(made.stretch(), created.stretch()) << row.face << " " << row.width;
    }
}

// Sizes measured for the settings in force make the shared fonts; sizes
// measured for other settings (read before a change) are not taken.
TEST_F(AppStyleTest, SharedFontsFromMeasuredSizesOnlyForTheSettingsInForce) {
    WriteProfileString(QStringLiteral("APP"), QStringLiteral("NUM_FONT_NAME"),
                       QStringLiteral("DejaVu Serif"));
    WriteProfileInt(QStringLiteral("APP"), QStringLiteral("NUM_FONT_SIZE"), 30);
    LoadSettings();
    MeasuredSharedFonts measured;
    // The request is taken after LoadSettings and on this thread; the worker is given nothing else
    // to measure from.
    const SharedFontRequest request = CurrentSharedFontRequest();
    std::thread([&] { measured = MeasureSharedFonts(request); }).join();
    CreateSharedFonts(measured);
    EXPECT_EQ(NumericFont().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_NEAR(QFontMetrics(NumericFont()).height(), 30, 1);
    EXPECT_NEAR(QFontMetrics(CaptionFont()).height(), 16, 1);

    ClearProfile();
    WriteProfileInt(QStringLiteral("APP"), QStringLiteral("CAP_FONT_SIZE"), 24);
    LoadSettings();
    // measured still belongs to numeric 30 and caption 16, while the settings now ask for caption
    // 24. Had the old sizes been used, the caption would come out at 16 and the numeric font at
    // 30, instead of 24 and 16.
    CreateSharedFonts(measured);
    EXPECT_NEAR(QFontMetrics(CaptionFont()).height(), 24, 1);
    EXPECT_EQ(NumericFont().family(), QStringLiteral("Arial"));
    EXPECT_NEAR(QFontMetrics(NumericFont()).height(), 16, 1);
}

TEST_F(AppStyleTest, SystemColoursComeFromThePalette) {
    QPalette pal = QApplication::palette();
    // Three distinct colours, so an id mapped to the wrong palette role shows up.
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    pal.setColor(QPalette::ButtonText, QColor(4, 5, 6));
    pal.setColor(QPalette::Highlight, QColor(7, 8, 9));
    QApplication::setPalette(pal);
    LoadSettings();
    EXPECT_EQ(AppQColor(ColourId::W_MAIN_COLOR_BG), QColor(1, 2, 3));
    EXPECT_EQ(AppQColor(ColourId::APP_COLOR_TAB_I2), QColor(4, 5, 6));
    EXPECT_EQ(AppQColor(ColourId::W_MAIN_COLOR_USEL), QColor(7, 8, 9));
    EXPECT_EQ(ToQColor(MakeColourRef(10, 20, 30)), QColor(10, 20, 30));
}

}  // namespace
}  // namespace korvin

int main(int argc, char** argv) {
    // Qt needs the application object before fonts are measured or the palette is set. It also
    // takes its own options out of argv before GoogleTest reads the rest. No event loop is run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
