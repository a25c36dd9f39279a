#include "app/files/journal_keeper.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "app/data/calendar_time.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/files/csv_writer.h"
#include "app/files/journal_file.h"
#include "app/files/journal_plan.h"

namespace {

// "YYYYMMDD-hhmmss" of a calendar time in local time.
std::string StampOf(std::int64_t time) {
    std::tm tm{};
    if (!LocalFields(time, tm)) return "00000000-000000";
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

int ErrnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

// The record lines of raws numbered from first, appended to out; ends gets
// for each record where its line ends in out (a record without a reading
// has no line: its end is the one before).
void AppendMarkedRecords(std::string& out, const std::vector<float>& raws, std::int64_t first,
                         int setting, std::vector<std::size_t>& ends) {
    ends.clear();
    ends.reserve(raws.size());
    for (std::size_t i = 0; i < raws.size(); ++i) {
        AppendRealRecordLines(out, &raws[i], 1, first + static_cast<std::int64_t>(i), setting);
        ends.push_back(out.size());
    }
}

// After a write of a text at offset base failed part way (a full disk, a
// file-size limit): the file is cut to the whole record lines that reached
// it, or to the text's first `from` bytes (the head) when none did, or to
// base when not even those did. *size gets the file's size; the number of
// the text's records it keeps is returned.
std::int64_t KeepWholeRecords(int fd, std::int64_t base, std::size_t from,
                              const std::vector<std::size_t>& ends, std::int64_t* size) {
    const std::int64_t length = JournalFileSize(fd);
    const std::int64_t reached = length >= base ? length - base : -1;
    std::size_t keep = reached >= static_cast<std::int64_t>(from) ? from : 0;
    std::int64_t records = 0;
    std::size_t previous = from;
    for (std::size_t i = 0; i < ends.size() && static_cast<std::int64_t>(ends[i]) <= reached; ++i) {
        if (ends[i] != previous) {
            records = static_cast<std::int64_t>(i) + 1;
            keep = ends[i];
        }
        previous = ends[i];
    }
    *size = base + static_cast<std::int64_t>(keep);
    (void)TruncateJournal(fd, *size);
    return records;
}

}  // namespace

struct JournalKeeper::Journal {
    std::uint64_t id = 0;  // the block's
    std::string path;      // empty until created
    int fd = -1;
    int setting = 0;
    int measInterval = 0;
    std::int64_t startTime = 0;
    std::int64_t stopWritten = 0;
    std::int64_t records = 0;  // the block's records it holds (gaps included)
    std::int64_t size = 0;     // the bytes of the whole lines written
    std::uint64_t version = 0;
    bool live = false;
    bool failed = false;
    bool wanted = false;  // seen in this pass as a block that needs one
};

// What a pass planned for one journal under the store lock, done outside it.
struct JournalKeeper::Work {
    std::size_t journal = 0;
    JournalAction action = JournalAction::kAppend;
    std::vector<float> raws;  // from the journal's record count on (all for a rewrite)
    std::int64_t stopTime = 0;
};

namespace {

// The blocks as a pass sees them. Caller holds the store lock.
std::vector<JournalBlockSnapshot> SnapshotBlocks() {
    const int count = BlockCount();
    const bool firstRestored = FirstBlockRestored() != 0;
    std::vector<JournalBlockSnapshot> blocks;
    blocks.reserve(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) {
        blocks.push_back({BlockId(b), b == 0 && firstRestored, IsSaved(b) != 0, IsLive(b) != 0,
                          BlockVersion(b), PublishedCount(b), StopTime(b)});
    }
    return blocks;
}

}  // namespace

JournalKeeper::JournalKeeper(std::string folder, FailureSignal onFailure)
    : folder_(std::move(folder)), onFailure_(std::move(onFailure)) {
    IgnoreFileSizeSignal();
    AddBlockChangeObserver(this);
    thread_ = std::thread([this] { Run(); });
}

JournalKeeper::~JournalKeeper() {
    Detach();
    CloseAll();
}

void JournalKeeper::OnBlockChange() {
    // mutex_ is held only for bookkeeping, never around a wait for the
    // store lock: the worker that changed the store is not held up.
    Wake();
}

void JournalKeeper::Wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++wakes_;
    }
    changed_.notify_all();
}

void JournalKeeper::Detach() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (detached_) return;
        detached_ = true;
    }
    RemoveBlockChangeObserver(this);
    // Unobserved now: the thread is woken directly for its last pass.
    Wake();
    thread_.join();
    // The journals stay open, and so locked: closed here, one of them could
    // be taken by a recovery before RemoveJournals removes it.
}

