/*
 * Carries out one soak step at a time, on the front window or on the simulated instrument, and
 * notes what was written so that later steps can be held against it. Perform sends instrument
 * events to the simulator and the rest to the handler of the front modal window. Saves store a
 * record count or an image shape under the file's path, and restores look it up there. Steps that
 * open or close a window are queued on the event loop, while saves and restores click at once
 * because their result is checked right after the click.
 */
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/link/link_state.h"
#include "app/ui/main_dlg.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/real_graph_dlg.h"
#include "app/windows/real_mode_dlg.h"
#include "app/windows/std_memory_dlg.h"
#include "sim/korvin_sim.h"
#include "tests/soak/soak_driver.h"
#include "usblib/vendor_requests.h"

namespace korvin::soak {

using namespace korvin::ui;

namespace {

// A file size limit that no data set fits in: the "full disk".
constexpr rlim_t kFullDiskBytes = 16;

// Steps index this table with step.a modulo its size, so changing its order or length changes what
// a recorded step list replays.
constexpr std::uint8_t kRequests[] = {REQ_GET_STATUS, REQ_SET_SETTING, REQ_RT_START_1,
                                      REQ_RT_STOP,    REQ_READ_MEMORY, REQ_CLEAR_MEMORY,
                                      REQ_SET_CLOCK,  REQ_CONNECT};
constexpr std::uint8_t kInRequests[] = {REQ_GET_STATUS, REQ_CONNECT_PROBE, REQ_CONNECT_QUERY};

// The text returned for a file that cannot be opened tells a missing file from an empty one. Two
// missing results compare equal, which the failed-save checks use.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void Click(QWidget& w) {
    QTest::mouseClick(&w, Qt::LeftButton);
}

// Clicks later, from the event loop: the click may open a modal window.
void ClickSoon(QWidget& w) {
    // Queuing lets Perform return before a modal run starts. The button is tested again when the
    // timer fires, because events handled in between may have disabled or destroyed it.
    QPointer<QWidget> target(&w);
    QTimer::singleShot(0, &w, [target] {
        if (target && target->isEnabled()) Click(*target);
    });
}

// Draws 0 to 24 blocks of 1 to 10 values. Day and minute follow from the block index, so block 0
// gets day 1 and minute 0, block 23 gets day 24 and minute 23, and no two blocks share a start.
std::vector<sim::StdBlock> RandomStdMemory(std::mt19937& rng) {
    std::vector<sim::StdBlock> blocks;
    const int n = static_cast<int>(rng() % 25);
    for (int b = 0; b < n; ++b) {
        std::vector<float> values;
        const int r = 1 + static_cast<int>(rng() % 10);
        for (int i = 0; i < r; ++i) values.push_back(float(10 + rng() % 5000));
        blocks.push_back(sim::MakeStdBlock(static_cast<int>(rng() % 10),
                                           {2026, 4, 1 + b % 28, 9, b % 60, 0}, values));
    }
    return blocks;
}

// Draws 0 to 30 records, so an empty memory is possible too. The index is the minute, which keeps
// the times distinct and rising.
std::vector<sim::Summary> RandomAveMemory(std::mt19937& rng) {
    std::vector<sim::Summary> records;
    const int n = static_cast<int>(rng() % 31);
    for (int i = 0; i < n; ++i) {
        records.push_back(sim::MakeAveRecord(
            static_cast<int>(rng() % 10), {2026, 4, 2, 10, i % 60, 0},
            {float(10 + rng() % 900), float(10 + rng() % 900), float(10 + rng() % 900)}));
    }
    return records;
}

// Runs a save onto a full disk (a file size limit no data set fits in,
// SIGXFSZ ignored so that the write fails with EFBIG) or a normal one.
template <typename Save>
void SaveWithDisk(bool full, const Save& save) {
    // Only the soft limit is lowered, so the process may raise it again. It holds for the whole
    // process, hence save has to finish its writing before it returns.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    if (full) {
        rlimit small = before;
        small.rlim_cur = kFullDiskBytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    save();
    if (full) setrlimit(RLIMIT_FSIZE, &before);
}

}  // namespace

