#include "tools/cli/cli_args.h"

#include <array>
#include <climits>
#include <cstddef>
#include <string_view>

#include "app/data/meas_tables.h"
#include "app/link/intervals.h"
#include "usblib/usb_id.h"

namespace korvincli {
namespace {

struct CliOption {
    const char* name;  // long name without the dashes
    char shortName;    // 0 when none
    bool takesValue;
    // Command::kNone here means the option is accepted when no command was given.
    std::vector<Command> commands;
};

const std::vector<CliOption>& Options() {
    static const std::vector<CliOption> options = {
        {"help",
         'h',
         false,
         {Command::kNone, Command::kStatus, Command::kRecord, Command::kDownload,
          Command::kSyncClock, Command::kClear, Command::kDevices}},
        {"version", 0, false, {Command::kNone}},
        {"json", 0, false, {Command::kStatus, Command::kDevices}},
        {"device",
         0,
         true,
         {Command::kStatus, Command::kRecord, Command::kDownload, Command::kSyncClock,
          Command::kClear, Command::kDevices}},
        {"output", 'o', true, {Command::kRecord, Command::kDownload}},
        {"follow", 0, false, {Command::kRecord}},
        {"time", 0, true, {Command::kRecord}},
        {"setting", 0, true, {Command::kRecord}},
        {"interval", 0, true, {Command::kRecord}},
        {"display", 0, true, {Command::kRecord}},
        {"seconds", 0, true, {Command::kRecord}},
        {"samples", 0, true, {Command::kRecord}},
        {"trigger", 0, true, {Command::kRecord}},
        {"upper", 0, true, {Command::kRecord}},
        {"lower", 0, true, {Command::kRecord}},
        {"hold", 0, true, {Command::kRecord}},
        {"yes", 'y', false, {Command::kClear}},
    };
    return options;
}

bool Takes(const CliOption& option, Command command) {
    for (Command c : option.commands) {
        if (c == command) return true;
    }
    return false;
}

// The option of this command named by a long name or a short letter.
const CliOption* FindOption(Command command, std::string_view name, char shortName) {
    for (const CliOption& option : Options()) {
        // A non-zero letter alone decides and the name is ignored. Entries whose letter is 0 can
        // therefore be reached by their long name only.
        const bool named = shortName != 0 ? option.shortName == shortName : name == option.name;
        if (named && Takes(option, command)) return &option;
    }
    return nullptr;
}

// A decimal number of digits only, no sign, within [0, max].
std::optional<long long> Digits(std::string_view text, long long max) {
    // Eighteen digits stay below 10^18, which fits a long long, so the loop can't overflow before
    // the range check. Leading zeros count towards the length but not the value: "007" gives 7.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

// Index of value in table, or nothing.
template <std::size_t N>
std::optional<int> IndexOf(const std::array<int, N>& table, std::string_view text) {
    // The comparison is by number, not by text, so "0100" finds an entry of 100.
    const auto value = Digits(text, INT_MAX);
    if (!value) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == *value) return static_cast<int>(i);
    }
    return std::nullopt;
}

// Lists the entries for an error message: a table of 10, 20 and 50 gives "10, 20 or 50".
template <std::size_t N>
std::string Choices(const std::array<int, N>& table) {
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) text += i + 1 == N ? " or " : ", ";
        text += std::to_string(table[i]);
    }
    return text;
}

// A figure as the instrument shows it: at most five digits and one decimal
// point, nothing else.
bool IsFigure(std::string_view text) {
    int digits = 0;
    int points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    // Only counts matter, not where the point stands: "12.5", ".5" and "5." pass, while "", "."
    // and "123456" fail.
    return digits >= 1 && digits <= 5 && points <= 1;
}

class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    ParseResult Run() {
        if (args_.empty()) return Fail("no command given");
        std::size_t next = 0;
        const std::string& first = args_[0];
        // The word form "help record" sets both the command and the help flag. It is handled
        // before prefix_ is set, so its messages carry their own "help: ".
        if (first == "help") {
            result_.command.help = true;
            if (args_.size() > 1) {
                const std::optional<Command> command = CommandOf(args_[1]);
                if (!command) return Fail("help: unknown command '" + args_[1] + "'");
                result_.command.command = *command;
            }
            if (args_.size() > 2) return Fail("help: too many arguments");
            return Done();
        }
        // A first argument with a dash is left for the option loop, with next still 0 and no
        // command set. An empty first argument is reported as an unknown command.
        if (first.empty() || first[0] != '-') {
            const std::optional<Command> command = CommandOf(first);
            if (!command) return Fail("unknown command '" + first + "'");
            result_.command.command = *command;
            next = 1;
        }
        // From here on errors begin with the command, as in "record: unknown option '--json'".
        // Without a command they stay bare.
        prefix_ = result_.command.command == Command::kNone
                      ? std::string()
                      : std::string(CommandName(result_.command.command)) + ": ";

