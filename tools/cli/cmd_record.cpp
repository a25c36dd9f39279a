// record: a live run as the USB Mode window's Start and Stop make one, into
// a kind 1 file written by File Save's own code, or onto standard output as
// the records arrive.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/files/csv_data.h"
#include "app/files/csv_file.h"
#include "app/files/csv_writer.h"
#include "app/files/journal_keeper.h"
#include "app/files/journal_recovery.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/link/real_machine.h"
#include "app/shell/data_folders.h"
#include "tools/cli/cli_system.h"
#include "tools/cli/commands.h"
#include "tools/cli/record_lines.h"
#include "tools/cli/record_outcome.h"

namespace korvincli {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The live line is redrawn at most this often.
constexpr auto kLivePeriod = std::chrono::milliseconds(250);

class Recorder {
public:
    Recorder(const RecordOptions& options, CliIo& io, LinkSession& link, JournalKeeper& journal)
        : options_(options),
          io_(io),
          link_(link),
          journal_(journal),
          toFile_(!options.output.empty() && options.output != "-"),
          csvOut_(options.output == "-") {}

    int Run();

private:
    void OnState(RealState state);
    void OnData(int block);
    void OnEvent(std::uint32_t word);
    // Takes the records up to count from the store and writes what the
    // standard output gets of them.
    void Consume(int count);
    void WriteOut(const std::string& text);
    // A write to standard output failed (errno says why).
    void NoteOutFailure();
    // Asks the machine to end the run, once it has taken the start.
    void WantStop();
    void DrawLive();
    int Finish();
    // The run's file could not be written: its readings stay in the
    // journal, or when that holds only part of them (or none), go into the
    // recovered folder; says which place holds how many.
    void KeepReadings();
    // Saves the run's file with the records up to the cut only; the later
    // ones came in before the instrument took the stop.
    CsvSaveResult SaveCutFile();

    const RecordOptions& options_;
    CliIo& io_;
    LinkSession& link_;
    JournalKeeper& journal_;
    const bool toFile_;
    const bool csvOut_;

