// One running copy per user, with real processes: the probe program stands
// for the start-up's lock; KORVIN itself is checked when it is given.
#include "app/shell/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "app/shell/profile.h"
#ifdef KORVIN_TEST_X_DISPLAY
#include "tests/support/x_display.h"
#endif

namespace {

QString g_probe;
QString g_korvin;

constexpr int kWaitMs = 30000;

// Waits for the probe's next line ("probe: " and a word) and gives the
// word; empty when none came in time.  Other output is skipped.
QString ReadLine(QProcess& p, int timeoutMs = kWaitMs) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("probe: "))) return line.mid(7);
        }
        const int left = timeoutMs - static_cast<int>(t.elapsed());
        if (left <= 0 || !p.waitForReadyRead(left)) return QString();
    }
}

// Waits for the next line on standard error that starts with prefix and
// gives it without its line break; empty when none came in time.
QByteArray ReadErrorLine(QProcess& p, const char* prefix, int timeoutMs = kWaitMs) {
    p.setReadChannel(QProcess::StandardError);
    QElapsedTimer t;
    t.start();
    for (;;) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().chopped(1);
            if (line.startsWith(prefix)) return line;
        }
        const int left = timeoutMs - static_cast<int>(t.elapsed());
        if (left <= 0 || !p.waitForReadyRead(left)) return {};
    }
}

QString LockPath() {
    return korvin::SingleInstance().LockPath();
}

// True once the lock file names pid (QLockFile writes the pid first).
bool LockHeldBy(qint64 pid, int timeoutMs = kWaitMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QFile f(LockPath());
        if (f.open(QIODevice::ReadOnly) && f.readLine().trimmed().toLongLong() == pid) return true;
        QThread::msleep(20);
    }
    return false;
}

void Stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.kill();
    p.waitForFinished(kWaitMs);
}

TEST(SingleInstanceTest, SecondStartActivatesTheFirstAndSurvivesACrash) {
    QProcess first;
    first.start(g_probe, {});
    ASSERT_EQ(ReadLine(first), QStringLiteral("ready"));

    QProcess second;
    second.start(g_probe, {});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_EQ(ReadLine(second), QStringLiteral("second"));
    EXPECT_EQ(ReadLine(first), QStringLiteral("activated"));

    // The first copy dies without cleaning up: its lock is stale.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(kWaitMs));
    ASSERT_TRUE(QFile::exists(LockPath()));

    QProcess third;
    third.start(g_probe, {});
    EXPECT_EQ(ReadLine(third), QStringLiteral("ready"));
    QProcess fourth;
    fourth.start(g_probe, {});
    ASSERT_TRUE(fourth.waitForFinished(kWaitMs));
    EXPECT_EQ(fourth.exitCode(), 3);
    EXPECT_EQ(ReadLine(third), QStringLiteral("activated"));
    Stop(third);
}

TEST(SingleInstanceTest, LeftoverLockFilesNeverBlockAStart) {
    struct Row {
        const char* name;
        QByteArray content;
    };
    const Row rows[] = {
        {"Empty", QByteArray()},
        {"Garbage", QByteArray("\x01\x02 not a lock\n")},
        {"DeadPidOfAnotherHost", QByteArray("999999\nKORVIN\nsome-other-host\n")},
        {"DeadPid", QByteArray("999999\nKORVIN\n\n")},
    };
    for (const Row& row : rows) {
        {
            QFile f(LockPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << row.name;
            f.write(row.content);
        }
        QProcess first;
        first.start(g_probe, {});
        EXPECT_EQ(ReadLine(first).toStdString(), "ready") << row.name;
        // It holds the lock now: a later start is the second copy.
        QProcess second;
        second.start(g_probe, {});
        ASSERT_TRUE(second.waitForFinished(kWaitMs)) << row.name;
        EXPECT_EQ(second.exitCode(), 3) << row.name;
        Stop(first);
    }
}

TEST(SingleInstanceTest, StartWhileTheFirstIsLoadingEndsWithoutEffect) {
    QProcess loading;
    loading.start(g_probe, {QStringLiteral("--no-window")});
    ASSERT_EQ(ReadLine(loading), QStringLiteral("ready"));
    QProcess second;
    second.start(g_probe, {});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitCode(), 3);
    // The loading copy has handled the request before its main window
    // comes, and nothing comes of it, then or once the window is there: a
    // start after that activates it once, and the next line is the answer
    // to a later command.
    loading.write("window\n");
    EXPECT_EQ(ReadLine(loading), QStringLiteral("window"));
    QProcess third;
    third.start(g_probe, {});
    ASSERT_TRUE(third.waitForFinished(kWaitMs));
    EXPECT_EQ(third.exitCode(), 3);
    EXPECT_EQ(ReadLine(loading), QStringLiteral("activated"));
    loading.write("ping\n");
    EXPECT_EQ(ReadLine(loading), QStringLiteral("pong"));
    Stop(loading);
}

class KorvinProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_korvin.isEmpty()) GTEST_SKIP() << "no KORVIN program given";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("KORVIN_SIMULATOR"), QStringLiteral("1"));
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    void StartKorvin(QProcess& p, const QStringList& args = {}) {
        p.setProcessEnvironment(env_);
        p.start(g_korvin, args);
        ASSERT_TRUE(p.waitForStarted(kWaitMs));
    }
    // Later starts run on an X display of the test's own, where the main
    // window can be seen coming: the start-up is over and the program runs.
    // False (the test is to be skipped) without Xvfb and openbox.
    bool UseOwnDisplay() {
#ifdef KORVIN_TEST_X_DISPLAY
        display_ = std::make_unique<korvin::test::XDisplay>();
        if (!display_->Available()) return false;
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env_.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display_->Name()));
        env_.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return true;
#else
        return false;
#endif
    }
    bool MainWindowShown() const {
#ifdef KORVIN_TEST_X_DISPLAY
        return display_ && display_->WaitForWindow("KORVIN : Main", kWaitMs);
#else
        return false;
#endif
    }
    // Once a run has ended, its window leaves the display a moment later.
    bool MainWindowGone() const {
#ifdef KORVIN_TEST_X_DISPLAY
        QElapsedTimer t;
        t.start();
        while (display_ && display_->ClientOrigin("KORVIN : Main")) {
            if (t.elapsed() > kWaitMs) return false;
            QThread::msleep(20);
        }
#endif
        return true;
    }
    QProcessEnvironment env_;
#ifdef KORVIN_TEST_X_DISPLAY
    std::unique_ptr<korvin::test::XDisplay> display_;
#endif
};

TEST_F(KorvinProgramTest, SecondStartEndsAndAKilledFirstDoesNotBlock) {
    QProcess first;
    StartKorvin(first);
    ASSERT_TRUE(LockHeldBy(first.processId()));

    QProcess second;
    StartKorvin(second);
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    ASSERT_TRUE(first.waitForFinished(kWaitMs));
    QProcess third;
    StartKorvin(third);
    EXPECT_TRUE(LockHeldBy(third.processId()));
    EXPECT_EQ(third.state(), QProcess::Running);
    Stop(third);
}

// A path that cannot be opened is ignored, with one line saying so and why,
// and the window run starts as without it: it ends on SIGTERM as a window
// run does (128 + 15), not as an import run or a second start would.
TEST_F(KorvinProgramTest, AnArgumentThatIsNoReadableFileIsIgnored) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString loop = dir.filePath(QStringLiteral("loop.reg"));
    ASSERT_TRUE(QFile::link(loop, loop));
    struct Row {
        QString path;
        const char* why;
    };
    // clang-format off
    const Row rows[] = {
        {dir.filePath(QStringLiteral("missing.reg")), "it cannot be opened (No such file or directory)"},
        {dir.path(),                                  "it is a folder"},
        {loop,                                        "it cannot be opened (Too many levels of symbolic links)"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        QProcess run;
        StartKorvin(run, {row.path});
        const QByteArray line =
            ("KORVIN: the argument " + row.path + " was ignored: " + QLatin1String(row.why) + ".")
                .toLocal8Bit();
        EXPECT_EQ(ReadErrorLine(run, "KORVIN: "), line);
        EXPECT_TRUE(LockHeldBy(run.processId()));
        run.terminate();
        ASSERT_TRUE(run.waitForFinished(kWaitMs));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 128 + SIGTERM);
        // One line from the program, no more.
        EXPECT_FALSE(run.readAllStandardError().contains("KORVIN: "));
    }
}

// No private runtime folder at all (the usual one and the one in the cache
// taken first): no lock or socket anywhere others could take them; each
// copy runs without the check and says so in one line.
TEST_F(KorvinProgramTest, NoPrivateRuntimeFolderRunsWithoutTheCheckAndSaysSo) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QFile::link(tmp.path(),
                            tmp.path() + QStringLiteral("/runtime-") + QString::number(getuid())));
    const QString cache = tmp.path() + QStringLiteral("/cache");
    ASSERT_TRUE(QFile(cache).open(QIODevice::WriteOnly));  // no folder can be made in it
    env_.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env_.insert(QStringLiteral("TMPDIR"), tmp.path());
    env_.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    QProcess copies[2];
    for (QProcess& copy : copies) {
        StartKorvin(copy);
        EXPECT_EQ(ReadErrorLine(copy, "KORVIN: "),
                  "KORVIN: no private runtime folder of this user's could be had for the lock "
                  "that keeps a second copy from starting; this copy runs without it.");
    }
    // Neither a lock nor a socket in the shared folder.
    QDirIterator below(tmp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                       QDirIterator::Subdirectories);
    while (below.hasNext()) {
        const QString name = below.next();
        EXPECT_FALSE(name.contains(QLatin1String("TAVELCO-KORVIN"))) << name.toStdString();
    }
    // Both run the window run.
    for (QProcess& copy : copies) {
        copy.terminate();
        ASSERT_TRUE(copy.waitForFinished(kWaitMs));
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy.exitCode(), 128 + SIGTERM);
    }
}