        std::vector<std::string> operands;
        bool optionsEnd = false;
        for (std::size_t i = next; i < args_.size(); ++i) {
            const std::string& arg = args_[i];
            // A lone "-" is an operand, and so is everything after "--". The empty test must come
            // before arg[0] is looked at.
            if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
                operands.push_back(arg);
                continue;
            }
            if (arg == "--") {
                optionsEnd = true;
                continue;
            }
            std::string_view name;
            char shortName = 0;
            std::optional<std::string> inlineValue;
            if (arg.size() > 2 && arg[1] == '-') {
                name = std::string_view(arg).substr(2);
                // Only the first '=' splits, so "--output=a=b" gives the value "a=b". "--output="
                // gives an empty value that is still present, so the next argument is not taken in
                // its place.
                const std::size_t eq = name.find('=');
                if (eq != std::string_view::npos) {
                    inlineValue = std::string(name.substr(eq + 1));
                    name = name.substr(0, eq);
                }
            } else {
                // The rest of a short option is its value as it stands: "-orun.csv" gives
                // "run.csv", but "-o=run.csv" gives "=run.csv".
                shortName = arg[1];
                if (arg.size() > 2) inlineValue = arg.substr(2);
            }
            const CliOption* option = FindOption(result_.command.command, name, shortName);
            if (option == nullptr) return Fail("unknown option '" + arg + "'");
            const std::string shown = std::string("--") + option->name;
            std::string value;
            if (option->takesValue) {
                if (inlineValue) {
                    value = *inlineValue;
                } else if (i + 1 < args_.size()) {
                    // The next argument is taken even if it begins with a dash, which is what lets
                    // "-o -" through. The increment keeps the loop from reading it again.
                    value = args_[++i];
                } else {
                    return Fail(shown + " needs a value");
                }
            } else if (inlineValue) {
                // Letters can't be grouped: "-yh" is rejected whole, not read as -y and -h.
                if (shortName != 0) return Fail("unknown option '" + arg + "'");
                return Fail(shown + " takes no value");
            }
            // Apply has already stored the error in result_ through Fail.
            if (!Apply(option->name, shown, value)) return result_;
            // Help ends the parse at once, so later arguments go unchecked: "record --help
            // --bogus" succeeds.
            if (result_.command.help) return Done();
        }
        // Unlike help, this waits until the remaining options have been checked. Operands are
        // ignored, and the missing command is no error.
        if (result_.command.version) return Done();
        return Finish(operands);
    }