    bool started_ = false;  // the machine took the start request
    bool ended_ = false;
    bool stopWanted_ = false;
    bool stopRequested_ = false;
    bool outClosed_ = false;  // the reader of standard output has gone
    int outError_ = 0;        // errno of another failed write to standard output
    // The run's block: its index (only the cut file's copy moves it, and
    // puts it back) and its id.
    int block_ = -1;
    std::uint64_t blockId_ = 0;
    int setting_ = 0;
    int measMs_ = 0;
    std::int64_t start_ = 0;  // the block's start, a calendar second
    std::int64_t consumed_ = 0;
    std::int64_t readings_ = 0;  // records with a reading among the consumed
    // --samples: the count of records up to the last reading the run takes
    // once it has that many; the stop time the block had then.
    std::optional<std::int64_t> cut_;
    std::int64_t cutStopTime_ = 0;
    std::optional<DisplayedSamples> samples_;
    LiveState live_;
    std::optional<SteadyClock::time_point> running_;
    SteadyClock::time_point lastDraw_{};
    bool drawn_ = false;
};

int Recorder::Run() {
    // The machine takes a start from Ready, which it reaches the cycle after
    // the connection.
    if (!link_.WaitUntil([] { return LinkStatus.realState.load() == RealState::Ready; })) {
        if (link_.Interrupted()) return kExitInterrupted;
        PrintError(io_, Command::kRecord, kLostBeforeStartText);
        return kExitLink;
    }
    LinkRequests.realStart.store(1);
    while (!ended_) {
        auto deadline = SteadyClock::time_point::max();
        if (io_.errTerminal) deadline = (drawn_ ? lastDraw_ : SteadyClock::now()) + kLivePeriod;
        const CliEvent event = link_.Next(deadline);
        switch (event.kind) {
            case CliEvent::Kind::kTimeout:
                break;
            case CliEvent::Kind::kInterrupt:
                WantStop();
                break;
            case CliEvent::Kind::kNotice:
                if (event.msg == UWM_REAL_STATE) OnState(static_cast<RealState>(event.wparam));
                if (event.msg == UWM_REAL_DATA) {
                    OnData(static_cast<int>(event.wparam));
                    Consume(event.lparam);
                }
                if (event.msg == UWM_REAL_EVENT) OnEvent(event.wparam);
                // Gone before the machine took the start: it never will.
                if (event.msg == UWM_CONNECTION && link_.Lost() && !started_) ended_ = true;
                break;
        }
        if (outClosed_ || outError_ != 0) WantStop();
        if (io_.errTerminal && SteadyClock::now() - lastDraw_ >= kLivePeriod) DrawLive();
    }
    return Finish();
}

void Recorder::OnState(RealState state) {
    if (state == RealState::Starting) {
        started_ = true;
        if (stopWanted_) WantStop();
    }
    if (state == RealState::Running) running_ = SteadyClock::now();
    if (started_ && (state == RealState::Ready || state == RealState::Offline)) ended_ = true;
}

void Recorder::OnData(int block) {
    if (block_ >= 0) return;
    // The block of this run has just been opened: its figures from one hold.
    const std::optional<BlockSnapshot> run = SnapshotOf(block);
    if (!run) return;
    block_ = run->index;
    blockId_ = run->id;
    setting_ = run->setting;
    measMs_ = run->measInterval;
    start_ = run->startTime;
    samples_.emplace(setting_, measMs_, run->displayInterval);
    live_.last = CMeasValue(0.0f, setting_);
    if (csvOut_) {
        // The header as File Save would write it now: the block's stop time
        // is its start time until a record arrives.
        RealBlockData header;
        header.startTime = run->startTime;
        header.stopTime = header.startTime;
        header.setting = setting_;
        header.measInterval = measMs_;
        errno = 0;
        if (WriteRealBlockCsv(io_.out, header) != 1 || std::fflush(io_.out) != 0) {
            NoteOutFailure();
        }
    }
}

void Recorder::OnEvent(std::uint32_t word) {
    live_.waiting = (word & kEventNotRecording) != 0;
    if ((word & kEventAboveUpper) != 0) ++live_.above;
    if ((word & kEventBelowLower) != 0) ++live_.below;
}

void Recorder::Consume(int count) {
    if (block_ < 0) return;
    std::string text;
    float raws[1024];
    while (consumed_ < count && !cut_) {
        const int want = static_cast<int>(std::min<std::int64_t>(1024, count - consumed_));
        int got = CopyRecordRaws(block_, static_cast<int>(consumed_), want, raws);
        if (got <= 0) break;
        for (int i = 0; i < got; ++i) {
            const float raw = raws[i];
            const std::int64_t index = consumed_ + i;
            if (raw != kGapRaw) ++readings_;
            // A sample that never arrived has no line, as in the file.
            if (csvOut_ && raw != kGapRaw) AppendRecordLine(text, index + 1, raw, setting_);
            CMeasValue shown;
            if (samples_->Feed(raw, shown) && options_.follow) {
                text += FollowLine(index, measMs_, shown, samples_->ShownIsGap(), start_,
                                   options_.time);
            }
            if (raw >= 0.0f) {
                live_.last = CMeasValue(raw, setting_);
                live_.hasLast = true;
            }
            if (options_.samples && readings_ == *options_.samples) {
                // Enough: what comes after it is not the run's.
                cut_ = index + 1;
                cutStopTime_ = StopTime(block_);
                got = i + 1;
                WantStop();
                break;
            }
        }
        consumed_ += got;
    }
    live_.records = consumed_;
    if (!text.empty()) WriteOut(text);
}

void Recorder::WriteOut(const std::string& text) {
    if (outClosed_ || outError_ != 0) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), io_.out) != text.size() ||
        std::fflush(io_.out) != 0) {
        NoteOutFailure();
    }
}

void Recorder::NoteOutFailure() {
    if (errno == EPIPE) {
        outClosed_ = true;
    } else {
        outError_ = errno != 0 ? errno : EIO;
    }
}

void Recorder::WantStop() {
    stopWanted_ = true;
    // Before the machine has taken the start, a stop request would be taken
    // in Ready and the start after it; it is sent once the run is Starting.
    if (started_ && !stopRequested_) {
        LinkRequests.realStop.store(1);
        stopRequested_ = true;
    }
    // Nothing was started and nothing will be: the instrument is gone.
    if (!started_ && link_.Lost()) ended_ = true;
}

void Recorder::DrawLive() {
    lastDraw_ = SteadyClock::now();
    drawn_ = true;
    live_.elapsedMs =
        running_
            ? std::chrono::duration_cast<std::chrono::milliseconds>(lastDraw_ - *running_).count()
            : 0;
    DrawInPlace(io_, LiveLine(live_));
}

