// Keeps a numeric edit box to at most five digits and, when allowed, one
// decimal point.
#pragma once

#include <QString>

class QLineEdit;

namespace korvin::ui {

// The filtered text: digits up to five, the first point (as "0." when it
// comes first) unless integerOnly; everything else dropped.
QString FilterNumberText(const QString& text, bool integerOnly);
// Runs on every text change: replaces the text when the filter changed it
// and puts the caret at its end.
void FilterNumberEdit(QLineEdit* edit, bool integerOnly);

}  // namespace korvin::ui