private:
    static std::optional<Command> CommandOf(std::string_view name) {
        for (Command c : AllCommands()) {
            if (name == CommandName(c)) return c;
        }
        return std::nullopt;
    }

    // Fields set before the error stay in the result, so a caller must look at ok first.
    ParseResult Fail(const std::string& what) {
        result_.ok = false;
        result_.error = prefix_ + what;
        return result_;
    }
    ParseResult Done() {
        result_.ok = true;
        return result_;
    }

    // Takes one option; false (with the error set) when its value is bad.
    bool Apply(std::string_view name, const std::string& shown, const std::string& value) {
        CliCommand& c = result_.command;
        RecordOptions& r = c.record;
        const auto bad = [&](const std::string& why) {
            Fail(shown + " " + (value.empty() ? std::string("''") : value) + ": " + why);
            return false;
        };
        if (name == "help") {
            c.help = true;
        } else if (name == "version") {
            c.version = true;
        } else if (name == "json") {
            c.json = true;
        } else if (name == "device") {
            if (!korvinusb::ParseUsbId(value, nullptr)) {
                return bad(
                    "give the instrument's USB id as vvvv:pppp, as korvin-cli devices "
                    "shows it");
            }
            c.device = value;
        } else if (name == "yes") {
            c.yes = true;
        } else if (name == "follow") {
            r.follow = true;
        } else if (name == "time") {
            if (value == "iso") {
                r.time = FollowTime::kIso;
            } else if (value == "epoch") {
                r.time = FollowTime::kEpoch;
            } else {
                return bad("choose iso or epoch");
            }
        } else if (name == "output") {
            if (value.empty()) return bad("name a file, or - for standard output");
            (c.command == Command::kRecord ? r.output : c.output) = value;
        } else if (name == "setting") {
            const auto n = Digits(value, kSettingCount - 1);
            if (!n) return bad("choose a setting from 0 to 9");
            r.setting = static_cast<int>(*n);
        } else if (name == "interval") {
            const auto index = IndexOf(kMeasIntervalsMs, value);
            if (!index) return bad("choose " + Choices(kMeasIntervalsMs) + " (ms)");
            r.measIndex = *index;
        } else if (name == "display") {
            const auto index = IndexOf(kDisplayIntervalsMs, value);
            if (!index) return bad("choose " + Choices(kDisplayIntervalsMs) + " (ms)");
            r.displayIndex = *index;
        } else if (name == "seconds") {
            const auto n = Digits(value, INT_MAX);
            if (!n) return bad("give whole seconds, 0 for no limit");
            r.seconds = static_cast<int>(*n);
        } else if (name == "samples") {
            const auto n = Digits(value, INT_MAX);
            if (!n || *n == 0) return bad("give a count of readings of at least 1");
            r.samples = *n;
        } else if (name == "hold") {
            const auto n = Digits(value, 99999);
            if (!n) return bad("give whole milliseconds from 0 to 99999");
            r.hold = static_cast<int>(*n);
        } else if (name == "trigger" || name == "upper" || name == "lower") {
            if (!IsFigure(value)) {
                return bad("give a figure of at most five digits, such as 1500 or 12.5");
            }
            (name == "trigger" ? r.trigger : name == "upper" ? r.upper : r.lower) = value;
        }
        return true;
    }

    ParseResult Finish(const std::vector<std::string>& operands) {
        CliCommand& c = result_.command;
        switch (c.command) {
            case Command::kNone:
                if (!operands.empty()) return Fail("unknown command '" + operands[0] + "'");
                return Fail("no command given");
            case Command::kDownload:
            case Command::kClear:
                if (operands.empty()) return Fail("name the memory: std or ave");
                if (operands[0] == "std") {
                    c.memory = Memory::kStandard;
                } else if (operands[0] == "ave") {
                    c.memory = Memory::kAverage;
                } else {
                    return Fail("unknown memory '" + operands[0] + "': use std or ave");
                }
                if (operands.size() > 1) return Fail("unexpected argument '" + operands[1] + "'");
                if (c.command == Command::kDownload && c.output.empty()) {
                    return Fail(
                        "give the file to write with -o FILE (or -o - for standard output)");
                }
                return Done();
            case Command::kRecord:
                if (!operands.empty()) return Fail("unexpected argument '" + operands[0] + "'");
                if (c.record.output.empty() && !c.record.follow) {
                    return Fail("give -o FILE, -o - or --follow");
                }
                if (c.record.output == "-" && c.record.follow) {
                    return Fail("-o - and --follow both write to standard output; choose one");
                }
                c.record.displayIndex =
                    CoupleDisplayIndex(c.record.measIndex, c.record.displayIndex);
                return Done();
            case Command::kStatus:
            case Command::kSyncClock:
            case Command::kDevices:
                if (!operands.empty()) return Fail("unexpected argument '" + operands[0] + "'");
                return Done();
        }
        return Fail("no command given");
    }

    const std::vector<std::string>& args_;
    ParseResult result_;
    std::string prefix_;
};

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    return Parser(args).Run();
}

const char* CommandName(Command command) {
    switch (command) {
        case Command::kNone:
            return "";
        case Command::kStatus:
            return "status";
        case Command::kRecord:
            return "record";
        case Command::kDownload:
            return "download";
        case Command::kSyncClock:
            return "sync-clock";
        case Command::kClear:
            return "clear";
        case Command::kDevices:
            return "devices";
    }
    return "";
}

// The names come in table order. Command::kNone gives the options accepted without a command.
std::vector<std::string> CommandOptions(Command command) {
    std::vector<std::string> names;
    for (const CliOption& option : Options()) {
        if (Takes(option, command)) names.push_back(std::string("--") + option.name);
    }
    return names;
}

const std::vector<Command>& AllCommands() {
    static const std::vector<Command> commands = {Command::kStatus,   Command::kRecord,
                                                  Command::kDownload, Command::kSyncClock,
                                                  Command::kClear,    Command::kDevices};
    return commands;
}

// Raises the display interval to the first one, from the chosen index on, that is no shorter than
// the measuring interval. With display choices of 100, 200 and 500 ms, measuring at 200 moves a
// choice of 100 to 200 and leaves 500 alone. If none is long enough, the choice comes back
// unchanged. Both arguments must be valid table indices; they are not checked here.
int CoupleDisplayIndex(int measIndex, int displayIndex) {
    const int meas = kMeasIntervalsMs[static_cast<std::size_t>(measIndex)];
    for (int j = displayIndex; j < static_cast<int>(kDisplayIntervalsMs.size()); ++j) {
        if (kDisplayIntervalsMs[static_cast<std::size_t>(j)] >= meas) return j;
    }
    return displayIndex;
}

}  // namespace korvincli
