/*
 * Turns times, converted figures and setting indexes into display strings, and converts a block's
 * raw records into figures row by row.
 */
#include "app/windows/mem_texts.h"

#include <ctime>

#include "app/data/calendar_time.h"
#include "app/data/meas_tables.h"

namespace korvin::ui {

QString LocalDateTimeText(std::int64_t t) {
    std::tm tm{};
    if (!LocalFields(t, tm)) return QString();
    // std::tm counts months from 0 and years from 1900, so tm_mon 0 and tm_year 124 print as 01
    // and 2024.
    return QString::asprintf("%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                             tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

QString LocalTimeOfDayText(std::int64_t t) {
    std::tm tm{};
    if (!LocalFields(t, tm)) return QString();
    return QString::asprintf("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

QString FigureText(const CMeasValue& v) {
    char buf[32];
    v.Format(buf, sizeof buf);
    return QString::fromLatin1(buf);
}

QString UnitCodeText(int setting) {
    // An index outside the table falls back to 0, which keeps the kMeasSettings lookup in bounds.
    if (setting < 0 || setting >= kSettingCount) setting = 0;
    return QString::fromLatin1(kUnitCodes[kMeasSettings[setting].unitIndex]);
}

void StdBlockFigures(const StdMemBlock& block, int n, StdRowFigures& out) {
    int range = 1;
    const int setting = block.summary.setting;
    for (int r = 0; r < n && r < kStdRecordsPerBlock; ++r) {
        CMeasValue& v = out[static_cast<std::size_t>(r)];
        v.FromRaw(block.records[r].raw, setting, range);
        // The next row's conversion starts from this state, so the rows have to be converted in
        // order.
        range = v.RangeState();
    }
}

}  // namespace korvin::ui
