// The text a recording writes while it runs: kind 1 record lines for
// standard output, one line per displayed sample for --follow, and the live
// line on a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "app/data/meas_value.h"
#include "tools/cli/cli_args.h"

namespace korvincli {

// "n,figure" and CR LF: the line File Save writes for record n (counted
// from 1) of a block in the setting.
void AppendRecordLine(std::string& out, std::int64_t number, float raw, int setting);

// The setting's unit code without the spaces that pad it to three
// characters ("RPM", "m").
std::string UnitText(int setting);

// The readings the USB Mode window shows of a block: every n-th record,
// n = display interval / measurement interval, a record without a reading
// repeating the reading before it.
class DisplayedSamples {
public:
    DisplayedSamples(int setting, int measMs, int displayMs);
    // Takes the next record; true when it completes a displayed sample,
    // which is then in shown.
    bool Feed(float raw, CMeasValue& shown);
    // The displayed sample Feed completed last had no record with a
    // reading: the window repeats the reading before, --follow says "gap".
    bool ShownIsGap() const { return shownGap_; }

private:
    int setting_;
    int ratio_;
    int since_ = 0;
    bool read_ = false;  // a record of the current displayed sample had a reading
    bool shownGap_ = false;
    CMeasValue current_;
};

// What --follow writes in place of the figure for a displayed sample
// without a reading (a sample the instrument did not deliver).  A reading
// over the range keeps the figure the instrument shows for it, "-----".
inline constexpr char kFollowGap[] = "gap";

// The moment `ms` milliseconds after the calendar second `start`:
// "2027-01-05T09:30:00.250+01:00" in local time (kIso), or
// "1799999999.250" (kEpoch).
std::string FollowStamp(std::int64_t start, std::int64_t ms, FollowTime form);

// "seconds<TAB>figure<TAB>unit<TAB>time" and LF: --follow's line for a
// displayed sample completed by record `index` (from 0), seconds counted
// from the first record at the measurement interval, time that of the
// record from the block's start; kFollowGap for the figure when gap.
std::string FollowLine(std::int64_t index, int measMs, const CMeasValue& shown, bool gap,
                       std::int64_t start, FollowTime form);

// What the live line shows.
struct LiveState {
    std::int64_t elapsedMs = 0;
    std::int64_t records = 0;
    bool hasLast = false;
    CMeasValue last;
    bool waiting = false;  // no sample has reached the trigger level yet
    std::int64_t above = 0;
    std::int64_t below = 0;
};

// The live line without its leading carriage return and line clearing.
std::string LiveLine(const LiveState& state);

}  // namespace korvincli
