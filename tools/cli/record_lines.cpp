/*
 * Turns records into text along separate paths. AppendRecordLine extends the caller's string by
 * one record. For followed output DisplayedSamples first thins the records, and the value and gap
 * flag it yields are what FollowLine takes, with UnitText and FollowStamp filling the last two
 * columns. DisplayedSamples alone keeps state between calls, so records must be fed to it in
 * order.
 */
#include "tools/cli/record_lines.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "app/data/calendar_time.h"
#include "app/data/meas_tables.h"

namespace korvincli {

void AppendRecordLine(std::string& out, std::int64_t number, float raw, int setting) {
    out += std::to_string(number);
    out += ',';
    char figure[32];
    const CMeasValue value(raw, setting);
    const int n = value.Format(figure, sizeof figure);
    // A length of 32 or more is cut to 31, what fits beside the terminating null; zero or less
    // leaves the figure empty.
    if (n > 0)
        out.append(figure, static_cast<std::size_t>(n) < sizeof figure ? static_cast<std::size_t>(n)
                                                                       : sizeof figure - 1);
    out += "\r\n";
}

std::string UnitText(int setting) {
    // Both tables are indexed from the setting, so an invalid one falls back to 0 first.
    if (!IsValidSetting(setting)) setting = 0;
    std::string code = kUnitCodes[kMeasSettings[setting].unitIndex];
    const std::size_t first = code.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const std::size_t last = code.find_last_not_of(' ');
    return code.substr(first, last - first + 1);
}

DisplayedSamples::DisplayedSamples(int setting, int measMs, int displayMs)
    : setting_(setting), ratio_(measMs > 0 ? displayMs / measMs : 1), current_(0.0f, setting) {
    // The division rounds down: 250 over 100 gives 2, and 50 over 100 gives 0, which is raised to
    // 1 so that each record is shown.
    if (ratio_ < 1) ratio_ = 1;
}

bool DisplayedSamples::Feed(float raw, CMeasValue& shown) {
    // A negative raw means no reading and leaves current_ alone. With a ratio of 2, the records 3,
    // -1, -1, -1 show 3 and then 3 again, the second time as a gap.
    if (raw >= 0.0f) {
        current_ = CMeasValue(raw, setting_);
        read_ = true;
    }
    if (++since_ < ratio_) return false;
    since_ = 0;
    shown = current_;
    shownGap_ = !read_;
    read_ = false;
    return true;
}

std::string FollowStamp(std::int64_t start, std::int64_t ms, FollowTime form) {
    const std::int64_t second = start + ms / 1000;
    const int milli = static_cast<int>(ms % 1000);
    char text[64];
    if (form == FollowTime::kEpoch) {
        std::snprintf(text, sizeof text, "%" PRId64 ".%03d", second, milli);
        return text;
    }
    std::tm tm{};
    if (!LocalFields(second, tm)) return FollowStamp(start, ms, FollowTime::kEpoch);
    // Minutes from here on, with the sign kept apart so that division and remainder stay positive:
    // -12600 gives -210, written as -03:30.
    const long offset = LocalUtcOffset(second, tm) / 60;
    const long away = offset < 0 ? -offset : offset;
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, milli, offset < 0 ? '-' : '+',
                  away / 60, away % 60);
    return text;
}

std::string FollowLine(std::int64_t index, int measMs, const CMeasValue& shown, bool gap,
                       std::int64_t start, FollowTime form) {
    const std::int64_t ms = index * measMs;
    char line[160];
    const int n =
        std::snprintf(line, sizeof line, "%" PRId64 ".%03d\t%s\t%s\t%s\n", ms / 1000,
                      static_cast<int>(ms % 1000), gap ? kFollowGap : shown.Format().c_str(),
                      UnitText(shown.Setting()).c_str(), FollowStamp(start, ms, form).c_str());
    return std::string(line, static_cast<std::size_t>(n > 0 ? n : 0));
}

std::string LiveLine(const LiveState& s) {
    const std::int64_t seconds = s.elapsedMs / 1000;
    char head[64];
    // Minutes and seconds wrap at 60 but hours do not: 3725000 ms reads 1:02:05.
    std::snprintf(head, sizeof head, "%" PRId64 ":%02d:%02d  %" PRId64 " records", seconds / 3600,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), s.records);
    std::string line = head;
    if (s.hasLast) line += "  last " + s.last.Format() + " " + UnitText(s.last.Setting());
    if (s.waiting) line += "  waiting for the trigger";
    if (s.above > 0) line += "  " + std::to_string(s.above) + " above upper";
    if (s.below > 0) line += "  " + std::to_string(s.below) + " below lower";
    return line;
}

}  // namespace korvincli
