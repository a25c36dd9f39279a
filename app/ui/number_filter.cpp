/*
 * Filters the text of a numeric edit box in one pass from left to right, then writes it back only
 * if something was dropped or added.
 */
#include "app/ui/number_filter.h"

#include <QLineEdit>

namespace korvin::ui {

QString FilterNumberText(const QString& text, bool integerOnly) {
    QString out;
    int digits = 0;
    bool point = false;
    for (const QChar ch : text) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            out += ch;
            if (++digits >= 5) break;
        } else if (ch == QLatin1Char('.') && !integerOnly && !point) {
            point = true;
            if (out.isEmpty()) {
                out += QLatin1String("0.");
                // The supplied zero counts towards the five digits, so ".12345" becomes "0.1234".
                if (++digits >= 5) break;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

void FilterNumberEdit(QLineEdit* edit, bool integerOnly) {
    if (!edit) return;
    const QString text = edit->text();
    const QString filtered = FilterNumberText(text, integerOnly);
    // Leaving here keeps the caret where the user put it when the text is already acceptable.
    if (filtered == text) return;
    // The change notice this raises finds nothing left to filter.
    edit->setText(filtered);
    edit->setCursorPosition(static_cast<int>(filtered.size()));
}

}  // namespace korvin::ui