TEST_F(KorvinProgramTest, ImportRunCopiesTheFileAndEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("site settings.reg"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\TAVELCO\\KORVIN\\BUTTON]\r\n"
            "\"EXIT\"=\"&Quit\"\r\n\"STOP\"=dword:00000007\r\n");
    }
    // Without a display: the import needs no window system.
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    QProcess run;
    // Two arguments: the tail is joined back with a blank.
    StartKorvin(run, {dir.filePath(QStringLiteral("site")), QStringLiteral("settings.reg")});
    ASSERT_TRUE(run.waitForFinished(kWaitMs));
    EXPECT_EQ(run.exitCode(), 0);
    korvin::FlushProfile();
    EXPECT_EQ(korvin::ReadProfileString(QStringLiteral("BUTTON"), QStringLiteral("EXIT"), {}),
              QStringLiteral("&Quit"));
    EXPECT_EQ(korvin::ReadProfileInt(QStringLiteral("BUTTON"), QStringLiteral("STOP"), 0), 7);
}

// A path that is no small regular file is refused with one line saying
// why, and the run ends with nothing imported and no window.
TEST_F(KorvinProgramTest, RefusedImportSaysWhyInOneLine) {
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    QProcess run;
    StartKorvin(run, {QStringLiteral("/dev/zero")});
    ASSERT_TRUE(run.waitForFinished(kWaitMs));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1);
    const QByteArray said = run.readAllStandardError();
    EXPECT_EQ(said, "KORVIN: /dev/zero was not imported: it is not a regular file.\n");
}

// Import while a copy runs: the running copy is brought to the front as for
// any second start, nothing is imported, and the operator is told.
TEST_F(KorvinProgramTest, ImportWhileACopyRunsSaysSo) {
    QProcess first;
    StartKorvin(first);
    ASSERT_TRUE(LockHeldBy(first.processId()));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("site.reg"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\TAVELCO\\KORVIN\\BUTTON]\r\n"
            "\"EXIT\"=\"&Quit\"\r\n");
    }
    QProcess import;
    StartKorvin(import, {path});
    ASSERT_TRUE(import.waitForFinished(kWaitMs));
    EXPECT_EQ(import.exitCode(), 1);
    EXPECT_EQ(import.readAllStandardError(),
              (QStringLiteral("KORVIN: ") + path +
               QStringLiteral(" was not imported: another copy of KORVIN is running; end it and "
                              "import again.\n"))
                  .toLocal8Bit());
    EXPECT_EQ(first.state(), QProcess::Running);
    Stop(first);
    korvin::FlushProfile();
    EXPECT_EQ(korvin::ReadProfileString(QStringLiteral("BUTTON"), QStringLiteral("GRAPH"), {}),
              QString());
}

// Without XDG_RUNTIME_DIR the program prints nothing but the library's
// banner: no warning about the missing variable.
TEST_F(KorvinProgramTest, MissingRuntimeVariableGivesNoWarning) {
    if (!UseOwnDisplay()) GTEST_SKIP() << "no Xvfb with openbox";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    env_.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env_.insert(QStringLiteral("TMPDIR"), tmp.path());
    QProcess run;
    StartKorvin(run);
    const QString lock = tmp.path() + QStringLiteral("/runtime-") + QString::number(getuid()) +
                         QStringLiteral("/TAVELCO-KORVIN.lock");
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(lock) && t.elapsed() < kWaitMs) QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(lock));
    // The whole start-up has run, whatever it asks of the runtime folder.
    EXPECT_TRUE(MainWindowShown());
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(kWaitMs));
    const QString said = QString::fromLocal8Bit(run.readAllStandardError());
    EXPECT_FALSE(said.contains(QLatin1String("XDG_RUNTIME_DIR"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("QStandardPaths"))) << said.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) g_probe = QString::fromLocal8Bit(argv[1]);
    if (argc > 2) g_korvin = QString::fromLocal8Bit(argv[2]);
    return RUN_ALL_TESTS();
}
