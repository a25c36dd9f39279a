// The profile, the settings and the text catalogue: defaults with an empty
// profile, the colour rule, stored texts and numbers.
#include "app/shell/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "app/shell/catalogue.h"
#include "app/shell/profile.h"

namespace korvin {
namespace {

// Checks how a stored profile turns into texts, numbers and colours, and how catalogue entries are
// looked up. The fixture tests write raw profile entries, call LoadSettings, and then read the
// result through AppText, AppNumber, AppColour or the tab colour functions, so each write has to
// come before the load. Profile and settings outlive a single test, which is why the fixture
// clears and resets them. The three system colours here differ from one another, so a failed
// comparison shows which one a default was taken from.
const SystemColours kSys{MakeColourRef(10, 20, 30), MakeColourRef(1, 2, 3),
                         MakeColourRef(50, 60, 70)};

class SettingsTest : public ::testing::Test {
protected:
    // Both steps are needed: the first removes stored entries, the second puts back values that an
    // earlier test loaded.
    void SetUp() override {
        ClearProfile();
        ResetSettings(kSys);
    }
    void TearDown() override { ClearProfile(); }
};

// Gives the expected default for a catalogue colour without going through the settings code under
// test. The last return is reached only by a value outside the three enumerators.
ColourRef SysValue(SystemColour c) {
    switch (c) {
        case SystemColour::ButtonFace:
            return kSys.buttonFace;
        case SystemColour::ButtonText:
            return kSys.buttonText;
        case SystemColour::Highlight:
            return kSys.highlight;
    }
    return 0;
}

TEST_F(SettingsTest, EmptyProfileKeepsEveryDefault) {
    LoadSettings(kSys);
    // The casts rely on the ids running from 0 to the count without gaps; the two loops below do
    // the same.
    for (int i = 0; i < kTextCount; ++i) {
        const auto id = static_cast<TextId>(i);
        EXPECT_EQ(AppText(id).toStdString(), TextInfo(id).defaultText) << TextInfo(id).key;
    }
    for (int i = 0; i < kNumberCount; ++i) {
        const auto id = static_cast<NumberId>(i);
        EXPECT_EQ(AppNumber(id), NumberInfo(id).defaultValue) << NumberInfo(id).key;
    }
    for (int i = 0; i < kColourCount; ++i) {
        const auto id = static_cast<ColourId>(i);
        EXPECT_EQ(AppColour(id), SysValue(ColourInfo(id).builtIn)) << ColourInfo(id).key;
    }
    // Every window and button face is the system button face.
    EXPECT_EQ(AppColour(ColourId::W_SINGLE_COLOR_BG), kSys.buttonFace);
    // One example for each of the other two system colours, so the loop above is not the only
    // proof of the mapping.
    EXPECT_EQ(AppColour(ColourId::W_MAIN_COLOR_WARN), kSys.highlight);
    EXPECT_EQ(AppColour(ColourId::APP_COLOR_TAB_I3), kSys.buttonText);
}

// Needs no fixture, because it reads catalogue entries and neither the profile nor the loaded
// settings.
TEST(CatalogueTest, KeysAreUniqueAndFindable) {
    std::set<std::pair<std::string, std::string>> seen;
    for (int i = 0; i < kTextCount; ++i) {
        const TextEntry& e = TextInfo(static_cast<TextId>(i));
        // Uniqueness is for the pair, so the same key may appear in two sections.
        EXPECT_TRUE(seen.insert({e.section, e.key}).second) << e.section << "/" << e.key;
        TextId found{};
        ASSERT_TRUE(FindTextId(e.section, e.key, &found));
        // The lookup must lead back to the same id; a match on the key alone could return an entry
        // of another section.
        EXPECT_EQ(static_cast<int>(found), i);
    }
    EXPECT_FALSE(FindTextId("CAPTION", "NO_SUCH_KEY", nullptr));
    // Keys and default texts are compared character by character, blank and parentheses included,
    // because a stored entry is found by its exact key.
    EXPECT_STREQ(TextInfo(TextId::CAPTION_DISPLAY_HOLD).key, "Display Hold(ms)");
    EXPECT_STREQ(TextInfo(TextId::BUTTON_TIME_SYNC).defaultText, "&Time Syncronize");
}

// Negative numbers are real inputs here (one row stores -2), so the marker is a value that no row
// uses as a component.
constexpr int kUnset = INT_MIN;

struct ColourCase {
    // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    int r, g, b;  // kUnset: not stored
    ColourRef expected;
};

class ColourRuleTest : public SettingsTest, public ::testing::WithParamInterface<ColourCase> {};

// An unset component is not written at all, so the load meets a missing key. Missing components
// count as 255, and a result of pure white means "use the default": red 0 alone gives (0, 255,
// 255), while 255, 255, 255 gives the button face. The low eight bits of a stored number count:
// 300 becomes 44, -2 becomes 254, and 511, 767, 1023 all become 255 and so fall back too.
TEST_P(ColourRuleTest, StoredComponentsCombine) {
    const ColourCase& c = GetParam();
    const QString section = QStringLiteral("W_SINGLE");
    if (c.r != kUnset) WriteProfileInt(section, QStringLiteral("COLOR_BG_R"), c.r);
    if (c.g != kUnset) WriteProfileInt(section, QStringLiteral("COLOR_BG_G"), c.g);
    if (c.b != kUnset) WriteProfileInt(section, QStringLiteral("COLOR_BG_B"), c.b);
    LoadSettings(kSys);
    EXPECT_EQ(AppColour(ColourId::W_SINGLE_COLOR_BG), c.expected);
    // Only that colour changed.
    EXPECT_EQ(AppColour(ColourId::W_SINGLE_COLOR_FACE), kSys.buttonFace);
    EXPECT_EQ(AppColour(ColourId::W_MULTIPLE_COLOR_BG), kSys.buttonFace);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourRuleTest,
    ::testing::Values(ColourCase{"AllWhiteKeepsDefault", 255, 255, 255, kSys.buttonFace},
                      ColourCase{"OnlyRedZero", 0, kUnset, kUnset, MakeColourRef(0, 255, 255)},
                      ColourCase{"LowEightBits", 300, 0, 0, MakeColourRef(44, 0, 0)},
                      ColourCase{"LowBitsMakeWhite", 511, 767, 1023, kSys.buttonFace},
                      ColourCase{"Negative", -2, 0, 0, MakeColourRef(254, 0, 0)},
                      ColourCase{"Full", 1, 2, 3, MakeColourRef(1, 2, 3)},
                      ColourCase{"Black", 0, 0, 0, MakeColourRef(0, 0, 0)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ColourRuleTest, CombineIsTheProfileLayout) {
    // Red sits in the lowest byte and blue in the third, so 0x12, 0x34, 0x56 reads as 0x563412.
    EXPECT_EQ(CombineStoredColour(0x12, 0x34, 0x56, 0), 0x563412u);
    // The low byte of -256 is 0, so the colour is not white and the fallback 7 is not used.
    EXPECT_EQ(CombineStoredColour(-256, 255, 255, 7), MakeColourRef(0, 255, 255));
}

TEST_F(SettingsTest, StoredTextsReplaceDefaultsEmptyIncluded) {
    // An empty stored text still counts as stored and replaces the default; only a missing key
    // keeps it.
    WriteProfileString(QStringLiteral("BUTTON"), QStringLiteral("EXIT"), QString());
    WriteProfileString(QStringLiteral("CAPTION"), QStringLiteral("Display Hold(ms)"),
                       QStringLiteral("Anzeige halten (ms)"));
    // The placeholder must come through the load unformatted, and the umlaut must survive storing
    // and reading.
    WriteProfileString(QStringLiteral("MESSAGE"), QStringLiteral("FAIL_SEND"),
                       QStringLiteral("Senden von %s fehlgeschlagen, bitte pr\u00fcfen."));
    LoadSettings(kSys);
    EXPECT_TRUE(AppText(TextId::BUTTON_EXIT).isEmpty());
    EXPECT_EQ(AppText(TextId::CAPTION_DISPLAY_HOLD), QStringLiteral("Anzeige halten (ms)"));
    EXPECT_EQ(AppText(TextId::MESSAGE_FAIL_SEND),
              QStringLiteral("Senden von %s fehlgeschlagen, bitte pr\u00fcfen."));
    // Neighbours keep their defaults.
    EXPECT_EQ(AppText(TextId::BUTTON_MAIN), QStringLiteral("&Main"));
}

// A text far longer than any title or message is cut when read, at a
// character boundary; the profile keeps what was stored.
TEST_F(SettingsTest, HugeTextsAreCutWhenReadAndStayStored) {
    // One UTF-16 unit but three UTF-8 bytes: 2000 of them are cut to 1023, which shows that the
    // limit counts units, not bytes.
    const QString euro = QStringLiteral("\u20ac");
    // Takes two units. After 1022 others it would end at 1024, so the whole pair is dropped and
    // 1022 remain; after 1021 it ends exactly at 1023 and stays, while the y behind it goes.
    const QString clef = QString::fromUcs4(U"\U0001D11E");  // a surrogate pair
    struct Row {
        const char* section;
        const char* key;
        TextId id;
        QString stored;
        QString read;
    };
    // clang-format off
    const Row rows[] = {
        {"W_MAIN",  "TITLE", TextId::W_MAIN_TITLE,   QString(20 << 20, u'T'),           QString(1023, u'T')},
        {"BUTTON",  "EXIT",  TextId::BUTTON_EXIT,    euro.repeated(2000),               euro.repeated(1023)},
        {"CAPTION", "LOBAT", TextId::CAPTION_LOBAT,  QString(1022, u'x') + clef + u'y', QString(1022, u'x')},
        {"CAPTION", "BLK",   TextId::CAPTION_BLK,    QString(1021, u'x') + clef + u'y', QString(1021, u'x') + clef},
        {"MESSAGE", "BLOCK_NO", TextId::MESSAGE_BLOCK_NO, QString(1023, u'n'),          QString(1023, u'n')},
    };
    // clang-format on
    for (const Row& row : rows) {
        WriteProfileString(QLatin1String(row.section), QLatin1String(row.key), row.stored);
    }
    LoadSettings(kSys);
    for (const Row& row : rows) {
        EXPECT_EQ(AppText(row.id), row.read) << row.key;
        // Reading the profile directly gives the full text, so the cut belongs to loading and does
        // not write back.
        EXPECT_EQ(ReadProfileString(QLatin1String(row.section), QLatin1String(row.key), QString()),
                  row.stored)
            << row.key;
    }
    // Face names keep their own, shorter bound, also at a character boundary.
    WriteProfileString(QStringLiteral("APP"), QStringLiteral("CAP_FONT_NAME"),
                       QString(30, u'f') + clef);
    // 30 letters plus the pair make 32 units; the pair does not fit, and half of it must not be
    // left behind.
    LoadSettings(kSys);
    EXPECT_EQ(AppText(TextId::APP_CAP_FONT_NAME), QString(30, u'f'));
}

TEST_F(SettingsTest, NumbersAndFaceNames) {
    // A stored zero is a value like any other and must not be taken for a missing entry.
    WriteProfileInt(QStringLiteral("APP"), QStringLiteral("DEF_LIMIT"), 0);
    WriteProfileInt(QStringLiteral("APP"), QStringLiteral("NUM_FONT_SIZE"), 24);
    WriteProfileString(QStringLiteral("APP"), QStringLiteral("CAP_FONT_SIZE"),
                       QStringLiteral("large"));
    WriteProfileString(QStringLiteral("APP"), QStringLiteral("NUM_FONT_NAME"),
                       QString(40, QLatin1Char('x')));
    WriteProfileInt(QStringLiteral("W_R_GRAPH"), QStringLiteral("GRAPH_Y_SCALE_MIN"), 9);
    LoadSettings(kSys);
    EXPECT_EQ(AppNumber(NumberId::APP_DEF_LIMIT), 0);
    EXPECT_EQ(AppNumber(NumberId::APP_NUM_FONT_SIZE), 24);
    // Not a number: treated as missing.
    EXPECT_EQ(AppNumber(NumberId::APP_CAP_FONT_SIZE), 16);
    EXPECT_EQ(AppText(TextId::APP_NUM_FONT_NAME), QString(kMaxFaceNameLength, QLatin1Char('x')));
    EXPECT_EQ(AppText(TextId::APP_CAP_FONT_NAME), QStringLiteral("Arial"));
    EXPECT_EQ(AppNumber(NumberId::W_R_GRAPH_GRAPH_Y_SCALE_MIN), 9);
    // Not stored, so it keeps its default although its neighbour in the same section was changed.
    EXPECT_EQ(AppNumber(NumberId::W_R_GRAPH_GRAPH_X_SCALE_MIN), 3);
}

// Each entry stores one component only, red for the tab colours and green for their companions.
// The others count as 255, so the number n in the result tells which entry was used.
TEST_F(SettingsTest, BlockColoursCycleByTabCount) {
    const QString app = QStringLiteral("APP");
    for (int n = 1; n <= 4; ++n) {
        WriteProfileInt(app, QStringLiteral("COLOR_TAB_I%1_R").arg(n), n);
        WriteProfileInt(app, QStringLiteral("COLOR_TAB_C%1_G").arg(n), n);
    }
    struct Row {
        int stored;
        int count;
        int expected[5];  // colour entry (1-based) of tab indexes 0..4
    };
    // The stored count is limited to 1 to 4 (0 and -3 become 1, 9 becomes 4), and tab indexes wrap
    // around it: with count 2, tab 3 gives 3 % 2 = 1, which is entry 2.
    const Row rows[] = {
        // clang-format off
        {2, 2, {1, 2, 1, 2, 1}},
        {4, 4, {1, 2, 3, 4, 1}},
        {1, 1, {1, 1, 1, 1, 1}},
        {0, 1, {1, 1, 1, 1, 1}},
        {-3, 1, {1, 1, 1, 1, 1}},
        {9, 4, {1, 2, 3, 4, 1}},
        // clang-format on
    };
    for (const Row& row : rows) {
        WriteProfileInt(app, QStringLiteral("COLOR_TAB_CNT"), row.stored);
        // Loaded again for each row, since the new count takes effect through the load.
        LoadSettings(kSys);
        EXPECT_EQ(TabColourCount(), row.count) << row.stored;
        for (int tab = 0; tab < 5; ++tab) {
            const int n = row.expected[tab];
            EXPECT_EQ(BlockColour(tab), MakeColourRef(n, 255, 255)) << row.stored << " " << tab;
            EXPECT_EQ(BlockCompanionColour(tab), MakeColourRef(255, n, 255));
        }
    }
}

}  // namespace
}  // namespace korvin