// Does nothing when the front window has no use for the step or its button is disabled. A list
// with steps taken out therefore still replays, which Shrink depends on.
void Driver::Perform(const Action& step) {
    if (IsInstrumentEvent(step.act)) {
        PerformInstrument(step);
        return;
    }
    QWidget* front = QApplication::activeModalWidget();
    // The casts below are unchecked: FrontOf has to name the class that front really has.
    const Front where = FrontOf(front);
    // Only a deadline is set; sleeping here would stop the event loop and with it the windows
    // under test.
    if (step.act == Act::Wait) {
        waitUntil_ = clock_.elapsed() + step.a;
        return;
    }
    switch (where) {
        case Front::Main: {
            CMainDlg& m = *static_cast<CMainDlg*>(front);
            // The expected window is set only if the button can be clicked, and before the click
            // is queued, so a disabled button leaves the expectation as it was.
            auto open = [&](CColorButton& b, Front f) {
                if (!b.isEnabled()) return;
                expectFront_ = f;
                ClickSoon(b);
            };
            if (step.act == Act::OpenUsbMode) open(m.UsbModeButton(), Front::UsbMode);
            if (step.act == Act::OpenStdMemory) open(m.StdModeButton(), Front::StdMemory);
            if (step.act == Act::OpenAveMemory) open(m.AveModeButton(), Front::AveMemory);
            if (step.act == Act::TimeSync && m.TimeSyncButton().isEnabled()) {
                Click(m.TimeSyncButton());
            }
            if (step.act == Act::OpenAbout) {
                expectFront_ = Front::About;
                // The window is the timer's context object, so the call is dropped if the window
                // is destroyed before it fires.
                QTimer::singleShot(0, &m, [&m] { m.ShowAbout(); });
            }
            break;
        }
        case Front::UsbMode:
            PerformUsb(*static_cast<CRealModeDlg*>(front), step);
            break;
        case Front::Graph: {
            auto& g = *static_cast<CRealGraphDlg*>(front);
            if (step.act == Act::Close) ClickSoon(g.CloseButton());
            // The count test also keeps the modulo from dividing by zero while the box is empty.
            if (step.act == Act::GraphScale && g.YScaleBox().count() > 0) {
                g.YScaleBox().setCurrentIndex(step.a % g.YScaleBox().count());
            }
            if (step.act == Act::GraphRange && g.XRangeBox().count() > 0) {
                g.XRangeBox().setCurrentIndex(step.a % g.XRangeBox().count());
            }
            // A tab number past the end is skipped, not wrapped: with 2 tabs, step.a 2 does
            // nothing.
            if (step.act == Act::GraphTab && step.a < g.Tabs().count()) {
                QTest::mouseClick(&g.Tabs(), Qt::LeftButton, {}, g.Tabs().tabRect(step.a).center());
            }
            break;
        }
        case Front::StdMemory:
        case Front::AveMemory:
            PerformMemory(*static_cast<MemoryWindow*>(front), where == Front::StdMemory, step);
            break;
        case Front::About:
            if (step.act == Act::Close)
                QTimer::singleShot(0, front, [front] { static_cast<QDialog*>(front)->reject(); });
            break;
        case Front::Other:
            break;
    }
}

