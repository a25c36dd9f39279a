/*
 * Turns the settings' colours and font entries into Qt values and keeps the two shared fonts. A
 * font is made in two steps: MeasureAppFont finds the pixel size and stretch, and MakeAppFont
 * builds the font from them without measuring. The shared fonts live in one static record, filled
 * by CreateSharedFonts or, failing that, by the first getter called. The settings must be read
 * before CreateSharedFonts, since it takes faces and heights from them.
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

// A local static, so the QFont objects are built at the first call and not during static
// initialisation.
SharedFonts& Fonts() {
    static SharedFonts fonts;
    return fonts;
}

void EnsureFonts() {
    SharedFonts& f = Fonts();
    if (f.created) return;
    const MeasuredSharedFonts measured = MeasureSharedFonts(CurrentSharedFontRequest());
    MakeAppFont(f.caption, measured.request.captionFace, false, measured.caption);
    MakeAppFont(f.numeric, measured.request.numericFace, false, measured.numeric);
    f.created = true;
}

// The attributes every application font has; the size comes on top.
QFont AppFontBase(const QString& face, bool fixedPitch) {
    QFont f;
    if (!face.isEmpty()) f.setFamily(face.left(kMaxFaceNameLength));
    f.setStyleHint(fixedPitch ? QFont::TypeWriter : QFont::SansSerif);
    f.setFixedPitch(fixedPitch);
    f.setWeight(QFont::Normal);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    return f;
}

}  // namespace

SystemColours SystemColoursFromPalette() {
    const QPalette pal = QGuiApplication::palette();
    SystemColours sys;
    // The Active group is named so that the colours do not depend on which window has the focus.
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

// Works on a QFont of its own and leaves the shared ones alone, so the result can be carried to
// another thread as two plain numbers.
AppFontSize MeasureAppFont(const QString& face, int height, int width, bool fixedPitch) {
    AppFontSize size;
    QFont f = AppFontBase(face, fixedPitch);
    if (height != 0) {
        // A positive height is the character cell (ascent plus descent), a
        // negative one the em height, as the classic font mapper reads them.
        const int target = height == std::numeric_limits<int>::min()
                               ? std::numeric_limits<int>::max()
                               : std::abs(height);
        // The lowest int has no positive counterpart in int, so its target is the largest int
        // instead.
        size.pixelSize = target;
        f.setPixelSize(target);
        if (height > 0) {
            const int cell = QFontMetrics(f).height();
            if (cell > 0 && cell != target) {
                // Scales by the ratio of asked to measured cell: asked 20, measured 24 gives 20 *
                // 20 / 24 = 16.67, cut to 16. The cast comes first so that the product cannot
                // overflow an int.
                const double scaled = static_cast<double>(target) * target / cell;
                size.pixelSize = static_cast<int>(
                    std::clamp(scaled, 1.0, static_cast<double>(std::numeric_limits<int>::max())));
                // The average width below must be measured at the corrected size.
                f.setPixelSize(size.pixelSize);
            }
        }
    }
    if (width > 0) {
        const int average = QFontMetrics(f).averageCharWidth();
        if (average > 0) {
            // A percentage of the font's own width: asked 10 with an average of 8 gives 125. The
            // clamp keeps it in the range QFont takes.
            const double stretch = std::round(100.0 * width / average);
            size.stretch = static_cast<int>(std::clamp(stretch, 1.0, 4000.0));
        }
    }
    return size;
}

void MakeAppFont(QFont& font, const QString& face, bool fixedPitch, AppFontSize size) {
    QFont f = AppFontBase(face, fixedPitch);
    // A 0 means nothing was asked, so Qt's default stays.
    if (size.pixelSize > 0) f.setPixelSize(size.pixelSize);
    if (size.stretch > 0) f.setStretch(size.stretch);
    font = f;
}

void CreateAppFont(QFont& font, const QString& face, int height, int width, bool fixedPitch) {
    MakeAppFont(font, face, fixedPitch, MeasureAppFont(face, height, width, fixedPitch));
}

SharedFontRequest CurrentSharedFontRequest() {
    return {AppText(TextId::APP_CAP_FONT_NAME), AppNumber(NumberId::APP_CAP_FONT_SIZE),
            AppText(TextId::APP_NUM_FONT_NAME), AppNumber(NumberId::APP_NUM_FONT_SIZE)};
}

MeasuredSharedFonts MeasureSharedFonts(const SharedFontRequest& request) {
    // Width -1 skips the width measuring, so stretch stays 0 for both.
    return {request, MeasureAppFont(request.captionFace, request.captionHeight, -1, false),
            MeasureAppFont(request.numericFace, request.numericHeight, -1, false)};
}

void CreateSharedFonts() {
    // Without clearing the flag, EnsureFonts would keep fonts made from earlier settings.
    Fonts().created = false;
    EnsureFonts();
}

void CreateSharedFonts(const MeasuredSharedFonts& measured) {
    // Sizes hold only for the faces and heights they were measured with; if one of the four
    // differs now, both fonts are measured afresh.
    if (measured.request != CurrentSharedFontRequest()) {
        CreateSharedFonts();
        return;
    }
    SharedFonts& f = Fonts();
    MakeAppFont(f.caption, measured.request.captionFace, false, measured.caption);
    MakeAppFont(f.numeric, measured.request.numericFace, false, measured.numeric);
    f.created = true;
}

// The reference is to the shared object itself: a later CreateSharedFonts changes what it shows,
// while a copy keeps the old font.
const QFont& CaptionFont() {
    EnsureFonts();
    return Fonts().caption;
}

const QFont& NumericFont() {
    EnsureFonts();
    return Fonts().numeric;
}

}  // namespace korvin
