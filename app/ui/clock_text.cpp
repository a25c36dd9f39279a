#include "app/ui/clock_text.h"

#include <chrono>
#include <ctime>

#include "app/data/calendar_time.h"
#include "app/link/link_state.h"
#include "app/ui/profile_lookup.h"
#include "app/ui/text_box.h"

namespace korvin::ui {

QString LocalClockLine(std::int64_t t) {
    std::tm tm{};
    // A failed conversion gives an empty line, which still counts as a line and blanks the box.
    if (!LocalFields(t, tm)) return QString();
    // tm_mon counts from 0 and tm_year from 1900: 4 and 124 print as 05 and 2024.
    return QString::asprintf("%02d/%02d/%04d %02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                             tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
}

std::optional<QString> ClockLineFor(int syncState, std::int64_t now, const QString& doneText,
                                    const QString& errorText) {
    switch (syncState) {
        case 0:
        case 1:
            return LocalClockLine(now);
        case 3:
            return doneText;
        case 4:
            return errorText;
        default:
            return std::nullopt;
    }
}

void UpdateClockText(CTextBox& box) {
    // The precise calendar clock, as the worker's: it posts the minute's
    // notice on the very second, when time(), which reads the coarse clock,
    // may still give the second before, and the line would show the last
    // minute until the next one.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const auto line =
        ClockLineFor(static_cast<int>(ShownStates.syncState.load()), now,
                     Text(TextId::CAPTION_TIME_SYNC_CMP), Text(TextId::CAPTION_TIME_SYNC_ERR));
    if (line) box.SetText(*line);
}

}  // namespace korvin::ui