// Where a step may move a block's version without changing what its file holds, the block is
// compared before and after the click, and saved_ is told the new version.
void Driver::PerformUsb(CRealModeDlg& w, const Action& step) {
    switch (step.act) {
        case Act::Close:
            if (w.MainButton().isEnabled()) ClickSoon(w.MainButton());
            break;
        case Act::Start:
            if (w.StartButton().isEnabled()) Click(w.StartButton());
            break;
        case Act::Measure:
            if (w.MeasureButton().isEnabled()) Click(w.MeasureButton());
            break;
        case Act::MeasInterval:
            if (w.MeasIntervalBox().isEnabled()) w.MeasIntervalBox().setCurrentIndex(step.a % 5);
            break;
        case Act::DispInterval: {
            if (!w.DisplayIntervalBox().isEnabled()) break;
            // The display interval is how a block is shown, not what it
            // holds: a block written before is still what its file holds.
            const std::optional<BlockSnapshot> before = SnapshotById(currentRealBlockId);
            w.DisplayIntervalBox().setCurrentIndex(step.a % 8);
            // Looked up by the id taken before the change, so the same block is compared even if
            // another one has become current. Without a first snapshot there is nothing to
            // compare.
            const std::optional<BlockSnapshot> after =
                before ? SnapshotById(before->id) : std::nullopt;
            if (after && before->saved == 1 && after->version != before->version) {
                saved_.Written(after->version, after->recordCount);
            }
            break;
        }
        case Act::TimeLimit:
            if (w.TimeLimitEdit().isEnabled()) w.TimeLimitEdit().setText(QString::number(step.a));
            break;
        case Act::BlockTab:
            if (step.a < w.BlockTabs().count()) {
                QTest::mouseClick(&w.BlockTabs(), Qt::LeftButton, {},
                                  w.BlockTabs().tabRect(step.a).center());
            }
            break;
        case Act::SelectRows: {
            // Rows are taken as 24 pixels high, and the first 24 pixels of the list are skipped.
            // With step.a 14 and step.b 3 the drag goes from 82 to 106 pixels below the top; a
            // smaller step.b drags upwards.
            const Rect a = w.ListArea();
            const QPoint from(a.left + 20, a.top + 24 * (1 + step.a % 12) + 10);
            const QPoint to(a.left + 20, a.top + 24 * (1 + step.b % 12) + 10);
            QTest::mousePress(&w, Qt::LeftButton, {}, from);
            QTest::mouseMove(&w, to);
            QTest::mouseRelease(&w, Qt::LeftButton, {}, to);
            break;
        }
        case Act::ClearBlock:
        case Act::ClearRecords: {
            CColorButton& b =
                step.act == Act::ClearBlock ? w.ClearBlockButton() : w.ClearRecordsButton();
            if (!b.isEnabled()) break;
            const std::optional<BlockSnapshot> before = SnapshotById(currentRealBlockId);
            // The answer has to be in place before the click, since the question would come up
            // inside it.
            port_.answers = {step.a != 0 ? kIdOk : kIdCancel};
            Click(b);
            // Keeping every record leaves what a file holds.
            const std::optional<BlockSnapshot> after =
                before ? SnapshotById(before->id) : std::nullopt;
            // The record count decides: a block that went from 40 records to 35 no longer matches
            // its file and is not noted as written.
            if (step.act == Act::ClearRecords && after && before->saved == 1 &&
                after->recordCount == before->recordCount) {
                saved_.Written(after->version, after->recordCount);
            }
            break;
        }
        case Act::OpenGraph:
            if (w.GraphButton().isEnabled()) {
                expectFront_ = Front::Graph;
                ClickSoon(w.GraphButton());
            }
            break;
        case Act::Save:
            SaveReal(w, step);
            break;
        case Act::Restore: {
            if (!w.FileRestoreButton().isEnabled()) break;
            // Saves use numbers 0 to 2, so step.a 3 or 7 names a file that SaveReal does not
            // write; restoring it must not make a block.
            const QString path = FilePath("real", step.a % 4);
            files_.path = path;
            // A restored block sits at index 0. Its version before the click tells a new restore
            // from an earlier one still there; 0 stands for no restored block.
            const std::uint64_t before = FirstBlockRestored() ? BlockVersion(0) : 0;
            Click(w.FileRestoreButton());
            if (!FirstBlockRestored() || BlockVersion(0) == before) break;
            const auto it = fileRecords_.find(path);
            if (it == fileRecords_.end()) {
                Fail("a restore from a file never written made a block");
            } else if (RecordCount(0) != it->second) {
                Fail("the restored block holds " + std::to_string(RecordCount(0)) +
                     " records, its file " + std::to_string(it->second));
            } else {
                // The block now holds what its file holds, so it counts as written at this
                // version.
                saved_.Written(BlockVersion(0), RecordCount(0));
            }
            break;
        }
        default:
            break;
    }
}

