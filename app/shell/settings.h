// The settings profile: colours, numbers, font names and the text catalogue,
// all process-wide, each with a built-in default, loaded once at start-up.
//
// The profile is QSettings(NativeFormat, UserScope, "TAVELCO", "KORVIN"),
// one group per section (APP, W_MAIN, W_REAL, W_R_GRAPH, W_SINGLE,
// W_MULTIPLE, MESSAGE, BUTTON, CAPTION).  This file is QtCore only; the
// widget side (QColor, fonts, system colours from the palette) is in
// app_style.h.
#pragma once

#include <QString>
#include <cstdint>

#include "app/shell/catalogue.h"

namespace korvin {

// A colour laid out blue in bits 16-23, green 8-15, red 0-7.
using ColourRef = std::uint32_t;

inline constexpr ColourRef MakeColourRef(int r, int g, int b) {
    return static_cast<ColourRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int RedOf(ColourRef c) {
    return static_cast<int>(c & 0xFF);
}
inline constexpr int GreenOf(ColourRef c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int BlueOf(ColourRef c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

// The system colours the built-in colour defaults refer to.
struct SystemColours {
    ColourRef buttonFace = MakeColourRef(240, 240, 240);
    ColourRef buttonText = MakeColourRef(0, 0, 0);
    ColourRef highlight = MakeColourRef(0, 120, 215);
};

enum class SystemColour { ButtonFace, ButtonText, Highlight };

// X(id, section, key without _R/_G/_B, built-in system colour)
#define KORVIN_COLOUR_SETTINGS(X)                                    \
    X(APP_COLOR_TAB_I1, "APP", "COLOR_TAB_I1", ButtonText)           \
    X(APP_COLOR_TAB_I2, "APP", "COLOR_TAB_I2", ButtonText)           \
    X(APP_COLOR_TAB_I3, "APP", "COLOR_TAB_I3", ButtonText)           \
    X(APP_COLOR_TAB_I4, "APP", "COLOR_TAB_I4", ButtonText)           \
    X(APP_COLOR_TAB_C1, "APP", "COLOR_TAB_C1", Highlight)            \
    X(APP_COLOR_TAB_C2, "APP", "COLOR_TAB_C2", Highlight)            \
    X(APP_COLOR_TAB_C3, "APP", "COLOR_TAB_C3", Highlight)            \
    X(APP_COLOR_TAB_C4, "APP", "COLOR_TAB_C4", Highlight)            \
    X(W_MAIN_COLOR_FACE, "W_MAIN", "COLOR_FACE", ButtonFace)         \
    X(W_MAIN_COLOR_BG, "W_MAIN", "COLOR_BG", ButtonFace)             \
    X(W_MAIN_COLOR_WARN, "W_MAIN", "COLOR_WARN", Highlight)          \
    X(W_MAIN_COLOR_USEL, "W_MAIN", "COLOR_USEL", Highlight)          \
    X(W_REAL_COLOR_FACE, "W_REAL", "COLOR_FACE", ButtonFace)         \
    X(W_REAL_COLOR_BG, "W_REAL", "COLOR_BG", ButtonFace)             \
    X(W_REAL_COLOR_TOGGLE, "W_REAL", "COLOR_TOGGLE", ButtonFace)     \
    X(W_SINGLE_COLOR_FACE, "W_SINGLE", "COLOR_FACE", ButtonFace)     \
    X(W_SINGLE_COLOR_BG, "W_SINGLE", "COLOR_BG", ButtonFace)         \
    X(W_MULTIPLE_COLOR_FACE, "W_MULTIPLE", "COLOR_FACE", ButtonFace) \
    X(W_MULTIPLE_COLOR_BG, "W_MULTIPLE", "COLOR_BG", ButtonFace)

enum class ColourId : int {
#define KORVIN_COLOUR_ENUM(id, section, key, sys) id,
    KORVIN_COLOUR_SETTINGS(KORVIN_COLOUR_ENUM)
#undef KORVIN_COLOUR_ENUM
};

inline constexpr int kColourCount = 0
#define KORVIN_COLOUR_COUNT(id, section, key, sys) +1
    KORVIN_COLOUR_SETTINGS(KORVIN_COLOUR_COUNT)
#undef KORVIN_COLOUR_COUNT
    ;

// X(id, section, key, default)
#define KORVIN_NUMBER_SETTINGS(X)                                       \
    X(APP_CAP_FONT_SIZE, "APP", "CAP_FONT_SIZE", 16)                    \
    X(APP_NUM_FONT_SIZE, "APP", "NUM_FONT_SIZE", 16)                    \
    X(APP_DEF_LIMIT, "APP", "DEF_LIMIT", 300)                           \
    X(APP_COLOR_TAB_CNT, "APP", "COLOR_TAB_CNT", 1)                     \
    X(W_R_GRAPH_GRAPH_SCRL_UNIT, "W_R_GRAPH", "GRAPH_SCRL_UNIT", 8)     \
    X(W_R_GRAPH_GRAPH_Y_SCALE_MIN, "W_R_GRAPH", "GRAPH_Y_SCALE_MIN", 6) \
    X(W_R_GRAPH_GRAPH_X_SCALE_MIN, "W_R_GRAPH", "GRAPH_X_SCALE_MIN", 3)

enum class NumberId : int {
#define KORVIN_NUMBER_ENUM(id, section, key, def) id,
    KORVIN_NUMBER_SETTINGS(KORVIN_NUMBER_ENUM)
#undef KORVIN_NUMBER_ENUM
};

inline constexpr int kNumberCount = 0
#define KORVIN_NUMBER_COUNT(id, section, key, def) +1
    KORVIN_NUMBER_SETTINGS(KORVIN_NUMBER_COUNT)
#undef KORVIN_NUMBER_COUNT
    ;

struct ColourEntry {
    const char* section;
    const char* key;  // without the _R, _G, _B suffix
    SystemColour builtIn;
};
struct NumberEntry {
    const char* section;
    const char* key;
    int defaultValue;
};
const ColourEntry& ColourInfo(ColourId id);
const NumberEntry& NumberInfo(NumberId id);

// Current values (built-in defaults until LoadSettings has run).  Numbers
// are as stored, unchecked; for the block colour count use TabColourCount.
ColourRef AppColour(ColourId id);
int AppNumber(NumberId id);

// The number of block colours in use, always 1..4: a stored COLOR_TAB_CNT
// below 1 counts as 1, above 4 as 4.
int TabColourCount();
// Block colour and companion colour of the block shown at tab index
// tabIndex (0 based): entry (tabIndex mod TabColourCount()) + 1.
ColourRef BlockColour(int tabIndex);
ColourRef BlockCompanionColour(int tabIndex);

// A font face name holds at most this many characters; longer stored names
// are cut to it.
inline constexpr int kMaxFaceNameLength = 31;

// The font sizes (CAP_FONT_SIZE, NUM_FONT_SIZE) are kept within
// -kMaxFontSize .. kMaxFontSize when read: a positive size is the cell
// height, a negative one the em height, 0 the default, as stored; anything
// beyond is cut to the bound of its sign, so that the sizes worked out from
// them (the graph's labels take NUM_FONT_SIZE - 2) stay sound numbers.
inline constexpr int kMaxFontSize = 500;
int ClampFontSize(int stored);

// The colour rule: components as stored (255 for a missing one), low 8 bits
// each; all three 255 keeps the built-in colour.
ColourRef CombineStoredColour(int r, int g, int b, ColourRef builtIn);

// Reads every setting and text from the profile, once, replacing the
// built-in defaults; system colours come from sys.  Never writes.
void LoadSettings(const SystemColours& sys);
// Back to the built-in defaults (tests).
void ResetSettings(const SystemColours& sys = SystemColours{});

}  // namespace korvin
