// Display figures as text, and text back to figures.
#include <gtest/gtest.h>

#include <string>

#include "app/data/meas_value.h"

namespace {

// Input for FromDisplay under setting 0 and the text expected back: displayInt with its point
// moved decimals places to the left, so 123456 with 3 reads 123.456.
struct FormatRow {
    int displayInt;
    int decimals;
    const char* text;
};

// The integers -1 and -3 show as dashes whatever the decimals. Other negative figures keep the
// sign on both the quotient and the remainder: -125 with one decimal splits into -12 and -5, hence
// "-12.-5".
TEST(MeasValueFormat, AllThreeFormsAgree) {
    const FormatRow rows[] = {
        // clang-format off
        {600, 1, "60.0"},
        {10, 2, "0.10"},
        {5, 4, "0.0005"},
        {123456, 3, "123.456"},
        {0, 0, "0"},
        {99999, 0, "99999"},
        {7, 0, "7"},
        {-599, 0, "-599"},
        {-1, 0, "-----"},
        {-3, 0, "-----"},
        {-1, 2, "-----"},
        {-125, 1, "-12.-5"},
        {-5, 2, "0.-5"},
        {1, 6, "0.000001"},
        // clang-format on
    };
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(row.text);
        CMeasValue v;
        v.FromDisplay(row.displayInt, row.decimals, 0);
        EXPECT_EQ(v.Format(), row.text);
        char narrow[32];
        // The returned length leaves out the terminator.
        EXPECT_EQ(v.Format(narrow, sizeof narrow), static_cast<int>(std::string(row.text).size()));
        EXPECT_STREQ(narrow, row.text);
        wchar_t wide[32];
        v.Format(wide, 32);
        const std::string t = row.text;
        // Widening char by char is enough because the expected texts are plain ASCII.
        EXPECT_EQ(std::wstring(wide), std::wstring(t.begin(), t.end()));
        EXPECT_EQ(v.FormatW(), std::wstring(t.begin(), t.end()));
    }
}

// The return value is the length of the whole text, 7 here, not what was stored, so a caller can
// detect truncation by comparing it with the buffer size. The x fill makes a missing terminator
// visible.
TEST(MeasValueFormat, ShortBuffersAreTruncatedAndTerminated) {
    CMeasValue v;
    v.FromDisplay(123456, 2, 0);  // "1234.56"
    char buf[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(v.Format(buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "1234");
    char one[1] = {'x'};
    EXPECT_EQ(v.Format(one, 1), 7);
    EXPECT_EQ(one[0], '\0');
    // Null with size 0 only measures. The cast picks the char overload over the wchar_t one.
    EXPECT_EQ(v.Format(static_cast<char*>(nullptr), 0), 7);
}

struct ParseRow {
    const char* text;
    int setting;
    int displayInt;
    int decimals;
    float raw;
};

// Digits gather into one integer, those after the first point are counted as decimals, and other
// characters are skipped: "1a2.b5 rpm" gives 125 with 1 decimal, raw 12.5 / 60. A minus or too
// many digits gives -3, with the setting's display maximum + 1 as raw.
TEST(MeasValueParse, NarrowAndWideText) {
    // In length settings only the raw figure is rounded to the step, the typed integer stays:
    // "1.03" at setting 8 keeps 103, while its raw comes from 1.04.
    const ParseRow rows[] = {
        {"12.5", 0, 125, 1, static_cast<float>(12.5 / 60.0)},
        {"-----", 0, -3, 0, 100000.0f},
        {"-", 2, -3, 0, 3811.0f},
        {"-12", 0, -3, 0, 100000.0f},  // any leading minus
        {"", 0, 0, 0, 0.0f},
        {"1a2.b5 rpm", 0, 125, 1, static_cast<float>(12.5 / 60.0)},
        {" 60.0", 0, 600, 1, 1.0f},
        {"1.2.3", 0, 123, 2, static_cast<float>(1.23 / 60.0)},  // a second point changes nothing
        {"abc", 0, 0, 0, 0.0f},
        {".", 0, 0, 0, 0.0f},
        {"0.10", 2, 10, 2, static_cast<float>(0.1 / static_cast<double>(1.143f))},
        {"2.4", 6, 24, 1, static_cast<float>(2.0 / 0.75)},  // inches: to the step of 1
        {"1.03", 8, 103, 2, static_cast<float>(1.04 / static_cast<double>(0.0208333f))},
        {"99999999999", 0, -3, 0, 100000.0f},  // more digits than an int holds
    };
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(testing::Message() << '"' << row.text << "\" setting " << row.setting);
        CMeasValue narrow;
        narrow.Parse(row.text, row.setting);
        EXPECT_EQ(narrow.DisplayInt(), row.displayInt);
        EXPECT_EQ(narrow.Decimals(), row.decimals);
        EXPECT_EQ(narrow.Setting(), row.setting);
        // Parsing leaves the range state at 1, even for over range.
        EXPECT_EQ(narrow.RangeState(), 1);
        EXPECT_FLOAT_EQ(narrow.Raw(), row.raw);

        const std::string t = row.text;
        const std::wstring w(t.begin(), t.end());
        CMeasValue wide;
        wide.Parse(w.c_str(), row.setting);
        EXPECT_EQ(wide.DisplayInt(), narrow.DisplayInt());
        EXPECT_EQ(wide.Decimals(), narrow.Decimals());
        // Exact equality, unlike the tolerant check above: both character types must reach the
        // same bits.
        EXPECT_EQ(wide.Raw(), narrow.Raw());
    }
}

TEST(MeasValueParse, ShownFiguresReadBackToTheSameText) {
    // What Format writes (lists, CSV files), Parse must read back to a raw
    // figure that shows the same again. (Over range reads back as the display
    // maximum + 1, which is not over range in every setting.)
    const float raws[] = {0.0f, 1.0f, 3.7f, 17.25f, 123.4f, 166.0f, 872.0f, 1500.0f, 3333.0f};
    for (int s = 0; s < kSettingCount; ++s) {
        for (float raw : raws) {
            SCOPED_TRACE(testing::Message() << "setting " << s << " raw " << raw);
            const CMeasValue shown(raw, s);
            CMeasValue parsed;
            parsed.Parse(shown.Format().c_str(), s);
            EXPECT_EQ(parsed.Format(), shown.Format());
            // parsed formats the integer it read, so it cannot reveal a bad raw figure; converting
            // its raw afresh does.
            const CMeasValue again(parsed.Raw(), s);
            EXPECT_EQ(again.Format(), shown.Format());
        }
    }
}

TEST(MeasValueFromDisplay, RawFigureBack) {
    CMeasValue v;
    // The over-range integer bypasses the setting's factor.
    v.FromDisplay(-3, 0, 5);
    EXPECT_EQ(v.Raw(), 100000.0f);
    v.FromDisplay(600, 1, 0);
    EXPECT_EQ(v.Raw(), 1.0f);
    v.FromDisplay(626, 2, 7);  // 6.26 ft to the 0.1 step: 6.3
    EXPECT_FLOAT_EQ(v.Raw(), static_cast<float>(6.3 / 0.0625));
    // 6.24 / 0.1 + 0.5 is 62.9, cut to 62 steps, so 6.2.
    v.FromDisplay(624, 2, 7);
    EXPECT_FLOAT_EQ(v.Raw(), static_cast<float>(6.2 / 0.0625));
    v.FromDisplay(0, 0, 9);
    EXPECT_EQ(v.Raw(), 0.0f);
}

}  // namespace