// Compares the outcome with the one the disk calls for: a full disk must give a reported failure,
// a normal one must not. On a mismatch Fail has already been called and Wrong is returned, so
// callers just stop.
Driver::SaveEnd Driver::ClickSave(QWidget& save, const QString& path, bool full) {
    // A failure shows as a change of this counter, so it has to be read before the click.
    const int failuresBefore = files_.failures;
    files_.path = path;
    SaveWithDisk(full, [&] { Click(save); });
    const bool failed = files_.failures != failuresBefore;
    if (failed == full) return failed ? SaveEnd::Failed : SaveEnd::Written;
    Fail(failed ? "a save onto a normal disk failed" : "a save onto a full disk was not reported");
    return SaveEnd::Wrong;
}

// Everything to be compared is read before the click. A failed save must leave both flag and file
// as they were; a good one must mark the block saved.
void Driver::SaveReal(CRealModeDlg& w, const Action& step) {
    if (!w.FileSaveButton().isEnabled()) return;
    const QString path = FilePath("real", step.a % 3);
    const bool full = step.b != 0;
    // A save neither deletes nor moves blocks: the index stays the block's.
    const int block = CurrentRealBlockIndex();
    const std::uint64_t version = BlockVersion(block);
    const int count = RecordCount(block);
    const int savedBefore = IsSaved(block);
    const QByteArray bytesBefore = FileBytes(path);
    const SaveEnd end = ClickSave(w.FileSaveButton(), path, full);
    if (end == SaveEnd::Wrong) return;
    if (end == SaveEnd::Failed) {
        if (IsSaved(block) != savedBefore) {
            return Fail("a failed save changed the saved flag of a block (block " +
                        std::to_string(block) + " of " + std::to_string(BlockCount()) + ", from " +
                        std::to_string(savedBefore) + " to " + std::to_string(IsSaved(block)) +
                        ", records " + std::to_string(count) + " to " +
                        std::to_string(RecordCount(block)) + ", version " +
                        (BlockVersion(block) == version ? "kept" : "changed") + ", live " +
                        std::to_string(IsLive(block)) + ")");
        }
        // This also covers a file that did not exist: it must still be missing.
        if (FileBytes(path) != bytesBefore) return Fail("a failed save changed the file");
        return;
    }
    // Equal bytes alone are no failure, as saving an unchanged block again can give the same file.
    // Only a file that is still missing is.
    if (FileBytes(path) == bytesBefore && bytesBefore == "<none>") {
        return Fail("a save wrote no file");
    }
    if (IsSaved(block) != 1) return Fail("a block just written is not marked saved");
    // Version and count are those from before the click, so a later change to the block is not
    // taken as written.
    saved_.Written(version, count);
    // A file has no row for a gap: gaps at the block's end do not come back.
    int rows = count;
    while (rows > 0 && RecordRaw(block, rows - 1) == -1.0f) --rows;
    // With the records 5, -1, 7, -1, -1 the count is 5 but rows is 3: the gap in the middle stays,
    // as a record follows it. Restore expects this number.
    fileRecords_[path] = rows;
}

void Driver::PerformMemory(MemoryWindow& w, bool standard, const Action& step) {
    switch (step.act) {
        case Act::Close:
            // No test for an enabled button is needed here, since ClickSoon makes it when the
            // timer fires.
            ClickSoon(w.MainButton());
            break;
        case Act::Download:
            if (w.DownloadButton().isEnabled()) Click(w.DownloadButton());
            break;
        case Act::Browse: {
            static constexpr Qt::Key kKeys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,
                                                Qt::Key_Down};
            // Keys go to the child that has the focus, as they would for a user, or to the window
            // itself if none has.
            QWidget* target = w.focusWidget() ? w.focusWidget() : &w;
            QTest::keyClick(target, kKeys[step.a % 4]);
            break;
        }
        case Act::ClearMemory:
            if (!w.ClearButton().isEnabled()) break;
            // The scripts are cancel, no twice and then OK, or OK at once. They are set before the
            // click, which may ask more than once.
            if (step.a == 0) port_.answers = {kIdCancel};
            if (step.a == 1) port_.answers = {kIdNo, kIdNo, kIdOk};
            if (step.a == 2) port_.answers = {kIdOk};
            Click(w.ClearButton());
            break;
        case Act::Save:
            SaveMemory(w, standard, step);
            break;
        case Act::Restore:
            RestoreMemory(w, standard, step);
            break;
        default:
            break;
    }
}

