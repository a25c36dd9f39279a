// The clock line shown by every window: the local date and time, or the
// outcome of the last clock synchronisation.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace korvin::ui {

class CTextBox;

// "MM/DD/YYYY hh:mm" of the local time t.
QString LocalClockLine(std::int64_t t);
// The line for a synchronisation state: states 0 and 1 give the time,
// 3 the completed text, 4 the error text, others nothing (keep the text).
std::optional<QString> ClockLineFor(int syncState, std::int64_t now, const QString& doneText,
                                    const QString& errorText);
// Sets the box's text from the shown synchronisation state and the clock.
void UpdateClockText(CTextBox& box);

}  // namespace korvin::ui
