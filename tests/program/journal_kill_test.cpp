// The recording journal in the whole program, as its own process on the
// simulator and the offscreen platform (journal_run_driver): a run at 50 ms
// killed with SIGKILL at a random moment is recovered at the next start,
// before the main window shows, with every record its journal held before
// the kill, figure for figure as the run printed them; a file-size limit
// during a run is told once and the run goes on; a normal exit and a save
// leave no journal behind (a save's goes while the program runs on).
//
// KORVIN_KILL_SEED=<n> repeats a run's kill moment (each run prints its seed).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/kill_moment.h"

namespace {

const char* g_driver = nullptr;

// How long the test waits for what must come: a watchdog for a program
// that hangs, not a measure of speed.
constexpr int kWatchdogMs = 60000;

class Program {
public:
    Program(const QString& home, const QStringList& args, rlim_t sizeLimit = 0) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("KORVIN_SIMULATOR"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        if (sizeLimit != 0) {
            process_.setChildProcessModifier([sizeLimit] {
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = sizeLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        process_.start(QString::fromLocal8Bit(g_driver), args);
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // Reads until the output holds text; false after the timeout.
    bool WaitFor(const QByteArray& text, int timeoutMs = kWatchdogMs) {
        QElapsedTimer timer;
        timer.start();
        while (!out_.contains(text)) {
            if (timer.elapsed() > timeoutMs || process_.state() == QProcess::NotRunning) {
                Read();
                return out_.contains(text);
            }
            process_.waitForReadyRead(50);
            Read();
        }
        return true;
    }
    void Kill() {
        process_.kill();  // SIGKILL
        process_.waitForFinished(10000);
        Read();
    }
    int Finish(int timeoutMs = kWatchdogMs) {
        process_.waitForFinished(timeoutMs);
        Read();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    // The printed record lines "n,figure", in order.
    std::vector<std::string> Records() const {
        std::vector<std::string> lines;
        for (const QByteArray& line : out_.split('\n')) {
            if (line.startsWith("rec ")) lines.push_back(line.mid(4).toStdString());
        }
        return lines;
    }
    int Count(const QByteArray& text) const { return static_cast<int>(out_.count(text)); }
    const QByteArray& Output() const { return out_; }

private:
    void Read() {
        out_ += process_.readAllStandardOutput();
        err_ += process_.readAllStandardError();
    }
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
};

class JournalKillTest : public ::testing::Test {
protected:
    QString Home() const { return home_.path(); }
    QString Data() const { return Home() + QStringLiteral("/.local/share/TAVELCO/KORVIN"); }
    QStringList Journals() const {
        return QDir(Data() + QStringLiteral("/journal")).entryList(QDir::Files | QDir::Hidden);
    }
    QStringList RecoveredFiles() const {
        return QDir(Data() + QStringLiteral("/recovered")).entryList(QDir::Files);
    }
    // The whole record lines of a kind 1 file (a line cut off at its end
    // is no record yet).
    static std::vector<std::string> RecordLinesOf(const QString& path) {
        QFile f(path);
        std::vector<std::string> lines;
        if (!f.open(QIODevice::ReadOnly)) return lines;
        QByteArray text = f.readAll();
        text.truncate(text.lastIndexOf('\n') + 1);
        const QList<QByteArray> all = text.split('\n');
        for (qsizetype i = 4; i < all.size(); ++i) {
            QByteArray line = all[i];
            if (line.endsWith('\r')) line.chop(1);
            if (!line.isEmpty()) lines.push_back(line.toStdString());
        }
        return lines;
    }
    // The record lines of the one journal there is, as far as the keeper
    // has written it.
    std::vector<std::string> JournalRecords() const {
        const QStringList names = Journals();
        if (names.size() != 1) return {};
        return RecordLinesOf(Data() + QStringLiteral("/journal/") + names[0]);
    }
    QTemporaryDir home_;
};

TEST_F(JournalKillTest, KilledRunIsRecoveredAtTheNextStartWithEveryRecordItsJournalHeld) {
    const korvin::test::KillMoment kill = korvin::test::ChooseKillMoment();
    SCOPED_TRACE("seed " + std::to_string(kill.seed) + ", kill after " +
                 std::to_string(kill.afterMs) + " ms");

    std::vector<std::string> printed;
    // What the keeper had written to the journal before the kill, read by
    // the test just before it: no kill may lose it.
    std::vector<std::string> journaled;
    {
        Program run(Home(), {QStringLiteral("record")});
        ASSERT_TRUE(run.WaitFor("rec 1,")) << run.Output().toStdString();
        QThread::msleep(static_cast<unsigned long>(kill.afterMs));
        // On a slow machine the test waits for the keeper's first records,
        // so that the kill has something to lose.
        QElapsedTimer waited;
        waited.start();
        while ((journaled = JournalRecords()).empty() && waited.elapsed() < kWatchdogMs) {
            QThread::msleep(20);
        }
        ASSERT_FALSE(journaled.empty()) << "the journal never held a record";
        run.Kill();
        printed = run.Records();
    }
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(Journals().size(), 1);
    EXPECT_TRUE(RecoveredFiles().isEmpty());

    Program next(Home(), {QStringLiteral("start")});
    ASSERT_TRUE(next.WaitFor("main-window")) << next.Output().toStdString();
    EXPECT_EQ(next.Finish(), 0);
    // One message, before the main window, naming the file.
    const QStringList files = RecoveredFiles();
    ASSERT_EQ(files.size(), 1);
    const QByteArray out = next.Output();
    EXPECT_EQ(next.Count("box "), 1) << out.toStdString();
    const qsizetype box = out.indexOf("box ");
    EXPECT_LT(box, out.indexOf("main-window"));
    EXPECT_TRUE(out.contains(files[0].toLocal8Bit())) << out.toStdString();
    EXPECT_TRUE(out.contains("Restore in USB Mode")) << out.toStdString();
    EXPECT_TRUE(Journals().isEmpty());

    const std::vector<std::string> recovered =
        RecordLinesOf(Data() + QStringLiteral("/recovered/") + files[0]);
    std::printf("records printed before the kill %zu, journaled %zu, recovered %zu\n",
                printed.size(), journaled.size(), recovered.size());
    // Every record the journal held before the kill is recovered; what is
    // lost is at most what the keeper had not written yet.  The journal may
    // be ahead of the lines printed: the kill can fall between the keeper's
    // write and the print.
    ASSERT_GE(recovered.size(), journaled.size());
    for (std::size_t i = 0; i < journaled.size(); ++i) {
        ASSERT_EQ(recovered[i], journaled[i]) << "record " << i + 1;
    }
    // Figure for figure as printed, numbered from 1 without a gap.
    for (std::size_t i = 0; i < recovered.size() && i < printed.size(); ++i) {
        ASSERT_EQ(recovered[i], printed[i]) << "record " << i + 1;
    }
    for (std::size_t i = 0; i < recovered.size(); ++i) {
        ASSERT_EQ(recovered[i].substr(0, recovered[i].find(',')), std::to_string(i + 1))
            << recovered[i];
    }

    // A second start finds nothing more to recover.
    Program again(Home(), {QStringLiteral("start")});
    ASSERT_TRUE(again.WaitFor("main-window")) << again.Output().toStdString();
    EXPECT_EQ(again.Finish(), 0);
    EXPECT_EQ(again.Count("box "), 0);
    EXPECT_EQ(RecoveredFiles().size(), 1);
}

TEST_F(JournalKillTest, FileSizeLimitDuringARunIsToldOnceAndTheRunGoesOn) {
    // Room for the head and some lines: the journal fails part way.
    Program run(Home(), {QStringLiteral("record")}, 1500);
    ASSERT_TRUE(run.WaitFor("box ")) << run.Output().toStdString();
    const std::size_t atBox = run.Records().size();
    ASSERT_TRUE(run.WaitFor(QByteArray("rec ") + QByteArray::number(atBox + 40) + ","))
        << run.Output().toStdString();
    run.Kill();
    EXPECT_EQ(run.Count("box "), 1);
    EXPECT_TRUE(run.Output().contains("File too large")) << run.Output().toStdString();
    // What fitted is recovered all the same.
    Program next(Home(), {QStringLiteral("start")});
    ASSERT_TRUE(next.WaitFor("main-window"));
    EXPECT_EQ(next.Finish(), 0);
    ASSERT_EQ(RecoveredFiles().size(), 1);
    const std::vector<std::string> recovered =
        RecordLinesOf(Data() + QStringLiteral("/recovered/") + RecoveredFiles()[0]);
    const std::vector<std::string> printed = run.Records();
    ASSERT_FALSE(recovered.empty());
    for (std::size_t i = 0; i < recovered.size(); ++i) EXPECT_EQ(recovered[i], printed[i]);
}

TEST_F(JournalKillTest, NormalExitAndSaveLeaveNoJournal) {
    struct Case {
        const char* mode;
        bool saves;
    } cases[] = {{"exit", false}, {"save", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString saved = Home() + QStringLiteral("/saved.csv");
        QStringList args = {QString::fromLatin1(c.mode)};
        if (c.saves) args << saved;
        Program run(Home(), args);
        ASSERT_TRUE(run.WaitFor("rec 5,")) << run.Output().toStdString();
        // The keeper makes the run's journal on its own thread.
        QElapsedTimer waited;
        waited.start();
        while (Journals().isEmpty() && waited.elapsed() < kWatchdogMs) QThread::msleep(20);
        EXPECT_EQ(Journals().size(), 1);
        if (c.saves) {
            ASSERT_TRUE(run.WaitFor("saved "));
            // Saved: the journal goes while the program runs on (the driver
            // waits for it to go before Exit, and says so).
            ASSERT_TRUE(run.WaitFor("journal-gone")) << run.Output().toStdString();
            EXPECT_TRUE(Journals().isEmpty());
            EXPECT_TRUE(QFile::exists(saved));
        }
        EXPECT_EQ(run.Finish(), 0) << run.Output().toStdString();
        // Exit asked about the unsaved block (answered No) only without a save.
        EXPECT_EQ(run.Count("box "), c.saves ? 0 : 1) << run.Output().toStdString();
        EXPECT_TRUE(Journals().isEmpty());
        EXPECT_TRUE(RecoveredFiles().isEmpty());
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <journal_run_driver>\n", argv[0]);
        return 2;
    }
    g_driver = argv[1];
    return RUN_ALL_TESTS();
}
