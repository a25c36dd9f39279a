// The subcommands of korvin-cli over the program's link, stores and CSV
// writers.  main() runs RunCli on the process's own streams; tests and
// benchmarks run it in their own process on a clock and streams of theirs.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/csv_file.h"
#include "app/link/link_clock.h"
#include "tools/cli/cli_args.h"
#include "tools/cli/interrupt_watch.h"
#include "tools/cli/link_session.h"
#include "tools/cli/notice_queue.h"

namespace korvincli {

struct CliIo {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    std::FILE* in = stdin;
    bool errTerminal = false;  // the live and progress lines go to err
    // The terminal on err takes escape codes (its TERM is set and not
    // dumb); without them a line is redrawn over with spaces.
    bool errEscapes = false;
    // The length of the line last drawn in place on err.
    std::size_t drawnLength = 0;
    bool inTerminal = false;  // clear may ask
    // The worker's clock; nullptr: the system clock.
    LinkClock* clock = nullptr;
    // Ctrl-C and SIGTERM become interrupts (InterruptWatch).  Off for runs
    // inside a test or benchmark, which interrupt through onQueue.
    bool watchSignals = true;
    // Called with the queue of the command's link before the worker starts.
    std::function<void(NoticeQueue&)> onQueue;
    // out is closed at the end of the command (the process's own standard
    // output), so that a failure there is told too.
    bool closeOut = false;
    // The errno of the first failed write to out (PrintOut).
    int outError = 0;
    // The command has dealt with a failure of out itself (told it, or
    // taken a reader that has gone as the end of the run).
    bool outDealtWith = false;
};

// Parses args (the arguments after the program name), runs the command and
// returns the exit status.  Help goes to io.out; every error is one line on
// io.err.
int RunCli(const std::vector<std::string>& args, CliIo& io);

// The commands, on a parsed command line.
int RunStatus(const CliCommand& command, CliIo& io);
int RunRecord(const CliCommand& command, CliIo& io);
int RunDownload(const CliCommand& command, CliIo& io);
int RunSyncClock(const CliCommand& command, CliIo& io);
int RunClear(const CliCommand& command, CliIo& io);
int RunDevices(const CliCommand& command, CliIo& io);

// Shared by the commands.
// Draws text in place of the line drawn before it on io.err (a terminal),
// with a line break after it when last.
void DrawInPlace(CliIo& io, const std::string& text, bool last = false);
void PrintError(CliIo& io, Command command, const std::string& text);
// printf onto io.out, keeping the errno of a failure in io.outError: a
// buffered stream that failed once says nothing more of why.
void PrintOut(CliIo& io, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Loads the profile and resets the stores as the program does at start-up;
// the profile's DEF_LIMIT.
int LoadProgramState();
// The link of one command: its notice queue, the interrupt watch on it and
// the session.
struct CliLink {
    explicit CliLink(LinkClock* clock) : session(queue, clock) {}
    NoticeQueue queue;
    std::optional<InterruptWatch> interrupts;
    LinkSession session;
};
// Sets up a command's link as every command does, before the command makes
// a thread of its own: the queue; Ctrl-C and SIGTERM become interrupts on
// it (when io.watchSignals, the first saying so at once on a terminal), so
// that no thread made later takes them; io.onQueue; the session on
// io.clock, not yet started (ConnectLink).
std::unique_ptr<CliLink> OpenCliLink(CliIo& io, Command command);
// Starts the link and waits for the instrument; on failure prints why and
// gives the exit status in *status (kExitLink, or kExitInterrupted).
bool ConnectLink(LinkSession& link, CliIo& io, Command command, int* status);
// Says why a save to path did not happen; returns kExitFile.
int ReportSaveFailure(CliIo& io, Command command, const std::string& path,
                      const CsvSaveResult& result);

}  // namespace korvincli