void JournalKeeper::RemoveJournals() {
    Detach();
    for (Journal& journal : journals_) {
        // Removed while still locked: a recovery that opened it meanwhile
        // finds the name gone once it has the lock.
        if (!journal.path.empty()) (void)RemoveJournalFile(journal.path);
        CloseJournalFile(journal.fd);
        journal.fd = -1;
    }
    journals_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.clear();
    holdings_.clear();
}

void JournalKeeper::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (detached_) return;
    // A pass that starts from now on: one under way may have read the store
    // before this call.
    const std::uint64_t target = passesStarted_ + 1;
    ++wakes_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return passesDone_ >= target; });
}

std::vector<std::string> JournalKeeper::Paths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
}

std::vector<JournalKeeper::Holding> JournalKeeper::Holdings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holdings_;
}

void JournalKeeper::Run() {
    NameJournalThread();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Read as the pass starts, under mutex_: the last pass is one that
        // starts after the stop was asked for (a pass under way may have
        // read the store before the last records came in), and a wake-up
        // asked for after this one's start asks for another pass.
        const bool last = detached_;
        const std::uint64_t seen = wakes_;
        ++passesStarted_;
        lock.unlock();
        const bool live = Pass();
        lock.lock();
        ++passesDone_;
        paths_.clear();
        holdings_.clear();
        for (const Journal& journal : journals_) {
            if (!journal.path.empty()) paths_.push_back(journal.path);
            holdings_.push_back({journal.id, journal.path,
                                 journal.path.empty() ? 0 : journal.records, journal.failed});
        }
        changed_.notify_all();
        if (last) return;
        // Untimed while nothing is recorded: no wake-ups at all.
        const auto asked = [&] { return wakes_ != seen; };
        if (live) {
            (void)changed_.wait_for(lock, kSyncPeriod, asked);
        } else {
            changed_.wait(lock, asked);
        }
    }
}

std::vector<JournalKeeper::Work> JournalKeeper::PlanLocked() {
    const std::vector<JournalBlockSnapshot> blocks = SnapshotBlocks();
    std::vector<JournalSnapshot> held;
    held.reserve(journals_.size());
    for (const Journal& j : journals_) {
        held.push_back({j.id, j.version, j.records, j.stopWritten, j.failed});
    }
    std::vector<Work> work;
    for (const JournalStep& step : PlanJournalPass(blocks, held)) {
        Work item;
        item.action = step.action;
        item.journal = step.journal;
        if (step.action == JournalAction::kRemove) {
            journals_[step.journal].wanted = false;
            work.push_back(std::move(item));
            continue;
        }
        const JournalBlockSnapshot& block = blocks[step.block];
        const int b = static_cast<int>(step.block);
        if (step.action == JournalAction::kCreate) {
            Journal journal;
            journal.id = block.id;
            journal.setting = BlockSetting(b);
            journal.measInterval = MeasInterval(b);
            journal.startTime = StartTime(b);
            item.journal = journals_.size();
            journals_.push_back(std::move(journal));
        }
        Journal& journal = journals_[item.journal];
        journal.wanted = true;
        journal.version = block.version;
        journal.live = block.live;
        if (step.action == JournalAction::kKeep) continue;
        if (block.published > step.from) {
            item.raws.resize(static_cast<std::size_t>(block.published - step.from));
            const int got =
                CopyRecordRaws(b, static_cast<int>(step.from),
                               static_cast<int>(block.published - step.from), item.raws.data());
            item.raws.resize(static_cast<std::size_t>(got > 0 ? got : 0));
        }
        item.stopTime = block.stopTime;
        // Published records the block no longer has: nothing to append.
        if (step.action == JournalAction::kAppend && item.raws.empty() &&
            item.stopTime == journal.stopWritten) {
            continue;
        }
        work.push_back(std::move(item));
    }
    return work;
}

bool JournalKeeper::Pass() {
    std::vector<Work> work;
    {
        StoreLock lock;
        work = PlanLocked();
    }
    // The disk, outside the store lock.
    for (Work& item : work) Apply(item);
    bool live = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < journals_.size(); ++i) {
        if (!journals_[i].wanted) continue;
        live = live || (journals_[i].live && !journals_[i].failed);
        if (kept != i) journals_[kept] = std::move(journals_[i]);
        ++kept;
    }
    journals_.resize(kept);
    return live;
}

