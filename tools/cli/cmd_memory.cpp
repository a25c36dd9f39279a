// download and clear: the Standard and Average Memory windows' DOWNLOAD,
// File Save and clear-device-memory commands.
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "app/data/mem_images.h"
#include "app/data/store_lock.h"
#include "app/files/csv_data.h"
#include "app/files/csv_file.h"
#include "app/files/csv_writer.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "tools/cli/cli_system.h"
#include "tools/cli/commands.h"

namespace korvincli {
namespace {

// The words and names of one of the two memories.
struct MemoryWords {
    const char* name;
    // The CSV kind handed to WriteDataSetCsv and SaveCsvFile, which selects the memory they write.
    int kind;
    std::uint32_t stateMsg;
    // The state and the request flags are references into LinkStatus and LinkRequests, so a load
    // sees the worker's current value and a store reaches it.
    std::atomic<MemState>& state;
    RequestFlag& download;
    RequestFlag& abort;
    RequestFlag& clear;
    std::atomic<int>& count;
};

// The initializers go by position. The three request flags share one type, so swapping two of them
// would compile and, for example, clear a memory instead of downloading it.
MemoryWords WordsOf(Memory memory) {
    if (memory == Memory::kStandard) {
        return {"Standard memory",
                kCsvStdMem,
                UWM_STD_STATE,
                LinkStatus.stdState,
                LinkRequests.stdDownload,
                LinkRequests.stdAbort,
                LinkRequests.stdClear,
                LinkStatus.stdCount};
    }
    return {"Average memory",
            kCsvAveMem,
            UWM_AVE_STATE,
            LinkStatus.aveState,
            LinkRequests.aveDownload,
            LinkRequests.aveAbort,
            LinkRequests.aveClear,
            LinkStatus.aveCount};
}

std::string Plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the image holds now, for the progress line.
std::string ImageSummary(Memory memory) {
    // Held across both counts, so that blocks and readings describe the same image.
    StoreLock lock;
    if (memory == Memory::kStandard) {
        return Plural(StdBlockCount(), "block", "blocks") + ", " +
               Plural(StdRecordCount(kAllStdRecords), "reading", "readings");
    }
    return Plural(AveRecordCount(), "record", "records");
}

// A progress line on a terminal, rewritten in place.
void Progress(CliIo& io, const std::string& text, bool last = false) {
    // Scripts get no progress text; errors go through PrintError and are shown regardless.
    if (!io.errTerminal) return;
    DrawInPlace(io, text, last);
}

}  // namespace

// Serves both the check before a download and the save after it. The returned kExitFile lets the
// caller end with this call.
int ReportSaveFailure(CliIo& io, Command command, const std::string& path,
                      const CsvSaveResult& result) {
    const std::string reason = DescribeFileError(result.error);
    if (result.status == CsvSaveStatus::kOpenFailed) {
        PrintError(io, command,
                   "cannot write " + path + ": " + reason + "; nothing was written there");
    } else {
        PrintError(io, command,
                   "writing " + path + " failed: " + reason + "; an existing file is unchanged");
    }
    return kExitFile;
}

int RunDownload(const CliCommand& command, CliIo& io) {
    const bool toStdout = command.output == "-";
    if (!toStdout) {
        // Tested before connecting, so a bad path fails at once and not after a long transfer. It
        // is no guarantee, so the save's own result is checked again below.
        if (const int error = CheckOutputTarget(command.output); error != 0) {
            return ReportSaveFailure(io, Command::kDownload, command.output,
                                     {CsvSaveStatus::kOpenFailed, error});
        }
    }
    LoadProgramState();
    const std::unique_ptr<CliLink> cli = OpenCliLink(io, Command::kDownload);

    int status = kExitDone;
    LinkSession& link = cli->session;
    if (!ConnectLink(link, io, Command::kDownload, &status)) return status;
    const MemoryWords words = WordsOf(command.memory);

    Progress(io, std::string(words.name) + ": downloading");
    // The machine takes a download from Ready, which it reaches the cycle
    // after the connection.
    bool ready = link.WaitUntil([&] { return words.state.load() == MemState::Ready; });
    // Offline ends a download only once Reading has been seen. Reading then Offline sets done; an
    // Offline before any Reading is ignored, and Ended sets failed.
    bool reading = false;
    bool done = false;
    bool failed = false;
    if (ready) {
        words.download.store(1);
        const auto onEvent = [&](const CliEvent& e) {
            if (e.kind == CliEvent::Kind::kInterrupt) {
                // The machine drops the download in Starting or Reading.
                words.abort.store(1);
                // Neither done nor failed is set here: the wait goes on until the machine reports
                // how the download ended.
                return;
            }
            if (e.kind != CliEvent::Kind::kNotice || e.msg != words.stateMsg) return;
            const auto state = static_cast<MemState>(e.wparam);
            if (state == MemState::Reading) reading = true;
            if (state == MemState::Offline && reading) done = true;
            if (state == MemState::Ended) failed = true;
        };
        link.WaitUntil([&] { return done || failed; }, onEvent, false);
    }
    link.Stop();
    // Tested before the general failure, because an aborted download may also end as failed. The
    // user's Ctrl-C then gives kExitInterrupted and no error message.
    if (link.Interrupted() && !done) {
        Progress(io, std::string(words.name) + ": interrupted", true);
        return kExitInterrupted;
    }
    if (!done) {
        // Ends the live line, so that the error message starts on a line of its own.
        Progress(io, std::string(words.name) + ": failed", true);
        const auto failure = link.Failure();
        PrintError(io, Command::kDownload,
                   std::string("the download of the ") + words.name + " failed" +
                       (failure ? std::string(" (") + FailureName(*failure) + ")" : "") +
                       (link.Lost() ? ": the instrument went away" : "") + "; no file was written");
        return kExitLink;
    }
    // The interrupt can come when the download is already complete. Nothing is saved then either.
    if (link.Interrupted()) return kExitInterrupted;

    if (toStdout) {
        // Cleared so that an old error is not reported as the reason; a failure that sets no errno
        // is told as EIO.
        errno = 0;
        // The flush is part of the test because buffered output may fail only when it is really
        // written, as on a full disk.
        if (WriteDataSetCsv(io.out, words.kind, -1) != 1 || std::fflush(io.out) != 0) {
            PrintError(io, Command::kDownload,
                       "writing to standard output failed: " +
                           DescribeFileError(errno != 0 ? errno : EIO));
            // Keeps FinishOutput from reporting the same failure a second time.
            io.outDealtWith = true;
            return kExitFile;
        }
    } else {
        const CsvSaveResult saved = SaveCsvFile(command.output, words.kind, -1);
        if (saved.status != CsvSaveStatus::kSaved) {
            Progress(io, std::string(words.name) + ": not saved", true);
            return ReportSaveFailure(io, Command::kDownload, command.output, saved);
        }
    }
    // Goes to standard error, so it does not mix with CSV lines on standard output. A file gives,
    // for example, "Standard memory: 2 blocks, 340 readings written to run.csv".
    Progress(io,
             std::string(words.name) + ": " + ImageSummary(command.memory) +
                 (toStdout ? "" : " written to " + command.output),
             true);
    return kExitDone;
}

// The question comes before the profile is loaded and the link opened, so a declined clear never
// reaches the instrument.
int RunClear(const CliCommand& command, CliIo& io) {
    const MemoryWords words = WordsOf(command.memory);
    if (!command.yes) {
        if (!io.inTerminal) {
            PrintError(io, Command::kClear,
                       std::string("standard input is not a terminal, so nobody can confirm: "
                                   "give --yes to clear the ") +
                           words.name + " without asking");
            return kExitUsage;
        }
        std::fprintf(io.err, "Clear the %s of the instrument? This cannot be undone. [y/N] ",
                     words.name);
        std::fflush(io.err);
        const std::optional<std::string> answer = ReadAnswer(io.in);
        // No answer at all, the end of the input, declines as well. The comparison is exact, so
        // "Yes" or "y " clears nothing.
        if (!answer || (*answer != "y" && *answer != "Y" && *answer != "yes" && *answer != "YES")) {
            std::fprintf(io.err, "Nothing was cleared.\n");
            return kExitDeclined;
        }
    }
    LoadProgramState();
    const std::unique_ptr<CliLink> cli = OpenCliLink(io, Command::kClear);

    int status = kExitDone;
    LinkSession& link = cli->session;
    if (!ConnectLink(link, io, Command::kClear, &status)) return status;

    // The clear runs at the end of the worker's next cycle; it is not
    // interrupted half way.
    link.ClearFailure();
    // Set after ClearFailure, so that a failure told below belongs to this clear and not to the
    // connecting before it.
    words.clear.store(1);
    bool cleared = false;
    bool failed = false;
    link.WaitUntil([&] { return cleared || failed; },
                   [&](const CliEvent& e) {
                       if (e.kind != CliEvent::Kind::kNotice) return;
                       if (e.msg == UWM_MEM_CLEARED) cleared = true;
                       if (e.msg == UWM_COMM_ERROR) failed = true;
                   },
                   false);
    link.Stop();
    // Asks for cleared and not for failed: a wait that ended without either notice, as when the
    // instrument went away, must not pass as success.
    if (!cleared) {
        const auto failure = link.Failure();
        PrintError(io, Command::kClear,
                   std::string("the instrument did not clear its ") + words.name +
                       (failure ? std::string(" (") + FailureName(*failure) + ")" : "") +
                       (link.Lost() ? ": it went away" : "") + "; see korvin-cli status");
        return kExitLink;
    }
    if (io.errTerminal) std::fprintf(io.err, "The %s of the instrument is cleared.\n", words.name);
    return kExitDone;
}

}  // namespace korvincli
