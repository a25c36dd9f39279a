// The save offer at the end of the program, with a scripted operator and a
// fake save command.
#include "app/ui/confirm_save.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "app/data/acq_settings.h"
#include "app/data/mem_images.h"
#include "app/data/real_store.h"
#include "app/files/qt/data_set_files.h"
#include "app/shell/catalogue.h"
#include "app/ui/app_file_ui.h"
#include "app/ui/notice.h"
#include "tests/ui/recording_ui_port.h"

namespace korvin::ui {
namespace {

// Runs ConfirmSaveAll and the CSV saver against the program's data stores with nobody at the
// screen. Answers are queued in the recording port, which keeps the boxes shown, while this fake
// logs what it is told to save; a test then compares questions, save calls and saved flags. Later
// tests use the real CSV saver and script only its file dialog. Stores, flags and the installed
// file side are program-wide, so the fixture fills the stores before each test, and tests that
// install a file side remove it at their end.
struct FakeSaver : DataSetSaver {
    // Taken from the front, one for each call; once empty, Save reports Saved, so a test lists
    // outcomes only up to the last one that matters.
    std::deque<SaveOutcome> outcomes;
    std::vector<std::pair<int, int>> calls;  // kind, block
    SaveOutcome Save(QWidget*, int kind, int block) override {
        calls.emplace_back(kind, block);
        if (outcomes.empty()) return SaveOutcome::Saved;
        const SaveOutcome o = outcomes.front();
        outcomes.pop_front();
        return o;
    }
};

struct ConfirmSaveFixture : ::testing::Test {
    RecordingUiPort port;
    // Declared after port, so it is destroyed first and never outlives the port it refers to.
    ScopedUiPort scoped{port};
    FakeSaver saver;

    void SetUp() override {
        InitDataStores(300);
        // One unsaved Standard record, one Average record, two live blocks.
        StdMemImage std{};
        std[0].summary.startTime = 1000;
        std[0].records[0].time = 1000;
        ReplaceStdImage(std);
        AveMemImage ave{};
        ave[0].startTime = 2000;
        ReplaceAveImage(ave);
        // Sets both images back to unsaved, whatever an earlier test left in these shared flags.
        stdSaved.store(0);
        aveSaved.store(0);
        AddBlock(0, 100, 1000, 0, 0, 0);
        AddBlock(1, 100, 1000, 0, 0, 0);
    }
    void TearDown() override { FreeAllBlocks(); }