void JournalKeeper::Apply(Work& work) {
    Journal& journal = journals_[work.journal];
    switch (work.action) {
        case JournalAction::kRemove:
            // Removed before it is closed, as in RemoveJournals.
            if (!journal.path.empty()) (void)RemoveJournalFile(journal.path);
            CloseJournalFile(journal.fd);
            journal.fd = -1;
            journal.path.clear();
            return;
        case JournalAction::kCreate:
        case JournalAction::kRewrite: {
            // The new file is complete and durable before the old one goes.
            const std::string old = journal.path;
            const int oldFd = journal.fd;
            journal.records = 0;
            journal.stopWritten = work.stopTime;
            if (!Create(journal, work.raws) || journal.failed) {
                // Create failed: the old journal (if any) stays as it was.
                return;
            }
            journal.records = static_cast<std::int64_t>(work.raws.size());
            journal.stopWritten = work.stopTime;
            if (!old.empty()) (void)RemoveJournalFile(old);
            CloseJournalFile(oldFd);
            return;
        }
        case JournalAction::kAppend:
        case JournalAction::kKeep:
            break;
    }
    if (journal.fd < 0) return;
    std::string lines;
    std::vector<std::size_t> ends;
    AppendMarkedRecords(lines, work.raws, journal.records + 1, journal.setting, ends);
    errno = 0;
    if (!lines.empty() && !WriteJournal(journal.fd, lines.data(), lines.size())) {
        const int error = ErrnoOr(EIO);
        // A write cut short leaves part of a line: the journal keeps the
        // whole ones, and holds exactly the records it is said to.
        journal.records += KeepWholeRecords(journal.fd, journal.size, 0, ends, &journal.size);
        Fail(journal, error);
        return;
    }
    journal.records += static_cast<std::int64_t>(work.raws.size());
    journal.size += static_cast<std::int64_t>(lines.size());
    if (work.stopTime != journal.stopWritten) {
        const std::string stop = FormatCsvDateTime(work.stopTime);
        if (stop.size() == kCsvDateTimeWidth + 1 &&
            !WriteJournalAt(journal.fd, static_cast<std::int64_t>(kRealBlockStopOffset),
                            stop.data(), kCsvDateTimeWidth)) {
            Fail(journal, ErrnoOr(EIO));
            return;
        }
        journal.stopWritten = work.stopTime;
    }
    if (!SyncJournal(journal.fd)) Fail(journal, ErrnoOr(EIO));
}

bool JournalKeeper::Create(Journal& journal, const std::vector<float>& raws) {
    errno = 0;
    if (!MakeJournalFolder(folder_)) {
        Fail(journal, ErrnoOr(EACCES));
        return false;
    }
    const std::string stem = folder_ + "/" + StampOf(journal.startTime) + "-" +
                             std::to_string(JournalProcessId()) + "-" + std::to_string(journal.id);
    int fd = -1;
    std::string path;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        path = stem + "-" + std::to_string(++serial_) + kJournalSuffix;
        errno = 0;
        fd = CreateJournalFile(path);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        Fail(journal, ErrnoOr(EEXIST));
        return false;
    }
    std::string text;
    AppendRealBlockHead(text, journal.startTime, journal.stopWritten, journal.setting,
                        journal.measInterval);
    const std::size_t head = text.size();
    std::vector<std::size_t> ends;
    AppendMarkedRecords(text, raws, 1, journal.setting, ends);
    errno = 0;
    const bool written = WriteJournal(fd, text.data(), text.size()) && SyncJournal(fd);
    if (!written) {
        const int error = ErrnoOr(EIO);
        // A journal cut short: it keeps the whole lines that reached the
        // file and stays until the block is saved or deleted; the recovery
        // reads what is in it.
        if (journal.fd < 0) {
            journal.records = KeepWholeRecords(fd, 0, head, ends, &journal.size);
            journal.fd = fd;
            journal.path = path;
        } else {
            (void)RemoveJournalFile(path);
            CloseJournalFile(fd);
        }
        Fail(journal, error);
        return false;
    }
    journal.fd = fd;
    journal.path = path;
    journal.size = static_cast<std::int64_t>(text.size());
    return true;
}

void JournalKeeper::Fail(Journal& journal, int error) {
    if (journal.failed) return;
    journal.failed = true;
    if (onFailure_) onFailure_(error);
}

void JournalKeeper::CloseAll() {
    for (Journal& journal : journals_) {
        CloseJournalFile(journal.fd);
        journal.fd = -1;
    }
}
