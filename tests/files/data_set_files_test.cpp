// The File Save and Restore commands with a scripted dialog: remembered
// folders, return values and the write-failure message.
#include "app/files/qt/data_set_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/files/csv_data.h"
#include "tests/files/csv_test_util.h"
#include "tests/files/data_set_fixture.h"
#include "tests/support/fifo_watch.h"

namespace {

// ScriptedUi stores the request and then hands back the preset answer, so one call shows both what
// the dialog was asked and what the command did with the reply. SetUp clears the profile, which is
// why the first request carries the bare pattern.
TEST_F(DataSetFilesTest, SaveAsksWithTheRememberedFolder) {
    // An empty answer stands for a closed dialog: the command returns 0 and leaves no save folder
    // in the profile.
    ui_.answer = "";
    EXPECT_EQ(SaveDataSet(nullptr, kCsvAveMem, -1), 0);  // cancelled
    ASSERT_EQ(ui_.requests.size(), 1u);
    // This refers into the vector that the next ChooseFile call appends to, so it must not be read
    // after another save.
    const CsvFileRequest& first = ui_.requests[0];
    EXPECT_TRUE(first.save);
    EXPECT_EQ(first.initialName, "*.csv");
    EXPECT_EQ(first.defaultSuffix, "csv");
    EXPECT_EQ(first.filters, (QStringList{"CSV Files (*.csv)", "All Files (*.*)"}));
    EXPECT_FALSE(Profile().contains(kFileSaveDirKey));

    ui_.answer = dir_ + "/ave.csv";
    EXPECT_EQ(SaveDataSet(nullptr, kCsvAveMem, -1), 1);
    EXPECT_EQ(Profile().value(kFileSaveDirKey).toString(), dir_ + "/*.csv");
    EXPECT_FALSE(ReadWholeFile(Path("ave.csv")).empty());
    // The next dialog of any kind opens there; the open folder is separate.
    const int block = AddBlock(0, 100, 100, 1, kNewYearEve, kNewYearEve);
    // The answer is still ave.csv, so this save goes to the file whose content was checked just
    // above; that check has to come first.
    EXPECT_EQ(SaveDataSet(nullptr, kCsvRealBlock, block), 1);
    EXPECT_EQ(ui_.requests.back().initialName, dir_ + "/*.csv");
    EXPECT_FALSE(Profile().contains(kFileOpenDirKey));
}

// The result 0 is the same as for a closed dialog, so the empty request list is what proves that
// the command stopped before asking.
TEST_F(DataSetFilesTest, SaveOfNothingAsksNothing) {
    EXPECT_EQ(SaveDataSet(nullptr, kCsvRealBlock, 0), 0);  // no such block
    EXPECT_EQ(SaveDataSet(nullptr, 2, -1), 0);
    EXPECT_TRUE(ui_.requests.empty());
}

// The failure is forced with a file size limit: the target can be opened, but the text runs past
// the limit while it is being written.
TEST_F(DataSetFilesTest, FailedWriteKeepsTheFileAndTellsTheOperator) {
    const std::string path = Path("kept.csv");
    WriteWholeFile(path, "previous");
    StdMemImage image{};
    // Every block and record is filled so that the text grows past the 500 bytes allowed below. A
    // text that fitted would be saved and there would be no failure to check.
    for (int b = 0; b < kStdBlocks; ++b) {
        image[b].summary = {kNewYearEve, kNewYearEve, 0, 1.0f, 1.0f, 1.0f, 1.0f};
        for (int r = 0; r < kStdRecordsPerBlock; ++r) image[b].records[r] = {kNewYearEve, 1.0f};
    }
    ReplaceStdImage(image);
    ui_.answer = QString::fromStdString(path);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored the write fails with an error instead, which the save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The soft limit alone is lowered, because a process without privileges could not raise a
    // lowered hard limit again.
    small.rlim_cur = 500;
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = SaveDataSet(nullptr, kCsvStdMem, -1);
    // The limit and the handler are put back before the checks. Both hold for the whole process,
    // and a failing ASSERT leaves the test at once, so later tests would otherwise run under the
    // 500 byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadWholeFile(path), "previous");
    ASSERT_EQ(ui_.failures.size(), 1u);
    EXPECT_EQ(ui_.failures[0].first, ui_.answer);
    EXPECT_FALSE(ui_.failures[0].second.isEmpty());
    // The file could be created, so the folder is remembered.
    EXPECT_EQ(Profile().value(kFileSaveDirKey).toString(), dir_ + "/*.csv");
}

// Every save that does not write the file says so, with the file and the
// reason; the folder is remembered only when the target could be opened.
// A target that could be opened but has no room for the temporary file
// beside it is a failed write. The tests run as root, whom permissions do
// not stop, so the folders that take no new files are system ones:
// /proc/self holds existing, writable regular files (comm), as a read-only
// folder would, and sysfs has regular files that refuse writing even to
// root.
TEST_F(DataSetFilesTest, FileThatCannotBeOpenedIsShownAndNotRemembered) {
    // This folder bears a .csv name, so its row is about saving over a folder and not about an odd
    // suffix.
    QDir().mkpath(dir_ + "/folder.csv");
    const struct {
        QString path;
        int error;  // the reason shown; 0: the system's, whichever it is
        bool remembered;
    } rows[] = {
        // clang-format off
        {dir_ + "/missing/x.csv",                             ENOENT, false},
        {dir_ + "/folder.csv",                                EISDIR, false},
        {"/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", 0,      false},
        {"/proc/self/comm",                                   ENOENT, true},  // no temporary file
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        struct stat st {};
        const bool existing = stat(row.path.toLocal8Bit().constData(), &st) == 0;
        // Not every kernel offers this sysfs file. Where it is absent the row would test a missing
        // path instead, so it is skipped.
        if (row.path.startsWith("/sys/") && !existing) continue;
        // The content is taken before the save so that the end of the loop can prove it unchanged.
        // For the folder row the value goes unused, as the comparison there is limited to regular
        // files.
        const std::string before = existing ? ReadWholeFile(row.path.toStdString()) : "";
        // Profile and failures start empty for each row; otherwise a folder or message from the
        // row before would satisfy or spoil the checks below.
        Profile().clear();
        ui_.failures.clear();
        ui_.answer = row.path;
        EXPECT_EQ(SaveDataSet(nullptr, kCsvStdMem, -1), 0);
        ASSERT_EQ(ui_.failures.size(), 1u);
        EXPECT_EQ(ui_.failures[0].first, row.path);
        if (row.error != 0) {
            EXPECT_EQ(ui_.failures[0].second, QString::fromLocal8Bit(std::strerror(row.error)));
        } else {
            EXPECT_FALSE(ui_.failures[0].second.isEmpty());
        }
        if (row.remembered) {
            EXPECT_EQ(Profile().value(kFileSaveDirKey).toString(), CsvFolderPattern(row.path));
        } else {
            EXPECT_FALSE(Profile().contains(kFileSaveDirKey));
        }
        if (existing && S_ISREG(st.st_mode)) {
            EXPECT_EQ(ReadWholeFile(row.path.toStdString()), before);
        }
    }
}

// The enum form works through the side it is given and leaves the installed
// one alone; each way a save can end has its own result.
TEST_F(DataSetFilesTest, SaveWithAGivenSideTellsEveryEndApart) {
    const int block = AddBlock(0, 100, 100, 1, kNewYearEve, kNewYearEve);
    // The result may be empty, which the loop takes to mean that there is no device to test with.
    const QString device = QString::fromStdString(MakeNullDevice(dir_.toStdString()));
    // Two rows show this same reason, and the result tells them apart: a missing folder is
    // NotOpened, while a target that opens but gets no temporary file beside it is Failed.
    const std::string missing = std::strerror(ENOENT);
    const struct {
        const char* name;
        QString answer;
        int kind;
        int block;
        SaveResult result;
        bool asked;          // the dialog was shown
        std::string reason;  // of the write failure shown; empty: none shown
        bool remembered;
    } rows[] = {
        // clang-format off
        {"written",          dir_ + "/ave.csv",       kCsvAveMem,    -1,        SaveResult::Saved,     true,  "",                   true},
        {"block written",    dir_ + "/block.csv",     kCsvRealBlock, block,     SaveResult::Saved,     true,  "",                   true},
        {"dialog closed",    "",                      kCsvAveMem,    -1,        SaveResult::Cancelled, true,  "",                   false},
        {"no such block",    dir_ + "/none.csv",      kCsvRealBlock, block + 1, SaveResult::Cancelled, false, "",                   false},
        {"folder missing",   dir_ + "/missing/x.csv", kCsvStdMem,    -1,        SaveResult::NotOpened, true,  missing,              false},
        {"a device",         device,                  kCsvStdMem,    -1,        SaveResult::NotOpened, true,  "Not a regular file", false},
        {"no temporary file", "/proc/self/comm",      kCsvStdMem,    -1,        SaveResult::Failed,    true,  missing,              true},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty answer would read as a closed dialog and give Cancelled, not the NotOpened this
        // row expects, so the row is left out.
        if (std::string(row.name) == "a device" && device.isEmpty()) continue;
        Profile().clear();
        // Each row gets its own scripted side, while ui_ stays the installed one. Calls that went
        // to the wrong side would show up in the ui_ checks at the end of the loop.
        ScriptedUi files;
        files.answer = row.answer;
        // The old text shows that the save sets this value on every path: with no such block the
        // dialog is not shown, and the name must still come back empty.
        QString chosen = "stale";
        EXPECT_EQ(SaveDataSetWith(files, nullptr, row.kind, row.block, &chosen), row.result);
        EXPECT_EQ(files.requests.size(), row.asked ? 1u : 0u);
        EXPECT_EQ(chosen, row.asked ? row.answer : QString());
        EXPECT_EQ(files.failures.size(), row.reason.empty() ? 0u : 1u);
        // EXPECT does not stop the test, so the second condition keeps a missing message from
        // indexing an empty vector.
        if (!row.reason.empty() && !files.failures.empty()) {
            EXPECT_EQ(files.failures[0].first, row.answer);
            EXPECT_EQ(files.failures[0].second, QString::fromStdString(row.reason));
        }
        EXPECT_EQ(Profile().contains(kFileSaveDirKey), row.remembered);
        EXPECT_TRUE(ui_.requests.empty());
        EXPECT_TRUE(ui_.failures.empty());
        EXPECT_EQ(InstalledCsvFileUi(), &ui_);
    }
    // These are the files of the two Saved rows; a result of Saved alone would not prove that
    // anything was written.
    EXPECT_FALSE(ReadWholeFile(Path("ave.csv")).empty());
    EXPECT_FALSE(ReadWholeFile(Path("block.csv")).empty());
}

// The four restores run in a fixed order: dialog closed, file missing, content refused, content
// good. The profile is not cleared between them, so each step builds on what the one before left
// there.
TEST_F(DataSetFilesTest, RestoreRemembersTheFolderOfEveryOpenedFile) {
    ui_.answer = "";
    EXPECT_EQ(RestoreDataSet(nullptr, kCsvAveMem), 0);
    ASSERT_EQ(ui_.requests.size(), 1u);
    EXPECT_FALSE(ui_.requests[0].save);
    EXPECT_EQ(ui_.requests[0].initialName, "*.csv");

    ui_.answer = dir_ + "/none.csv";
    EXPECT_EQ(RestoreDataSet(nullptr, kCsvAveMem), 0);
    // The file could not be opened, so its folder is not remembered, although the operator did
    // choose it.
    EXPECT_FALSE(Profile().contains(kFileOpenDirKey));

    WriteWholeFile(Path("bad.csv"), "not a data file\r\n");
    ui_.answer = dir_ + "/bad.csv";
    EXPECT_EQ(RestoreDataSet(nullptr, kCsvAveMem), 0);
    // Opening is what counts: the content was refused and the result is 0, yet the folder is kept.
    EXPECT_EQ(Profile().value(kFileOpenDirKey).toString(), dir_ + "/*.csv");

    WriteWholeFile(Path("ave.csv"),
                   "\"Memory Block No.\",\"Start\",\"Stop\",\"Last\",\"Max.\",\"Min.\",\"Ave.\","
                   "\"Unit\"\r\n1,12/31/2006 23:59:58,01/01/2007 00:00:00,1,2,3,4,\"RPM\"\r\n");
    ui_.answer = dir_ + "/ave.csv";
    EXPECT_EQ(RestoreDataSet(nullptr, kCsvAveMem), 1);
    EXPECT_EQ(AveRecordCount(), 1);
    // This request was made before ave.csv was read, so the folder in it is the one left by the
    // refused bad.csv.
    EXPECT_EQ(ui_.requests.back().initialName, dir_ + "/*.csv");
    EXPECT_FALSE(Profile().contains(kFileSaveDirKey));
}

// A restore that does not restore says which file and why: the open's
// error, or the line and what was wrong with it. The stores stay as they
// were, and a FIFO is not opened (its open would wait for a writer).
TEST_F(DataSetFilesTest, RestoreThatFailsSaysWhichFileAndWhy) {
    const std::string aveHeader = std::string(kAveMemHeader) + "\r\n";
    const std::string aveLine = "1,12/31/2006 23:59:58,01/01/2007 00:00:00,1,2,3,4,\"RPM\"\r\n";
    const std::string realHead = std::string(kRealBlockHeader) + "\r\n" +
                                 "12/31/2006 23:59:58,01/01/2007 00:00:00,\"RPM\",0\r\n";
    QDir().mkpath(dir_ + "/folder.csv");
    const std::string fifo = Path("fifo.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string kept = aveHeader + aveLine;
    const struct {
        const char* name;
        int kind;
        const char* file;  // in the folder
        bool write;        // the content is written first
        std::string content;
        std::string reason;
        bool remembered;
    } rows[] = {
        // clang-format off
        {"no such file",    kCsvAveMem,    "none.csv",   false, "",             std::strerror(ENOENT), false},
        {"a folder",        kCsvAveMem,    "folder.csv", false, "",             std::strerror(EISDIR), false},
        {"a FIFO",          kCsvAveMem,    "fifo.csv",   false, "",             "Not a regular file",  false},
        {"empty",           kCsvAveMem,    "empty.csv",  true,  "",             "line 1: the file is empty, not an Average memory file", true},
        {"other header",    kCsvAveMem,    "other.csv",  true,  "\"No.\"\r\n",  "line 1: the header is not that of an Average memory file", true},
        {"empty last line", kCsvAveMem,    "last.csv",   true,  kept + "\r\n",  "line 3: the unit is none of the known unit codes", true},
        {"interval 0",      kCsvRealBlock, "real.csv",   true,  realHead,       "line 2: the measurement interval is not above 0", true},
        {"record first",    kCsvStdMem,    "std.csv",    true,  std::string(kStdMemHeader) + "\r\n,,,,1,5.0,00:00:01\r\n",
                                                                                "line 2: a record comes before the first block", true},
        // clang-format on
    };
    ui_.answer = dir_ + "/kept.csv";
    WriteWholeFile(Path("kept.csv"), kept);
    // A good restore comes first so that the store holds one record. Without it the loop could not
    // tell a store left alone from one that a refused file had emptied.
    ASSERT_EQ(RestoreDataSet(nullptr, kCsvAveMem), 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = Path(row.file);
        // The rows without content name a missing file, a folder and the FIFO. Writing to these
        // would create the first, and opening the FIFO to write could wait for a reader.
        if (row.write) WriteWholeFile(path, row.content);
        Profile().clear();
        ui_.refusals.clear();
        ui_.answer = QString::fromStdString(path);
        // A restore that waits on the FIFO is let go after a while, and fails.
        std::optional<::korvin::test::FifoWatch> watch;
        // The watch exists for the FIFO row alone and is scoped to one pass of the loop, so it is
        // gone before the next row begins.
        if (path == fifo) watch.emplace(fifo);
        EXPECT_EQ(RestoreDataSet(nullptr, row.kind), 0);
        if (watch) {
            EXPECT_FALSE(watch->Waited()) << "the restore waited on the FIFO";
        }
        ASSERT_EQ(ui_.refusals.size(), 1u);
        EXPECT_EQ(ui_.refusals[0].first, ui_.answer);
        EXPECT_EQ(ui_.refusals[0].second, QString::fromStdString(row.reason));
        EXPECT_EQ(Profile().contains(kFileOpenDirKey), row.remembered);
        // The one record is from kept.csv; the other stores were empty from the start and must
        // still be.
        EXPECT_EQ(AveRecordCount(), 1);
        EXPECT_EQ(StdRecordCount(-2), 0);
        EXPECT_EQ(BlockCount(), 0);
        EXPECT_TRUE(ui_.failures.empty());
    }
}

// The built-in side, driven by a timer that inspects and closes the modal
// window it opened.
template <typename Inspect>
void WhenModalOpens(Inspect inspect) {
    // The timer must be set before the call that opens the window, because that call does not
    // return until the window closes. The window's own event loop then fires the timer. Inspectors
    // that capture locals by reference rely on this: the locals have to outlive the modal call.
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        // The pointer is null when no modal window is up. The inspectors put it through
        // qobject_cast, which passes null on, and test the result.
        inspect(modal);
        // Message boxes are dialogs too, so this closes both kinds. Without it the modal call
        // would wait for ever.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
    });
}

