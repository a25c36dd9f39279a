#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/data/acq_settings.h"
#include "tools/cli/cli_profile.h"
#include "tools/cli/commands.h"
#include "tools/cli/diagnosis.h"
#include "usblib/environment_variable.h"

namespace korvincli {

// The subcommand's name goes in front of the text, as in "korvin-cli: clear: ..."; for kNone the
// name is empty and its colon is dropped as well.
void PrintError(CliIo& io, Command command, const std::string& text) {
    const char* name = CommandName(command);
    std::fprintf(io.err, "korvin-cli: %s%s%s\n", name, name[0] != '\0' ? ": " : "", text.c_str());
    std::fflush(io.err);
}

void DrawInPlace(CliIo& io, const std::string& text, bool last) {
    std::string line = "\r" + text;
    if (io.errEscapes) {
        line += "\x1b[K";
    } else if (text.size() < io.drawnLength) {
        line.append(io.drawnLength - text.size(), ' ');
    }
    if (last) line += '\n';
    io.drawnLength = last ? 0 : text.size();
    std::fputs(line.c_str(), io.err);
    std::fflush(io.err);
}

void PrintOut(CliIo& io, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    errno = 0;
    const int written = std::vfprintf(io.out, format, args);
    va_end(args);
    if (written < 0 && io.outError == 0) io.outError = errno != 0 ? errno : EIO;
}

namespace {

// What the first interrupt says at once (InterruptWatch's onFirst): on a
// terminal, "stopping…" on a line of its own on io.err, since the stop can
// wait for an instrument slow to answer; elsewhere (a script's signal)
// nothing.
std::function<void()> SayStopping(CliIo& io, Command command) {
    if (!io.errTerminal) return {};
    std::FILE* err = io.err;
    const char* name = CommandName(command);
    // The line break first ends the live line and the terminal's ^C; the
    // next live line is drawn below.
    std::string line = "\nkorvin-cli: ";
    if (name[0] != '\0') line += std::string(name) + ": ";
    line += "stopping\u2026\n";
    return [err, line] {
        std::fputs(line.c_str(), err);
        std::fflush(err);
    };
}

// The end of every command: what is still buffered for standard output is
// written (and the stream closed, for the process's own), and output that
// could not be written makes the command fail with the reason, unless it
// dealt with that itself.
int FinishOutput(CliIo& io, Command command, int status) {
    errno = 0;
    if (std::fflush(io.out) != 0 && io.outError == 0) io.outError = errno != 0 ? errno : EIO;
    if (std::ferror(io.out) != 0 && io.outError == 0) io.outError = EIO;
    if (io.closeOut) {
        errno = 0;
        if (std::fclose(io.out) != 0 && io.outError == 0) io.outError = errno != 0 ? errno : EIO;
    }
    if (io.outError == 0 || io.outDealtWith) return status;
    PrintError(io, command, "writing to standard output failed: " + DescribeFileError(io.outError));
    return kExitFile;
}

// KORVIN_USB_ID as --device sets it for one command, and as it was after.
class DeviceOverride {
public:
    explicit DeviceOverride(const std::string& device) {
        if (device.empty()) return;
        const char* before = std::getenv("KORVIN_USB_ID");
        if (before != nullptr) before_ = before;
        set_ = true;
        korvinusb::SetOrClearVariable("KORVIN_USB_ID", device.c_str());
    }
    ~DeviceOverride() {
        if (!set_) return;
        korvinusb::SetOrClearVariable("KORVIN_USB_ID", before_ ? before_->c_str() : nullptr);
    }
    DeviceOverride(const DeviceOverride&) = delete;
    DeviceOverride& operator=(const DeviceOverride&) = delete;

private:
    bool set_ = false;
    std::optional<std::string> before_;
};

int RunCommand(const CliCommand& command, CliIo& io) {
    const DeviceOverride device(command.device);
    if (command.help) {
        PrintOut(io, "%s", CommandHelp(command.command));
        return kExitDone;
    }
    if (command.version) {
        PrintOut(io, "korvin-cli " KORVIN_CLI_VERSION "\n");
        return kExitDone;
    }
    switch (command.command) {
        case Command::kStatus:
            return RunStatus(command, io);
        case Command::kRecord:
            return RunRecord(command, io);
        case Command::kDownload:
            return RunDownload(command, io);
        case Command::kSyncClock:
            return RunSyncClock(command, io);
        case Command::kClear:
            return RunClear(command, io);
        case Command::kDevices:
            return RunDevices(command, io);
        case Command::kNone:
            break;
    }
    return kExitUsage;
}

}  // namespace

int LoadProgramState() {
    const int defLimit = LoadDefaultTimeLimit();
    InitDataStores(defLimit);
    return defLimit;
}

std::unique_ptr<CliLink> OpenCliLink(CliIo& io, Command command) {
    auto link = std::make_unique<CliLink>(io.clock);
    if (io.watchSignals) link->interrupts.emplace(link->queue, SayStopping(io, command));
    if (io.onQueue) io.onQueue(link->queue);
    return link;
}

// Writes *status only when it returns false, so callers set it to kExitDone beforehand. An
// interruption is returned without a message.
bool ConnectLink(LinkSession& link, CliIo& io, Command command, int* status) {
    if (!link.Start()) {
        PrintError(io, command, "the link to the instrument is already in use in this process");
        *status = kExitLink;
        return false;
    }
    const ConnectResult result = link.WaitForConnection();
    if (result == ConnectResult::kConnected) return true;
    if (result == ConnectResult::kInterrupted) {
        *status = kExitInterrupted;
        return false;
    }
    const auto failure = link.Failure();
    PrintError(io, command, ExplainNoConnection(result, failure ? FailureName(*failure) : ""));
    *status = kExitLink;
    return false;
}

int RunCli(const std::vector<std::string>& args, CliIo& io) {
    const ParseResult parsed = ParseCommandLine(args);
    if (!parsed.ok) {
        const Command command = parsed.command.command;
        std::string help = "korvin-cli";
        if (command != Command::kNone) help += std::string(" ") + CommandName(command);
        std::fprintf(io.err, "korvin-cli: %s (see '%s --help')\n", parsed.error.c_str(),
                     help.c_str());
        return kExitUsage;
    }
    const CliCommand& command = parsed.command;
    return FinishOutput(io, command.command, RunCommand(command, io));
}

}  // namespace korvincli