void Driver::SaveMemory(MemoryWindow& w, bool standard, const Action& step) {
    if (!w.FileSaveButton().isEnabled()) return;
    const QString path = FilePath(standard ? "std" : "ave", step.a % 3);
    const bool full = step.b != 0;
    std::atomic<int>& flag = standard ? stdSaved : aveSaved;
    // A download that ends during the step replaces the image: the image's
    // serial moves, and its flag with it in the same hold of the lock.
    std::atomic<std::uint64_t>& serial = standard ? stdImageSerial : aveImageSerial;
    int savedBefore = 0;
    std::uint64_t serialBefore = 0;
    {
        // Flag and serial are read in one hold so that they belong to the same image. The lock is
        // released before the click, so a download may still end during the save; the serial shows
        // it.
        StoreLock lock;
        savedBefore = flag.load();
        serialBefore = serial.load();
    }
    const QByteArray bytesBefore = FileBytes(path);
    const SaveEnd end = ClickSave(w.FileSaveButton(), path, full);
    if (end == SaveEnd::Wrong) return;
    if (end == SaveEnd::Failed) {
        // A download that ended meanwhile clears the flag: the image is new.
        StoreLock lock;
        const bool downloaded = serial.load() != serialBefore;
        // A flag going from 1 to 0 is accepted if the serial moved, say from 4 to 5, and fails if
        // it is still 4. Going from 0 to 1 fails either way.
        if (flag.load() != savedBefore && !(downloaded && flag.load() == 0)) {
            return Fail("a failed save changed the saved flag of the memory image (from " +
                        std::to_string(savedBefore) + " to " + std::to_string(flag.load()) +
                        ", no download between)");
        }
        if (FileBytes(path) != bytesBefore) return Fail("a failed save changed the file");
        return;
    }
    // Shape, serial and flag are read under one hold, so the shape stored for the file is that of
    // the image the flag speaks of.
    StoreLock lock;
    const ImageShape shape = standard ? StdShape(stdImage) : AveShape(aveImage);
    // A download that ended during the step: before the file was written
    // (then the file holds the new image and the window marks it saved) or
    // while it was (then the window leaves it unsaved).
    const bool downloaded = serial.load() != serialBefore;
    if (downloaded && flag.load() != 1) {
        // Which image the file got is not known: a restore from it is
        // taken as it comes.
        fileImage_.erase(path);
        unknownFiles_.insert(path);
        return;
    }
    if (flag.load() != 1) return Fail("an image just written is not marked saved");
    if (standard) saved_.StdWritten(shape);
    if (!standard) saved_.AveWritten(shape);
    fileImage_[path] = shape;
    // A path is kept in one of the two containers at a time, so a save whose content is known ends
    // the doubt left by an earlier one.
    unknownFiles_.erase(path);
}

