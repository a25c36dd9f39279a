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

// Creates the caption font (CAP_FONT_NAME, CAP_FONT_SIZE) and the numeric
// font (NUM_FONT_NAME, NUM_FONT_SIZE), width -1, variable pitch.  Called
// once after LoadSettings; before that the getters give fonts made from the
// built-in defaults.
void CreateSharedFonts();
const QFont& CaptionFont();
const QFont& NumericFont();

}  // namespace korvin