TEST(QtCsvFileUiTest, DialogOpensInTheRememberedFolderWithTheFilters) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/korvin-dlg-XXXXXX";
    const QString dir = QString::fromLocal8Bit(mkdtemp(pattern));
    QtCsvFileUi ui;
    for (bool save : {true, false}) {
        CsvFileRequest request{save, dir + "/*.csv", "csv", CsvFileFilters()};
        // A dialog that never opened would also give an empty name, so the flag is needed to prove
        // that the inspector ran and found a file dialog.
        bool seen = false;
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // A failing ASSERT returns from this lambda only. WhenModalOpens still closes the
            // window, and the flag stays false.
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_EQ(dialog->acceptMode(),
                      save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            EXPECT_EQ(dialog->fileMode(), save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            EXPECT_EQ(dialog->defaultSuffix(), "csv");
            EXPECT_EQ(dialog->nameFilters(), CsvFileFilters());
            // Both sides are resolved first, since the temporary folder may be reached through a
            // symbolic link.
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir).canonicalPath());
        });
        EXPECT_TRUE(ui.ChooseFile(nullptr, request).isEmpty());  // closed: cancelled
        EXPECT_TRUE(seen);
    }
    QDir(dir).removeRecursively();
}

TEST(QtCsvFileUiTest, FirstDialogOpensInTheDocumentsFolderNotTheWorkingDirectory) {
    // Nothing remembered: the request is the bare pattern.  A home of the
    // test's own, and the working directory elsewhere, as when the program
    // is started from a shell.
    char pattern[] = "/tmp/korvin-home-XXXXXX";
    const QString root = QString::fromLocal8Bit(mkdtemp(pattern));
    const QString home = root + "/home";
    const QString elsewhere = root + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(elsewhere));
    // A null result means the variable was not set, which the end of the test needs to know to
    // restore it properly.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    const QString before = QDir::currentPath();
    // With the working directory here, a dialog that fell back to it would show root/elsewhere and
    // not match either expected folder.
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    const QString documents = home + "/Documents";
    QtCsvFileUi ui;
    // The pass without the folder has to come first, as the folder made in the second pass stays
    // until the end.
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "with a documents folder" : "without one");
        if (made) QDir().mkpath(documents);
        const QString expected = made ? documents : home;
        for (bool save : {true, false}) {
            // Declared afresh for each dialog: if no file dialog appears it stays empty and cannot
            // pass on the path of the one before.
            QString opened;
            WhenModalOpens([&](QWidget* modal) {
                if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                    opened = QDir(dialog->directory()).canonicalPath();
            });
            EXPECT_TRUE(ui.ChooseFile(nullptr, {save, "*.csv", "csv", CsvFileFilters()}).isEmpty());
            EXPECT_EQ(opened, QDir(expected).canonicalPath());
        }
    }
    // The working directory lies inside root, so the process moves out before the tree is removed.
    QDir::setCurrent(before);
    qputenv("HOME", oldHome);
    // Unset and empty are different states: setting an empty value here would leave a variable
    // that was not there before.
    if (oldConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    QDir(root).removeRecursively();
}

