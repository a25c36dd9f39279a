// The widget side of the settings: the system colours from the application
// palette, colours as QColor, and the two shared fonts.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "app/shell/settings.h"

namespace korvin {

// Button face, button text and highlight of the application palette.
SystemColours SystemColoursFromPalette();
// LoadSettings with the palette's system colours.
void LoadSettings();

QColor ToQColor(ColourRef c);
QColor AppQColor(ColourId id);

// Fills font: height in pixels (0 leaves the default size), width in
// pixels when above 0 (the average character width; else the font's own),
// sans-serif family, variable pitch unless fixedPitch, normal weight.  An
// empty face leaves the face to the font matcher; a longer face than
// kMaxFaceNameLength characters is cut.
void CreateAppFont(QFont& font, const QString& face, int height, int width, bool fixedPitch);

// What CreateAppFont measures: the pixel size that gives the asked cell
// height (0: the default size) and the stretch that gives the asked average
// width (0: none).  Measuring loads the font at the asked size; it may run
// on any thread once the application object exists (Qt's font database is
// thread-safe), so another thread can do it ahead of the UI thread.
struct AppFontSize {
    int pixelSize = 0;
    int stretch = 0;
    bool operator==(const AppFontSize&) const = default;
};
AppFontSize MeasureAppFont(const QString& face, int height, int width, bool fixedPitch);
// CreateAppFont with its size measured beforehand.
void MakeAppFont(QFont& font, const QString& face, bool fixedPitch, AppFontSize size);

// What the two shared fonts are made from.
struct SharedFontRequest {
    QString captionFace;
    int captionHeight = 0;
    QString numericFace;
    int numericHeight = 0;
    bool operator==(const SharedFontRequest&) const = default;
};
// The shared fonts as the settings read last name them.
SharedFontRequest CurrentSharedFontRequest();
// The two fonts measured for a request (MeasureAppFont: any thread).
struct MeasuredSharedFonts {
    SharedFontRequest request;
    AppFontSize caption;
    AppFontSize numeric;
};
MeasuredSharedFonts MeasureSharedFonts(const SharedFontRequest& request);

// Creates the caption font (CAP_FONT_NAME, CAP_FONT_SIZE) and the numeric
// font (NUM_FONT_NAME, NUM_FONT_SIZE), width -1, variable pitch.  Called
// once after LoadSettings; before that the getters give fonts made from the
// built-in defaults.  Sizes measured beforehand for the same request are
// taken as they are; others are measured here.
void CreateSharedFonts();
void CreateSharedFonts(const MeasuredSharedFonts& measured);
const QFont& CaptionFont();
const QFont& NumericFont();

}  // namespace korvin