    std::vector<QString> Questions() const {
        std::vector<QString> q;
        for (const auto& b : port.boxes) q.push_back(b.text);
        return q;
    }
};

const QString kStdQ = QStringLiteral("Standard memory data is not saved. Save now ?");
const QString kAveQ = QStringLiteral("Average memory data is not saved. Save now ?");
// n counts from 1: the block with index 0 is asked about as No. 1.
QString RealQ(int n) {
    return QStringLiteral("USB Mode data Block No. %1 is not saved. Save now ?").arg(n);
}

TEST_F(ConfirmSaveFixture, NothingUnsavedAsksNothing) {
    stdSaved.store(1);
    aveSaved.store(1);
    SetSaved(0, 1);
    SetSaved(1, 1);
    EXPECT_EQ(ConfirmSaveAll(nullptr, saver), 1);
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_TRUE(saver.calls.empty());
}

// The saved flags are still 0 here, so it is the lack of data alone that keeps the questions away.
TEST_F(ConfirmSaveFixture, EmptyImagesAreNotOffered) {
    ClearStdImage();
    ClearAveImage();
    FreeAllBlocks();
    EXPECT_EQ(ConfirmSaveAll(nullptr, saver), 1);
    EXPECT_TRUE(port.boxes.empty());
}

// Fixes the order: Standard, Average, then the blocks by index. The memory kinds 3 and 4 have no
// block and pass -1. The fake saver touches no flag, so the flags found set at the end were set by
// ConfirmSaveAll.
TEST_F(ConfirmSaveFixture, YesToAllSavesEachAndMarksItSaved) {
    port.answers = {kIdYes, kIdYes, kIdYes, kIdYes};
    EXPECT_EQ(ConfirmSaveAll(nullptr, saver), 1);
    EXPECT_EQ(Questions(), (std::vector<QString>{kStdQ, kAveQ, RealQ(1), RealQ(2)}));
    for (const auto& b : port.boxes) EXPECT_EQ(b.kind, BoxKind::Question);
    EXPECT_EQ(saver.calls, (std::vector<std::pair<int, int>>{{3, -1}, {4, -1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(stdSaved.load(), 1);
    EXPECT_EQ(aveSaved.load(), 1);
    EXPECT_EQ(IsSaved(0), 1);
    EXPECT_EQ(IsSaved(1), 1);
}

// A block deleted while its question was open (here by the save itself):
// the blocks after it move down a place, and each is still asked about,
// and marked saved, by itself, not by the place it had.
struct DeletingSaver : FakeSaver {
    SaveOutcome Save(QWidget* owner, int kind, int block) override {
        const SaveOutcome o = FakeSaver::Save(owner, kind, block);
        if (kind == 1 && calls.size() == 1) DeleteBlock(block);
        return o;
    }
};

TEST_F(ConfirmSaveFixture, BlocksMovedDownWhileAskingAreEachAskedAbout) {
    AddBlock(2, 100, 1000, 0, 0, 0);
    const std::uint64_t second = BlockId(1);
    const std::uint64_t third = BlockId(2);
    DeletingSaver deleting;
    port.answers = {kIdNo, kIdNo, kIdYes, kIdYes, kIdNo};
    EXPECT_EQ(ConfirmSaveAll(nullptr, deleting), 1);
    // Block 1 saved and then deleted: the second block is block 1 now and
    // is the one asked next and saved, the third is still asked about.
    EXPECT_EQ(Questions(), (std::vector<QString>{kStdQ, kAveQ, RealQ(1), RealQ(1), RealQ(2)}));
    EXPECT_EQ(deleting.calls, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}}));
    EXPECT_EQ(BlockIndexOfId(second), 0);
    EXPECT_EQ(IsSaved(0), 1);
    EXPECT_EQ(BlockIndexOfId(third), 1);
    EXPECT_EQ(IsSaved(1), 0);
}

// A download left going by a closed memory window ends while the image is
// written: what is held then is not what the file got, and is asked about
// again.
struct DownloadingSaver : FakeSaver {
    int downloadsLeft = 1;
    SaveOutcome Save(QWidget* owner, int kind, int block) override {
        if (kind == 3 && downloadsLeft > 0) {
            --downloadsLeft;
            StdMemImage fresh{};
            fresh[0].summary.startTime = 3000;
            fresh[0].records[0].time = 3000;
            ReplaceStdImage(fresh);
            stdSaved.store(0);  // as the worker does after the replacement
        }
        return FakeSaver::Save(owner, kind, block);
    }
};

TEST_F(ConfirmSaveFixture, ImageReplacedWhileItIsSavedIsAskedAboutAgain) {
    DownloadingSaver downloading;
    // Yes, overtaken; Yes again, saved; then No to the rest.
    port.answers = {kIdYes, kIdYes, kIdNo, kIdNo, kIdNo};
    EXPECT_EQ(ConfirmSaveAll(nullptr, downloading), 1);
    EXPECT_EQ(Questions(), (std::vector<QString>{kStdQ, kStdQ, kAveQ, RealQ(1), RealQ(2)}));
    EXPECT_EQ(stdSaved.load(), 1);
    // Cancel at the second question keeps the program open, the image unsaved.
    port.Clear();
    stdSaved.store(0);
    downloading.downloadsLeft = 1;
    port.answers = {kIdYes, kIdCancel};
    EXPECT_EQ(ConfirmSaveAll(nullptr, downloading), 0);
    EXPECT_EQ(Questions(), (std::vector<QString>{kStdQ, kStdQ}));
    EXPECT_EQ(stdSaved.load(), 0);
}

TEST_F(ConfirmSaveFixture, NoToAllEndsWithoutSaving) {
    port.answers = {kIdNo, kIdNo, kIdNo, kIdNo};
    EXPECT_EQ(ConfirmSaveAll(nullptr, saver), 1);
    EXPECT_EQ(port.boxes.size(), 4u);
    EXPECT_TRUE(saver.calls.empty());
    EXPECT_EQ(stdSaved.load(), 0);
}

// With at = 2 the answers are Yes, Yes, Cancel: three boxes, two saves, both memory flags set,
// block 0 still unsaved, and the result 0 that keeps the program open.
TEST_F(ConfirmSaveFixture, CancelAtEachQuestionStopsThereKeepingEarlierSaves) {
    for (int at = 0; at < 4; ++at) {
        // gtest calls SetUp once per test, but each round needs unsaved data again, so it is
        // called by hand and the blocks are freed at the end of the round.
        SetUp();
        port.Clear();
        saver.calls.clear();
        port.answers.clear();
        for (int i = 0; i < at; ++i) port.answers.push_back(kIdYes);
        port.answers.push_back(kIdCancel);
        EXPECT_EQ(ConfirmSaveAll(nullptr, saver), 0) << at;
        EXPECT_EQ(port.boxes.size(), static_cast<std::size_t>(at + 1));
        EXPECT_EQ(saver.calls.size(), static_cast<std::size_t>(at));
        EXPECT_EQ(stdSaved.load(), at > 0 ? 1 : 0);
        EXPECT_EQ(aveSaved.load(), at > 1 ? 1 : 0);
        EXPECT_EQ(IsSaved(0), at > 2 ? 1 : 0);
        FreeAllBlocks();
    }
}

// The flag stays 0 and the remaining three questions are still asked, unlike a Cancel in the box
// itself, which ends the round at once.
TEST_F(ConfirmSaveFixture, CancelledFileDialogCountsAsNo) {
    port.answers = {kIdYes, kIdNo, kIdNo, kIdNo};
    saver.outcomes = {SaveOutcome::Cancelled};
    EXPECT_EQ(ConfirmSaveAll(nullptr, saver), 1);
    EXPECT_EQ(stdSaved.load(), 0);
    EXPECT_EQ(port.boxes.size(), 4u);
}

TEST_F(ConfirmSaveFixture, FailedSaveKeepsTheProgramOpen) {
    port.answers = {kIdNo, kIdYes};
    saver.outcomes = {SaveOutcome::Failed};
    EXPECT_EQ(ConfirmSaveAll(nullptr, saver), 0);
    EXPECT_EQ(port.boxes.size(), 2u);  // nothing asked after the failure
    EXPECT_EQ(aveSaved.load(), 0);
}

// Each block is named as its tab shows it: with a restored block first the
// tabs read "R", "1", "2", and the live blocks keep the numbers on their tabs.
TEST_F(ConfirmSaveFixture, BlocksAreNamedAsTheirTabs) {
    FreeAllBlocks();
    AddBlock(0, 100, 1000, 0, 0, 0);
    AddBlock(1, 100, 1000, 0, 0, 0);
    AddBlock(0, 100, 100, 1, 1000, 2000);  // restored: inserted as block 0
    ASSERT_EQ(FirstBlockRestored(), 1);
    SetSaved(0, 0);
    stdSaved.store(1);
    aveSaved.store(1);
    port.answers = {kIdNo, kIdNo, kIdNo};
    EXPECT_EQ(ConfirmSaveAll(nullptr, saver), 1);
    const QString restoredQ =
        QStringLiteral("USB Mode data Restored Block is not saved. Save now ?");
    EXPECT_EQ(Questions(), (std::vector<QString>{restoredQ, RealQ(1), RealQ(2)}));
}

// The program's save command behind the offer, with a scripted file dialog.
struct ScriptedFileUi : CsvFileUi {
    QString path;
    int failures = 0;
    int asked = 0;
    CsvFileUi* installedWhenAsked = nullptr;  // the program-wide side during the dialog
    QString ChooseFile(QWidget*, const CsvFileRequest&) override {
        ++asked;
        installedWhenAsked = InstalledCsvFileUi();
        return path;
    }
    void ShowWriteFailure(QWidget*, const QString&, const QString&) override { ++failures; }
    void ShowRestoreFailure(QWidget*, const QString&, const QString&) override {}
};

TEST_F(ConfirmSaveFixture, CsvSaverTellsSavedCancelledAndFailedApart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScriptedFileUi files;
    CsvDataSetSaver csv(&files);

    files.path = dir.filePath(QStringLiteral("std.csv"));
    EXPECT_EQ(csv.Save(nullptr, kKindStdMemory, -1), SaveOutcome::Saved);
    EXPECT_TRUE(QFile::exists(files.path));

    // An empty path is how the dialog reports that the operator backed out.
    files.path.clear();
    EXPECT_EQ(csv.Save(nullptr, kKindStdMemory, -1), SaveOutcome::Cancelled);

    // The folder does not exist in the fresh temporary directory, so the file cannot be created.
    files.path = dir.filePath(QStringLiteral("missing/folder/std.csv"));
    EXPECT_EQ(csv.Save(nullptr, kKindStdMemory, -1), SaveOutcome::Failed);
    // The operator hears about it once, from the save command or from here.
    EXPECT_EQ(files.failures + static_cast<int>(port.boxes.size()), 1);
}

TEST_F(ConfirmSaveFixture, FailedCsvSaveAfterYesKeepsTheProgramOpen) {
    QTemporaryDir dir;
    ScriptedFileUi files;
    files.path = dir.filePath(QStringLiteral("missing/std.csv"));
    CsvDataSetSaver csv(&files);
    port.answers = {kIdYes};
    EXPECT_EQ(ConfirmSaveAll(nullptr, csv), 0);
    EXPECT_EQ(stdSaved.load(), 0);
}

// A saver given its own side asks that one while the program's stays installed; a saver built
// without one asks whatever is installed.
TEST_F(ConfirmSaveFixture, CsvSaverNeverSwapsTheProgramWideSide) {
    QTemporaryDir dir;
    ScriptedFileUi program;
    SetCsvFileUi(&program);

    ScriptedFileUi given;
    given.path = dir.filePath(QStringLiteral("std.csv"));
    CsvDataSetSaver withGiven(&given);
    EXPECT_EQ(withGiven.Save(nullptr, kKindStdMemory, -1), SaveOutcome::Saved);
    EXPECT_EQ(given.installedWhenAsked, &program);
    EXPECT_EQ(program.asked, 0);

    program.path = dir.filePath(QStringLiteral("ave.csv"));
    CsvDataSetSaver withProgram;
    EXPECT_EQ(withProgram.Save(nullptr, kKindAveMemory, -1), SaveOutcome::Saved);
    EXPECT_EQ(program.asked, 1);
    EXPECT_EQ(program.installedWhenAsked, &program);
    EXPECT_TRUE(QFile::exists(program.path));
    // The installed pointer refers to a local of this test and must not outlast it.
    SetCsvFileUi(nullptr);
}

// The program's own file side with the dialog answered by the test.
struct ScriptedAppFileUi : AppCsvFileUi {
    QString path;
    // Only the dialog is replaced; the failure message stays the program's own, which is what the
    // test below reads.
    QString ChooseFile(QWidget*, const CsvFileRequest&) override { return path; }
};

TEST_F(ConfirmSaveFixture, ProgramFileSideShowsTheSiteTextAndStaysInstalled) {
    QTemporaryDir dir;
    ScriptedAppFileUi files;
    files.path = dir.filePath(QStringLiteral("missing/std.csv"));
    SetCsvFileUi(&files);
    const QString before = AppText(TextId::MESSAGE_FAIL_WRITE);
    SetAppText(TextId::MESSAGE_FAIL_WRITE, QStringLiteral("Kein Schreiben: %s (%s)"));

    CsvDataSetSaver csv;
    EXPECT_EQ(csv.Save(nullptr, kKindStdMemory, -1), SaveOutcome::Failed);
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].title, QStringLiteral("KORVIN"));
    // The reason is the system's, as korvin-cli gives it.
    EXPECT_EQ(port.boxes[0].text, QStringLiteral("Kein Schreiben: ") + files.path + " (" +
                                      QString::fromLocal8Bit(std::strerror(ENOENT)) + ")");
    EXPECT_EQ(port.boxes[0].kind, BoxKind::Error);
    // The exit check watched the save through the program's side and put it back.
    EXPECT_EQ(InstalledCsvFileUi(), &files);

    SetAppText(TextId::MESSAGE_FAIL_WRITE, before);
    SetCsvFileUi(nullptr);
}

// A restore the program's side refuses is shown in the site's text too.
TEST_F(ConfirmSaveFixture, ProgramFileSideShowsTheRestoreFailureInTheSiteText) {
    QTemporaryDir dir;
    ScriptedAppFileUi files;
    files.path = dir.filePath(QStringLiteral("none.csv"));
    const QString before = AppText(TextId::MESSAGE_FAIL_READ);
    SetAppText(TextId::MESSAGE_FAIL_READ, QStringLiteral("Kein Lesen: %s (%s)"));
    EXPECT_EQ(RestoreDataSetWith(files, nullptr, kKindStdMemory), 0);
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].title, QStringLiteral("KORVIN"));
    EXPECT_EQ(port.boxes[0].text, QStringLiteral("Kein Lesen: ") + files.path + " (" +
                                      QString::fromLocal8Bit(std::strerror(ENOENT)) + ")");
    EXPECT_EQ(port.boxes[0].kind, BoxKind::Error);
    SetAppText(TextId::MESSAGE_FAIL_READ, before);
}

}  // namespace
}  // namespace korvin::ui