// Decides whether a changed image came from the file. Only then is it marked as restored and
// written; otherwise it returns without a verdict.
void Driver::RestoreMemory(MemoryWindow& w, bool standard, const Action& step) {
    if (!w.FileRestoreButton().isEnabled()) return;
    const QString path = FilePath(standard ? "std" : "ave", step.a % 4);
    files_.path = path;
    // The offer to save what is held first: declined.
    port_.answers = {kIdNo};
    const ImageShape before = standard ? lastStd_ : lastAve_;
    Click(w.FileRestoreButton());
    ImageShape now;
    {
        StoreLock lock;
        now = standard ? StdShape(stdImage) : AveShape(aveImage);
    }
    // Restoring a file with the very shape already held ends here too, with nothing new to note.
    if (now == before) return;
    // The image may also have changed by a download that ended meanwhile:
    // what is neither the file's nor the instrument's is left to the
    // image check.
    const auto it = fileImage_.find(path);
    if (it == fileImage_.end()) {
        // No image is known for this path. Unless an earlier save left its content in doubt, the
        // change cannot be credited to the file.
        if (unknownFiles_.count(path) == 0) return;
        if (standard) {
            restoredStd_ = true;
            saved_.StdWritten(now);
        } else {
            restoredAve_ = true;
            saved_.AveWritten(now);
        }
        return;
    }
    // The file holds the figures as shown: compare what is there and when.
    const ImageShape& file = it->second;
    bool same = file.stdStarts == now.stdStarts && file.aveStarts == now.aveStarts &&
                file.stdRecords.size() == now.stdRecords.size();
    // The equal block counts tested above keep the index valid in both lists. Only sizes are
    // compared: blocks of 3 and 5 records do not match blocks of 3 and 4.
    for (std::size_t b = 0; same && b < file.stdRecords.size(); ++b) {
        same = file.stdRecords[b].size() == now.stdRecords[b].size();
    }
    // Printed before the return below, so that a mismatch can be seen as well; the variable only
    // has to be set.
    if (std::getenv("KORVIN_SOAK_DEBUG")) {
        auto join = [](const std::vector<std::int64_t>& v) {
            std::string t;
            for (std::int64_t x : v) t += std::to_string(x) + " ";
            return t;
        };
        std::fprintf(stderr, "restore: file starts %s\n         now starts %s\n",
                     join(file.stdStarts).c_str(), join(now.stdStarts).c_str());
    }
    if (!same) return;
    if (standard) {
        restoredStd_ = true;
        saved_.StdWritten(now);
    } else {
        restoredAve_ = true;
        saved_.AveWritten(now);
    }
}

// Acts whatever window is in front. Battery and memory are changed only while the instrument is
// absent, so the program meets the new state after a replug and not in the middle of a connection.
void Driver::PerformInstrument(const Action& step) {
    const bool present = sim::IsPresent();
    switch (step.act) {
        case Act::Unplug:
            if (present) sim::SetPresent(false);
            break;
        case Act::Replug:
            if (!present) sim::SetPresent(true);
            break;
        case Act::VanishAfterRequest:
            sim::VanishAfterRequest(kRequests[step.a % std::size(kRequests)], 1);
            break;
        case Act::VanishSoon:
            // The simulator takes a point in time, the step a delay: at 5000 with step.a 200 the
            // instrument vanishes at 5200.
            sim::VanishAtMs(sim::GetClock()->NowMs() + step.a);
            break;
        case Act::StallPipe:
            // A step.b of 0 or less is raised to 1, and step.a picks pipe 0 or 1.
            sim::StallPipe(step.a % 2, std::max(1, step.b));
            break;
        case Act::ShortReply:
            sim::ShortReply(kInRequests[step.a % std::size(kInRequests)],
                            static_cast<std::uint32_t>(step.b), 1);
            break;
        case Act::ShortRead:
            sim::ShortPipeRead(step.a % 2, static_cast<std::uint32_t>(step.b), 1);
            break;
        case Act::FailRequest:
            sim::FailRequest(kRequests[step.a % std::size(kRequests)], 1);
            break;
        case Act::LowBattery:
            if (!present) sim::SetLowBattery(step.a != 0);
            break;
        case Act::RefillMemory:
            if (!present) {
                // The step carries a seed instead of the contents. Seeding afresh makes the memory
                // depend on this step alone, so it stays the same when Shrink drops earlier steps.
                // Both memories draw from the one generator, so their order matters.
                memoryRng_.seed(static_cast<std::uint32_t>(step.a));
                sim::SetStandardMemory(RandomStdMemory(memoryRng_));
                sim::SetAverageMemory(RandomAveMemory(memoryRng_));
            }
            break;
        default:
            break;
    }
}

}  // namespace korvin::soak