int Recorder::Finish() {
    if (block_ >= 0) Consume(RecordCount(block_));
    if (drawn_) {
        DrawLive();
        std::fputc('\n', io_.err);
        io_.drawnLength = 0;
    }
    // What standard output did is told here, not again at the command's end.
    if (outClosed_ || outError_ != 0) io_.outDealtWith = true;
    const auto failure = link_.Failure();
    RecordFacts facts;
    facts.block = block_ >= 0;
    facts.interrupted = link_.Interrupted() || outClosed_;
    facts.consumed = consumed_ > 0;
    // Standard output that could not be written is a file that could not
    // be written too. (A reader that has gone, EPIPE, ended the run as an
    // interrupt would: it took what it wanted.)
    facts.outputFailed = outError_ != 0;
    facts.lost = link_.Lost();
    facts.linkFailed = failure.has_value();

    std::string written;
    if (toFile_ && facts.block && !(facts.interrupted && !facts.consumed)) {
        const CsvSaveResult saved = cut_ && RecordCount(block_) > *cut_
                                        ? SaveCutFile()
                                        : SaveCsvFile(options_.output, kCsvRealBlock, block_);
        if (saved.status == CsvSaveStatus::kSaved) {
            SetSavedById(blockId_, 1);
            written = std::to_string(consumed_) + (consumed_ == 1 ? " record" : " records") +
                      " written to " + options_.output;
        } else {
            (void)ReportSaveFailure(io_, Command::kRecord, options_.output, saved);
            facts.saveFailed = true;
        }
    }

    const RecordEnding& ending = EndingOf(DecideRecordOutcome(facts));
    const std::string detail =
        ending.detail == MessageDetail::kOutputError
            ? DescribeFileError(outError_)
            : (failure ? std::string(" (") + FailureName(*failure) + ")" : "");
    const std::string message = EndingMessage(ending, detail, written);
    // The run has ended as asked: its journal goes, unless the file that
    // was to hold the readings could not be written; then they are kept
    // where they can be (a block saved to a file all the same loses its
    // journal in Detach's last pass). A file not written is told before
    // where its readings went; anything else once the link has ended.
    const bool keep = ending.journal == JournalFate::kKeepReadings;
    if (keep && !message.empty()) PrintError(io_, Command::kRecord, message);
    if (keep) {
        journal_.Detach();
        KeepReadings();
    } else {
        journal_.RemoveJournals();
    }
    link_.Stop();
    if (!keep && !message.empty()) PrintError(io_, Command::kRecord, message);
    if (ending.noteWritten && io_.errTerminal && !written.empty()) {
        std::fprintf(io_.err, "%s.\n", written.c_str());
    }
    return ending.status;
}

CsvSaveResult Recorder::SaveCutFile() {
    RealBlockData data;
    if (!CopyRealBlockData(block_, data)) return {CsvSaveStatus::kWriteFailed, EIO};
    data.raws.resize(static_cast<std::size_t>(*cut_));
    // A copy of the block as far as the cut, saved by File Save's own code
    // and dropped again; the live block keeps its place and its journal.
    // One hold: the indexes of the copy and of the live block, found by its
    // id, stay true until the copy is gone.
    StoreLock lock;
    const std::uint64_t id = blockId_;
    const int copy = AddBlock(data.setting, data.measInterval, DisplayInterval(block_), 1,
                              data.startTime, std::max(data.startTime, cutStopTime_));
    block_ = BlockIndexOfId(id);
    AppendRecords(copy, data.raws.data(), static_cast<int>(data.raws.size()));
    const CsvSaveResult saved = SaveCsvFile(options_.output, kCsvRealBlock, copy);
    DeleteBlock(copy);
    block_ = BlockIndexOfId(id);
    return saved;
}

std::string Records(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " record" : " records");
}

