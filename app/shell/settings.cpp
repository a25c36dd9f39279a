/*
 * Keeps one process-wide set of colours and numbers, filled from constant tables and then overlaid
 * with profile values, and answers look-ups from it by enum id. The tables and the ids expand from
 * the same macro lists, so an id cast to an index selects its own row. Loading resets to the
 * defaults first, then reads texts, numbers and colours, each falling back on the value already in
 * place. Look-ups before loading see the built-in defaults. Nothing here locks the shared values.
 */
#include "app/shell/settings.h"

#include <algorithm>
#include <array>

#include "app/shell/profile.h"

namespace korvin {
namespace {

constexpr std::array<ColourEntry, kColourCount> kColourTable = {{
#define KORVIN_COLOUR_ROW(id, section, key, sys) {section, key, SystemColour::sys},
    KORVIN_COLOUR_SETTINGS(KORVIN_COLOUR_ROW)
#undef KORVIN_COLOUR_ROW
}};

constexpr std::array<NumberEntry, kNumberCount> kNumberTable = {{
#define KORVIN_NUMBER_ROW(id, section, key, def) {section, key, def},
    KORVIN_NUMBER_SETTINGS(KORVIN_NUMBER_ROW)
#undef KORVIN_NUMBER_ROW
}};

constexpr ColourId kBlockColours[4] = {ColourId::APP_COLOR_TAB_I1, ColourId::APP_COLOR_TAB_I2,
                                       ColourId::APP_COLOR_TAB_I3, ColourId::APP_COLOR_TAB_I4};
constexpr ColourId kCompanionColours[4] = {ColourId::APP_COLOR_TAB_C1, ColourId::APP_COLOR_TAB_C2,
                                           ColourId::APP_COLOR_TAB_C3, ColourId::APP_COLOR_TAB_C4};

struct Values {
    std::array<ColourRef, kColourCount> colours{};
    std::array<int, kNumberCount> numbers{};
};

// Turns a table row's symbolic colour into the caller's actual one, so the constant table need not
// know the system palette.
ColourRef SystemValue(const SystemColours& sys, SystemColour which) {
    switch (which) {
        case SystemColour::ButtonFace:
            return sys.buttonFace;
        case SystemColour::ButtonText:
            return sys.buttonText;
        case SystemColour::Highlight:
            return sys.highlight;
    }
    return sys.buttonFace;
}

Values MakeDefaults(const SystemColours& sys) {
    Values v;
    for (std::size_t i = 0; i < v.colours.size(); ++i) {
        v.colours[i] = SystemValue(sys, kColourTable[i].builtIn);
    }
    for (std::size_t i = 0; i < v.numbers.size(); ++i) v.numbers[i] = kNumberTable[i].defaultValue;
    return v;
}

// Built on first use, so a look-up made before LoadSettings still finds complete defaults.
Values& Current() {
    static Values values = MakeDefaults(SystemColours{});
    return values;
}

QString Latin(const char* s) {
    return QString::fromLatin1(s);
}

// Wraps any tab index into 0..count-1. The remainder of a negative index is negative or zero in
// C++, hence the correction: with 3 colours, -1 gives -1, then 2. TabColourCount is at least 1, so
// the division is sound.
int ColourIndexOf(int tabIndex) {
    const int count = TabColourCount();
    int i = tabIndex % count;
    if (i < 0) i += count;
    return i;
}

}  // namespace

const ColourEntry& ColourInfo(ColourId id) {
    return kColourTable[static_cast<std::size_t>(id)];
}
const NumberEntry& NumberInfo(NumberId id) {
    return kNumberTable[static_cast<std::size_t>(id)];
}

ColourRef AppColour(ColourId id) {
    return Current().colours[static_cast<std::size_t>(id)];
}
int AppNumber(NumberId id) {
    return Current().numbers[static_cast<std::size_t>(id)];
}

int TabColourCount() {
    const int n = AppNumber(NumberId::APP_COLOR_TAB_CNT);
    return n < 1 ? 1 : (n > 4 ? 4 : n);
}

ColourRef BlockColour(int tabIndex) {
    return AppColour(kBlockColours[ColourIndexOf(tabIndex)]);
}

ColourRef BlockCompanionColour(int tabIndex) {
    return AppColour(kCompanionColours[ColourIndexOf(tabIndex)]);
}

int ClampFontSize(int stored) {
    return std::clamp(stored, -kMaxFontSize, kMaxFontSize);
}

// Masking comes before the test, so three stored values of -1 also keep the built-in colour, while
// 256 becomes 0. White itself therefore cannot be chosen from the profile; 255, 255, 254 is the
// nearest.
ColourRef CombineStoredColour(int r, int g, int b, ColourRef builtIn) {
    const int r8 = r & 0xFF;
    const int g8 = g & 0xFF;
    const int b8 = b & 0xFF;
    if (r8 == 255 && g8 == 255 && b8 == 255) return builtIn;
    return MakeColourRef(r8, g8, b8);
}

void LoadSettings(const SystemColours& sys) {
    // Must come first: the reads below pass the current values as their defaults, so without it a
    // repeated load would keep old values for keys since removed.
    ResetSettings(sys);
    for (int i = 0; i < kTextCount; ++i) {
        const auto id = static_cast<TextId>(i);
        const TextEntry& e = TextInfo(id);
        QString text = ReadProfileString(Latin(e.section), Latin(e.key), AppText(id));
        if (id == TextId::APP_CAP_FONT_NAME || id == TextId::APP_NUM_FONT_NAME)
            text = CutAtCharacter(text, kMaxFaceNameLength);
        SetAppText(id, text);
    }
    Values& v = Current();
    for (std::size_t i = 0; i < v.numbers.size(); ++i) {
        const NumberEntry& e = kNumberTable[i];
        v.numbers[i] = ReadProfileInt(Latin(e.section), Latin(e.key), v.numbers[i]);
    }
    // Clamped in place, so AppNumber returns the limited size: 9999 becomes 500, -800 becomes
    // -500. The other numbers stay as read.
    for (NumberId id : {NumberId::APP_CAP_FONT_SIZE, NumberId::APP_NUM_FONT_SIZE}) {
        int& size = v.numbers[static_cast<std::size_t>(id)];
        size = ClampFontSize(size);
    }
    for (std::size_t i = 0; i < v.colours.size(); ++i) {
        const ColourEntry& e = kColourTable[i];
        const QString section = Latin(e.section);
        const QString key = Latin(e.key);
        // A missing component reads as 255 on its own: with only _R stored as 10, the colour is
        // 10, 255, 255, not a mix with the built-in one.
        const int b = ReadProfileInt(section, key + QStringLiteral("_B"), 255);
        const int g = ReadProfileInt(section, key + QStringLiteral("_G"), 255);
        const int r = ReadProfileInt(section, key + QStringLiteral("_R"), 255);
        v.colours[i] = CombineStoredColour(r, g, b, v.colours[i]);
    }
}

void ResetSettings(const SystemColours& sys) {
    ResetTexts();
    Current() = MakeDefaults(sys);
}

}  // namespace korvin
