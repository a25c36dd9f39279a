// The File Save and Restore commands with a scripted dialog: remembered
// folders, return values and the write-failure message.
#include "app/files/qt/data_set_files.h"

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
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "app/files/csv_data.h"
#include "tests/files/csv_test_util.h"
#include "tests/files/data_set_fixture.h"

namespace {

TEST_F(DataSetFilesTest, SaveAsksWithTheRememberedFolder) {
    ui_.answer = "";
    EXPECT_EQ(SaveDataSet(nullptr, kCsvAveMem, -1), 0);  // cancelled
    ASSERT_EQ(ui_.requests.size(), 1u);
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
    EXPECT_EQ(SaveDataSet(nullptr, kCsvRealBlock, block), 1);
    EXPECT_EQ(ui_.requests.back().initialName, dir_ + "/*.csv");
    EXPECT_FALSE(Profile().contains(kFileOpenDirKey));
}

TEST_F(DataSetFilesTest, SaveOfNothingAsksNothing) {
    EXPECT_EQ(SaveDataSet(nullptr, kCsvRealBlock, 0), 0);  // no such block
    EXPECT_EQ(SaveDataSet(nullptr, 2, -1), 0);
    EXPECT_TRUE(ui_.requests.empty());
}

TEST_F(DataSetFilesTest, FailedWriteKeepsTheFileAndTellsTheOperator) {
    const std::string path = Path("kept.csv");
    WriteWholeFile(path, "previous");
    StdMemImage image{};
    for (int b = 0; b < kStdBlocks; ++b) {
        image[b].summary = {kNewYearEve, kNewYearEve, 0, 1.0f, 1.0f, 1.0f, 1.0f};
        for (int r = 0; r < kStdRecordsPerBlock; ++r) image[b].records[r] = {kNewYearEve, 1.0f};
    }
    ReplaceStdImage(image);
    ui_.answer = QString::fromStdString(path);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 500;
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = SaveDataSet(nullptr, kCsvStdMem, -1);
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

// Targets that cannot be opened for writing return 0 without a message and
// without remembering the folder; a target that could be opened but has no
// room for the temporary file beside it is a failed write, shown with the
// reason. The tests run as root, whom permissions do not stop, so the
// folders that take no new files are system ones: /proc/self holds existing,
// writable regular files (comm), as a read-only folder would, and sysfs has
// regular files that refuse writing even to root.
TEST_F(DataSetFilesTest, FileThatCannotBeOpenedIsNoWriteFailure) {
    QDir().mkpath(dir_ + "/folder.csv");
    const struct {
        QString path;
        bool shown;  // shown as a failed write, with this reason
        int error;
    } rows[] = {
        {dir_ + "/missing/x.csv", false, 0},
        {dir_ + "/folder.csv", false, 0},  // a folder: not openable as a file
        {"/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", false, 0},
        {"/proc/self/comm", true, ENOENT},  // the temporary file cannot be made
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        struct stat st {};
        const bool existing = stat(row.path.toLocal8Bit().constData(), &st) == 0;
        if (row.path.startsWith("/sys/") && !existing) continue;
        const std::string before = existing ? ReadWholeFile(row.path.toStdString()) : "";
        Profile().clear();
        ui_.failures.clear();
        ui_.answer = row.path;
        EXPECT_EQ(SaveDataSet(nullptr, kCsvStdMem, -1), 0);
        if (row.shown) {
            ASSERT_EQ(ui_.failures.size(), 1u);
            EXPECT_EQ(ui_.failures[0].first, row.path);
            EXPECT_EQ(ui_.failures[0].second, QString::fromLocal8Bit(std::strerror(row.error)));
            EXPECT_EQ(Profile().value(kFileSaveDirKey).toString(), CsvFolderPattern(row.path));
        } else {
            EXPECT_TRUE(ui_.failures.empty());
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
    struct stat device {};
    const bool haveFull = stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode);
    const struct {
        const char* name;
        QString answer;
        int kind;
        int block;
        SaveResult result;
        bool asked;  // the dialog was shown
        bool shown;  // a write failure was shown
        bool remembered;
    } rows[] = {
        // clang-format off
        {"written",          dir_ + "/ave.csv",       kCsvAveMem,    -1,        SaveResult::Saved,     true,  false, true},
        {"block written",    dir_ + "/block.csv",     kCsvRealBlock, block,     SaveResult::Saved,     true,  false, true},
        {"dialog closed",    "",                      kCsvAveMem,    -1,        SaveResult::Cancelled, true,  false, false},
        {"no such block",    dir_ + "/none.csv",      kCsvRealBlock, block + 1, SaveResult::Cancelled, false, false, false},
        {"folder missing",   dir_ + "/missing/x.csv", kCsvStdMem,    -1,        SaveResult::NotOpened, true,  false, false},
        {"device runs full", "/dev/full",             kCsvStdMem,    -1,        SaveResult::Failed,    true,  true,  true},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.answer == "/dev/full" && !haveFull) continue;
        Profile().clear();
        ScriptedUi files;
        files.answer = row.answer;
        QString chosen = "stale";
        EXPECT_EQ(SaveDataSetWith(files, nullptr, row.kind, row.block, &chosen), row.result);
        EXPECT_EQ(files.requests.size(), row.asked ? 1u : 0u);
        EXPECT_EQ(chosen, row.asked ? row.answer : QString());
        EXPECT_EQ(files.failures.size(), row.shown ? 1u : 0u);
        if (row.shown) {
            EXPECT_EQ(files.failures[0].first, row.answer);
            EXPECT_EQ(files.failures[0].second, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        }
        EXPECT_EQ(Profile().contains(kFileSaveDirKey), row.remembered);
        EXPECT_TRUE(ui_.requests.empty());
        EXPECT_TRUE(ui_.failures.empty());
        EXPECT_EQ(InstalledCsvFileUi(), &ui_);
    }
    EXPECT_FALSE(ReadWholeFile(Path("ave.csv")).empty());
    EXPECT_FALSE(ReadWholeFile(Path("block.csv")).empty());
}

TEST_F(DataSetFilesTest, RestoreRemembersTheFolderOfEveryOpenedFile) {
    ui_.answer = "";
    EXPECT_EQ(RestoreDataSet(nullptr, kCsvAveMem), 0);
    ASSERT_EQ(ui_.requests.size(), 1u);
    EXPECT_FALSE(ui_.requests[0].save);
    EXPECT_EQ(ui_.requests[0].initialName, "*.csv");

    ui_.answer = dir_ + "/none.csv";
    EXPECT_EQ(RestoreDataSet(nullptr, kCsvAveMem), 0);
    EXPECT_FALSE(Profile().contains(kFileOpenDirKey));

    WriteWholeFile(Path("bad.csv"), "not a data file\r\n");
    ui_.answer = dir_ + "/bad.csv";
    EXPECT_EQ(RestoreDataSet(nullptr, kCsvAveMem), 0);
    EXPECT_EQ(Profile().value(kFileOpenDirKey).toString(), dir_ + "/*.csv");

    WriteWholeFile(Path("ave.csv"),
                   "\"Memory Block No.\",\"Start\",\"Stop\",\"Last\",\"Max.\",\"Min.\",\"Ave.\","
                   "\"Unit\"\r\n1,12/31/2006 23:59:58,01/01/2007 00:00:00,1,2,3,4,\"RPM\"\r\n");
    ui_.answer = dir_ + "/ave.csv";
    EXPECT_EQ(RestoreDataSet(nullptr, kCsvAveMem), 1);
    EXPECT_EQ(AveRecordCount(), 1);
    EXPECT_EQ(ui_.requests.back().initialName, dir_ + "/*.csv");
    EXPECT_FALSE(Profile().contains(kFileSaveDirKey));
}

// The built-in side, driven by a timer that inspects and closes the modal
// window it opened.
template <typename Inspect>
void WhenModalOpens(Inspect inspect) {
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        inspect(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
    });
}

TEST(QtCsvFileUiTest, DialogOpensInTheRememberedFolderWithTheFilters) {
    char pattern[] = "/tmp/korvin-dlg-XXXXXX";
    const QString dir = QString::fromLocal8Bit(mkdtemp(pattern));
    QtCsvFileUi ui;
    for (bool save : {true, false}) {
        CsvFileRequest request{save, dir + "/*.csv", "csv", CsvFileFilters()};
        bool seen = false;
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_EQ(dialog->acceptMode(),
                      save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            EXPECT_EQ(dialog->fileMode(), save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            EXPECT_EQ(dialog->defaultSuffix(), "csv");
            EXPECT_EQ(dialog->nameFilters(), CsvFileFilters());
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir).canonicalPath());
        });
        EXPECT_TRUE(ui.ChooseFile(nullptr, request).isEmpty());  // closed: cancelled
        EXPECT_TRUE(seen);
    }
    QDir(dir).removeRecursively();
}

TEST(QtCsvFileUiTest, WriteFailureBoxNamesTheFileAndTheReason) {
    QtCsvFileUi ui("Datei %s: %s");
    QString text, title;
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
    });
    ui.ShowWriteFailure(nullptr, "/x/y.csv", "Disk full");
    EXPECT_EQ(text, "Datei /x/y.csv: Disk full");
    EXPECT_EQ(title, "KORVIN");
}

TEST(CsvFolderPatternTest, CutsTheFileName) {
    EXPECT_EQ(CsvFolderPattern("/data/run/a.csv"), "/data/run/*.csv");
    EXPECT_EQ(CsvFolderPattern("/a.csv"), "/*.csv");
    EXPECT_EQ(CsvFolderPattern("a.csv"), "*.csv");
}

TEST(FillMessageTextTest, FillsEachPlaceholderInOrder) {
    EXPECT_EQ(FillMessageText(kFailWriteDefault, {"/x/y.csv", "No space left on device"}),
              "The file /x/y.csv could not be written.\nNo space left on device");
    EXPECT_EQ(FillMessageText("%s and %s and %s", {"a"}), "a and  and ");
    EXPECT_EQ(FillMessageText("100% sure", {}), "100% sure");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
