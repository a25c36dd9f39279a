// The message at start-up that names the files recovered from journals left
// by runs that did not end normally: its words follow how many there are.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/files/csv_writer.h"
#include "app/files/journal_file.h"
#include "app/files/journal_keeper.h"
#include "app/shell/data_folders.h"
#include "app/ui/recording_journal.h"
#include "tests/ui/recording_ui_port.h"

namespace korvin::ui {
namespace {

// Leaves a journal of a few readings in the user's journal folder, as a
// killed run does.
void LeaveJournal(const std::string& name) {
    ASSERT_TRUE(MakeJournalFolder(JournalFolder()));
    std::string text;
    AppendRealBlockHead(text, 1700000000, 1700000000, 0, 100);
    const std::vector<float> raws = {12.5f, 13.0f, 13.5f};
    AppendRealRecordLines(text, raws.data(), raws.size(), 1, 0);
    std::ofstream(JournalFolder() + "/" + name + kJournalSuffix, std::ios::binary) << text;
}

struct RecoveryCase {
    const char* what;
    std::vector<std::string> journals;
    const char* words;    // what the message says of the runs
    const char* openIt;   // and of opening the files
    const char* notSaid;  // the other number's words
};

TEST(RecoveryMessage, SaysRunOrRunsAsTheFilesListed) {
    // clang-format off
    const RecoveryCase kCases[] = {
        {"one file",  {"one"},        "data of a run that did not end normally was recovered to:", "Open it with",   "Open them"},
        {"two files", {"two", "three"}, "data of runs that did not end normally were recovered to:", "Open them with", "Open it"},
    };
    // clang-format on
    for (const RecoveryCase& c : kCases) {
        SCOPED_TRACE(c.what);
        RecordingUiPort port;
        ScopedUiPort scoped{port};
        for (const std::string& name : c.journals) LeaveJournal(name);
        const QStringList files = RecoverLeftOverJournals();
        EXPECT_EQ(files.size(), static_cast<qsizetype>(c.journals.size()));
        if (port.boxes.size() != 1u) {
            ADD_FAILURE() << "messages shown: " << port.boxes.size();
            continue;
        }
        const QString text = port.boxes[0].text;
        EXPECT_TRUE(text.contains(QLatin1String(c.words))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.openIt))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String(c.notSaid))) << text.toStdString();
        for (const QString& file : files) EXPECT_TRUE(text.contains(file)) << file.toStdString();
    }
}

}  // namespace
}  // namespace korvin::ui
