/*
 * Converts between Qt's colour and font types and the values held in the settings, and owns the
 * two shared fonts. The fonts live in one function-local object and are built on first use, by a
 * getter or by CreateSharedFonts; both go through EnsureFonts, which reads face and size from the
 * settings. Fonts built before the settings are loaded keep the earlier values until
 * CreateSharedFonts runs.
 */
#include "app/shell/app_style.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <limits>

namespace korvin {
namespace {

ColourRef FromQColor(const QColor& c) {
    return MakeColourRef(c.red(), c.green(), c.blue());
}

struct SharedFonts {
    QFont caption;
    QFont numeric;
    bool created = false;
};

SharedFonts& Fonts() {
    static SharedFonts fonts;
    return fonts;
}

void EnsureFonts() {
    SharedFonts& f = Fonts();
    if (f.created) return;
    CreateAppFont(f.caption, AppText(TextId::APP_CAP_FONT_NAME),
                  AppNumber(NumberId::APP_CAP_FONT_SIZE), -1, false);
    CreateAppFont(f.numeric, AppText(TextId::APP_NUM_FONT_NAME),
                  AppNumber(NumberId::APP_NUM_FONT_SIZE), -1, false);
    f.created = true;
}

}  // namespace

SystemColours SystemColoursFromPalette() {
    const QPalette pal = QGuiApplication::palette();
    SystemColours sys;
    sys.buttonFace = FromQColor(pal.color(QPalette::Active, QPalette::Button));
    sys.buttonText = FromQColor(pal.color(QPalette::Active, QPalette::ButtonText));
    sys.highlight = FromQColor(pal.color(QPalette::Active, QPalette::Highlight));
    return sys;
}

void LoadSettings() {
    LoadSettings(SystemColoursFromPalette());
}

QColor ToQColor(ColourRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

QColor AppQColor(ColourId id) {
    return ToQColor(AppColour(id));
}

void CreateAppFont(QFont& font, const QString& face, int height, int width, bool fixedPitch) {
    QFont f;
    if (!face.isEmpty()) f.setFamily(face.left(kMaxFaceNameLength));
    f.setStyleHint(fixedPitch ? QFont::TypeWriter : QFont::SansSerif);
    f.setFixedPitch(fixedPitch);
    f.setWeight(QFont::Normal);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    // The minimum int has no positive counterpart, so it is mapped to the maximum instead of going
    // through abs.
    if (height != 0) {
        // A positive height is the character cell (ascent plus descent), a
        // negative one the em height, as the classic font mapper reads them.
        const int target = height == std::numeric_limits<int>::min()
                               ? std::numeric_limits<int>::max()
                               : std::abs(height);
        f.setPixelSize(target);
        if (height > 0) {
            const int cell = QFontMetrics(f).height();
            if (cell > 0 && cell != target) {
                // Scales the size by target / cell so that the cell comes out near the height
                // asked for: for 20 with a measured cell of 25, 20 * 20 / 25 gives 16 pixels.
                const double scaled = static_cast<double>(target) * target / cell;
                f.setPixelSize(static_cast<int>(
                    std::clamp(scaled, 1.0, static_cast<double>(std::numeric_limits<int>::max()))));
            }
        }
    }
    if (width > 0) {
        // Measured after the size is settled, since the stretch is relative to it: a width of 6
        // against an average of 8 gives 75 percent.
        const int average = QFontMetrics(f).averageCharWidth();
        if (average > 0) {
            const double stretch = std::round(100.0 * width / average);
            f.setStretch(static_cast<int>(std::clamp(stretch, 1.0, 4000.0)));
        }
    }
    font = f;
}

void CreateSharedFonts() {
    // Clearing the flag forces a rebuild in place, so references from the getters stay valid and
    // show the new fonts.
    Fonts().created = false;
    EnsureFonts();
}

const QFont& CaptionFont() {
    EnsureFonts();
    return Fonts().caption;
}

const QFont& NumericFont() {
    EnsureFonts();
    return Fonts().numeric;
}

}  // namespace korvin