void Recorder::KeepReadings() {
    const std::vector<JournalKeeper::Holding> holdings = journal_.Holdings();
    const JournalKeeper::Holding* held = nullptr;
    if (block_ >= 0) {
        for (const JournalKeeper::Holding& h : holdings) {
            if (h.block == blockId_) held = &h;
        }
    }
    const std::string recoveredFolder = korvin::RecoveredFolder();
    if (held != nullptr && !held->givenUp && !held->path.empty()) {
        PrintError(io_, Command::kRecord,
                   "the readings stay in the journal (" + Records(consumed_) +
                       "); the next start of korvin-cli record or KORVIN recovers them into " +
                       recoveredFolder);
        return;
    }
    if (block_ < 0 || consumed_ == 0) return;
    // The journal holds only the first records, or none: the block in
    // memory is written into the recovered folder instead.
    RealBlockData data;
    int error = EIO;
    std::string file;
    if (CopyRealBlockData(block_, data)) file = SaveRecoveredBlock(recoveredFolder, data, error);
    if (!file.empty()) {
        // The file holds them all: the journal's part of them would only
        // come back as a second, shorter file.
        journal_.RemoveJournals();
        PrintError(io_, Command::kRecord,
                   "the journal of this run could not be written either, so its " +
                       Records(consumed_) + " were written to " + file +
                       "; open it with Restore in USB Mode");
        return;
    }
    const std::int64_t kept = held != nullptr && !held->path.empty() ? held->records : 0;
    const std::string tried =
        "writing into " + recoveredFolder + " failed too (" + DescribeFileError(error) + ")";
    if (kept > 0) {
        PrintError(io_, Command::kRecord,
                   tried + "; the journal holds only the first " + Records(kept) + " of " +
                       std::to_string(consumed_) +
                       ", which the next start of korvin-cli record or KORVIN recovers into " +
                       recoveredFolder + "; the others are lost");
    } else {
        PrintError(io_, Command::kRecord,
                   tried + ", and the journal could not be written: the " + Records(consumed_) +
                       " of this run are lost");
    }
}

}  // namespace

int RunRecord(const CliCommand& command, CliIo& io) {
    const RecordOptions& options = command.record;
    if (!options.output.empty() && options.output != "-") {
        if (const int error = CheckOutputTarget(options.output); error != 0) {
            return ReportSaveFailure(io, Command::kRecord, options.output,
                                     {CsvSaveStatus::kOpenFailed, error});
        }
    }
    const int defLimit = LoadProgramState();
    // As the main window's dial and the USB Mode window set up a run.
    currentSetting.store(options.setting);
    ResetAcqDefaults();
    acqSettings.measIntervalIndex = options.measIndex;
    acqSettings.displayIntervalIndex = options.displayIndex;
    acqSettings.timeLimit = options.seconds.value_or(defLimit);
    acqSettings.displayHold = options.hold;
    if (options.trigger) acqSettings.triggerLevel.Parse(options.trigger->c_str(), options.setting);
    if (options.upper) acqSettings.upperLimit.Parse(options.upper->c_str(), options.setting);
    if (options.lower) acqSettings.lowerLimit.Parse(options.lower->c_str(), options.setting);
    if (options.output == "-" || options.follow) IgnoreBrokenPipe();

    // Readings a run left in its journal when it did not end normally (a
    // run of this program's or KORVIN's) are recovered first.
    const JournalRecovery recovery =
        RecoverJournals(korvin::JournalFolder(), korvin::RecoveredFolder());
    for (const std::string& file : recovery.recovered) {
        PrintError(io, Command::kRecord,
                   "the readings of a run that did not end normally were recovered to " + file +
                       "; open it with Restore in USB Mode");
    }
    const std::unique_ptr<CliLink> cli = OpenCliLink(io, Command::kRecord);
    // A run into a file alone takes its readings at the end (and the live
    // line's at its redraw); lines on standard output and --samples take
    // each as it comes.
    if (!options.follow && options.output != "-" && !options.samples) {
        cli->queue.HoldBack(UWM_REAL_DATA);
    }
    // This run's block is journaled until it is written (its thread made
    // after the interrupts are taken over, so that it never takes them); a journal that
    // cannot be written is told once, and the run goes on.
    JournalKeeper journal(korvin::JournalFolder(), [&io](int error) {
        PrintError(io, Command::kRecord,
                   "the journal of this run could not be written (" + DescribeFileError(error) +
                       "); the run goes on with its readings in memory only, not protected "
                       "against a crash");
    });

    int status = kExitDone;
    LinkSession& link = cli->session;
    if (!ConnectLink(link, io, Command::kRecord, &status)) return status;
    Recorder recorder(options, io, link, journal);
    return recorder.Run();
}

}  // namespace korvincli
