// The recording journal in the whole program, as its own process on the
// simulator and the offscreen platform (journal_run_driver): a run at 50 ms
// killed with SIGKILL at a random moment is recovered at the next start,
// before the main window shows, record for record up to at most one second
// before the kill; a file-size limit during a run is told once and the run
// goes on; a normal exit and a save leave no journal behind.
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

constexpr int kIntervalMs = 50;
// Records a kill may lose: one second of them. The records printed before
// the kill lag the store by one poll of the driver at most, which counts
// against the journal here.
constexpr int kMostLost = 1000 / kIntervalMs - 1;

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
    bool WaitFor(const QByteArray& text, int timeoutMs = 30000) {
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
    int Finish(int timeoutMs = 30000) {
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
    static std::vector<std::string> RecordLinesOf(const QString& path) {
        QFile f(path);
        std::vector<std::string> lines;
        if (!f.open(QIODevice::ReadOnly)) return lines;
        const QList<QByteArray> all = f.readAll().split('\n');
        for (qsizetype i = 4; i < all.size(); ++i) {
            QByteArray line = all[i];
            if (line.endsWith('\r')) line.chop(1);
            if (!line.isEmpty()) lines.push_back(line.toStdString());
        }
        return lines;
    }
    QTemporaryDir home_;
};

TEST_F(JournalKillTest, KilledRunIsRecoveredAtTheNextStartUpToOneSecondBeforeTheKill) {
    const korvin::test::KillMoment kill = korvin::test::ChooseKillMoment();
    SCOPED_TRACE("seed " + std::to_string(kill.seed) + ", kill after " +
                 std::to_string(kill.afterMs) + " ms");

    std::vector<std::string> printed;
    {
        Program run(Home(), {QStringLiteral("record")});
        ASSERT_TRUE(run.WaitFor("rec 1,")) << run.Output().toStdString();
        QThread::msleep(static_cast<unsigned long>(kill.afterMs));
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
    const int lost = static_cast<int>(printed.size()) - static_cast<int>(recovered.size());
    std::printf("records printed before the kill %zu, recovered %zu: %d ms lost\n", printed.size(),
                recovered.size(), lost * kIntervalMs);
    EXPECT_LE(lost, kMostLost);
    // The journal may be ahead of the lines printed: the kill can fall
    // between the keeper's write and the print.
    EXPECT_LE(-lost, kMostLost);
    // Figure for figure.
    for (std::size_t i = 0; i < recovered.size() && i < printed.size(); ++i) {
        ASSERT_EQ(recovered[i], printed[i]) << "record " << i + 1;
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
    ASSERT_TRUE(run.WaitFor("box ", 20000)) << run.Output().toStdString();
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
        EXPECT_EQ(Journals().size(), 1);
        if (c.saves) {
            ASSERT_TRUE(run.WaitFor("saved "));
            // Saved: the journal goes while the program runs on.
            QElapsedTimer timer;
            timer.start();
            while (!Journals().isEmpty() && timer.elapsed() < 5000) QThread::msleep(20);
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
