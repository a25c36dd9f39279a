// Basic types shared by the controls and drawings: colours in the 32-bit
// blue-green-red layout of the profile, rectangles with exclusive right and
// bottom edges, and the system colours the controls fall back to.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <cstdint>

namespace korvin::ui {

// A colour laid out blue in bits 16-23, green 8-15, red 0-7.
using Colour = std::uint32_t;

// Stands for "the system default of this role" wherever a colour is passed.
inline constexpr Colour kSysColour = 0xFFFFFFFFu;

inline constexpr Colour Rgb(int r, int g, int b) {
    return static_cast<Colour>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr Colour kWhite = Rgb(255, 255, 255);
inline constexpr Colour kBlack = Rgb(0, 0, 0);

inline QColor ToQColor(Colour c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}
inline Colour FromQColor(const QColor& c) {
    return Rgb(c.red(), c.green(), c.blue());
}

// System colours of the button roles, read from the application palette.
enum class SysRole { ButtonFace, ButtonText, ButtonHighlight, ButtonShadow, Highlight };
Colour SysColour(SysRole role);

// Resolves kSysColour to the system colour of the role; other values pass.
inline Colour Resolve(Colour c, SysRole role) {
    return c == kSysColour ? SysColour(role) : c;
}

// A rectangle given by its edges; right and bottom are outside it.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    static Rect FromQRect(const QRect& r) {
        return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    constexpr Rect Inset(int dx, int dy) const {
        return Rect{left + dx, top + dy, right - dx, bottom - dy};
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace korvin::ui
