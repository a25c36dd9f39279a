// The command line of korvin-cli: subcommands, their options and the values
// they take, checked before anything talks to the instrument.
//
// ParseCommandLine never prints and never exits; it gives either a complete
// command or one line saying what is wrong with the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvincli {

// Exit codes a script can test.
inline constexpr int kExitDone = 0;
inline constexpr int kExitLink = 1;           // no instrument, or the link failed
inline constexpr int kExitUsage = 2;          // bad arguments
inline constexpr int kExitFile = 3;           // a file could not be written
inline constexpr int kExitDeclined = 4;       // clear's question was not answered yes
inline constexpr int kExitInterrupted = 130;  // interrupted before anything was recorded

enum class Command { kNone, kStatus, kRecord, kDownload, kSyncClock, kClear, kDevices };
enum class Memory { kStandard, kAverage };
// The absolute time of a --follow line: ISO 8601 local time with its offset
// from UTC, or seconds since 1970.
enum class FollowTime { kIso, kEpoch };

// What `record` does, as the USB Mode window would set it up.  Indexes are
// those of AcqSettings (kMeasIntervalsMs, kDisplayIntervalsMs); figures stay
// text until the setting they belong to is known.
struct RecordOptions {
    std::string output;  // "-" for standard output; empty with --follow alone
    bool follow = false;
    FollowTime time = FollowTime::kIso;
    int setting = 0;
    int measIndex = 1;                    // 100 ms
    int displayIndex = 1;                 // 100 ms, raised to the measurement interval at least
    std::optional<int> seconds;           // time limit; unset: the profile's DEF_LIMIT
    std::optional<std::int64_t> samples;  // the run ends after this many readings
    std::optional<std::string> trigger, upper, lower;
    int hold = 0;  // display hold, ms
};

struct CliCommand {
    Command command = Command::kNone;
    bool help = false;  // --help: print the command's help and do nothing else
    bool version = false;
    bool json = false;  // status, devices
    // --device vvvv:pppp: the instrument for this run, in place of the
    // profile's (as KORVIN_USB_ID would name it); empty when not given.
    std::string device;
    bool yes = false;  // clear
    Memory memory = Memory::kStandard;
    std::string output;  // download
    RecordOptions record;
};

struct ParseResult {
    bool ok = false;
    CliCommand command;
    std::string error;  // one line, without the program name, when !ok
};

// args are the arguments after the program name.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The subcommand's name as typed ("sync-clock"); "" for kNone.
const char* CommandName(Command command);
// The help text of a subcommand, or of the program for kNone.
const char* CommandHelp(Command command);
// The long options a subcommand takes (for the help and the manual page).
std::vector<std::string> CommandOptions(Command command);
// Every subcommand, in the order the help lists them.
const std::vector<Command>& AllCommands();

// The first display-refresh index at or above displayIndex whose interval is
// not shorter than the measurement interval, as the USB Mode window couples
// the two; displayIndex itself when none is.
int CoupleDisplayIndex(int measIndex, int displayIndex);

}  // namespace korvincli