TEST(QtCsvFileUiTest, FailureBoxesNameTheFileAndTheReason) {
    // The texts are unlike each other, write failure first and restore failure second, so a
    // swapped pair shows in the comparison below.
    QtCsvFileUi ui("Datei %s: %s", "Lesen %s: %s");
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "write" : "restore");
        QString text, title;
        WhenModalOpens([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // Text and title are copied out while the box is up and compared once the modal call
            // has returned.
            text = box->text();
            title = box->windowTitle();
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
        });
        if (write) {
            ui.ShowWriteFailure(nullptr, "/x/y.csv", "Disk full");
        } else {
            ui.ShowRestoreFailure(nullptr, "/x/y.csv", "line 2: bad");
        }
        EXPECT_EQ(text, write ? "Datei /x/y.csv: Disk full" : "Lesen /x/y.csv: line 2: bad");
        EXPECT_EQ(title, "KORVIN");
    }
}

// The part after the last slash is replaced by the pattern. A name without a slash gives the bare
// pattern, the same value a first dialog gets.
TEST(CsvFolderPatternTest, CutsTheFileName) {
    EXPECT_EQ(CsvFolderPattern("/data/run/a.csv"), "/data/run/*.csv");
    EXPECT_EQ(CsvFolderPattern("/a.csv"), "/*.csv");
    EXPECT_EQ(CsvFolderPattern("a.csv"), "*.csv");
}

TEST(FillMessageTextTest, FillsEachPlaceholderInOrder) {
    EXPECT_EQ(FillMessageText(kFailWriteDefault, {"/x/y.csv", "No space left on device"}),
              "The file /x/y.csv could not be written.\nNo space left on device");
    // With one value for three placeholders the other two are filled with nothing, which leaves
    // the two spaces around the missing word.
    EXPECT_EQ(FillMessageText("%s and %s and %s", {"a"}), "a and  and ");
    // A percent sign that is not followed by s is ordinary text and stays.
    EXPECT_EQ(FillMessageText("100% sure", {}), "100% sure");
}

}  // namespace

int main(int argc, char** argv) {
    // Widgets need a QApplication, so it is made before any test runs and lives until the last one
    // has ended.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
