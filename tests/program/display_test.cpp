// KORVIN and its display, run as the operator starts it: without a display
// it says in one line how to run it and ends with status 1; a display that
// goes away under the running program ends it like a normal shutdown
// (worker joined, placements saved, the lock given back) with one line and
// a non-zero status.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <string>

#include "tests/support/x_display.h"

namespace {

QString g_korvin;
// A hang watchdog only.
constexpr int kWaitMs = 60000;

// Waits for done, looking again every 20 ms, at most kWaitMs.
template <class Done>
bool WaitUntil(Done done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > kWaitMs) return false;
        QThread::msleep(20);
    }
    return true;
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(g_korvin.isEmpty()) << "no KORVIN program given";
        ASSERT_TRUE(home_.isValid());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("HOME"), home_.path());
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/.config"));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
        env_.insert(QStringLiteral("KORVIN_SIMULATOR"), QStringLiteral("1"));
        // The way out of a lost display leaves the objects of the run to the
        // process's end, as any exit from inside the run does.
        env_.insert(QStringLiteral("ASAN_OPTIONS"),
                    env_.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        env_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    QString ProfilePath() const {
        return home_.path() + QStringLiteral("/.config/TAVELCO/KORVIN.conf");
    }
    QTemporaryDir home_;
    QProcessEnvironment env_;
};

TEST_F(DisplayTest, NoDisplaySaysHowToRunInOneLine) {
    struct Row {
        const char* name;
        const char* platform;  // nullptr: Qt's default
        const char* display;   // nullptr: unset
        const char* why;
    };
    // clang-format off
    const Row rows[] = {
        {"nothing set",       nullptr, nullptr,  "DISPLAY is not set"},
        {"xcb, no DISPLAY",   "xcb",   nullptr,  "DISPLAY is not set"},
        {"display not there", "xcb",   ":64999", "the display :64999 cannot be opened"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment env = env_;
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        if (row.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(row.platform));
        if (row.display) env.insert(QStringLiteral("DISPLAY"), QLatin1String(row.display));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(g_korvin, {});
        if (!run.waitForFinished(kWaitMs)) {
            ADD_FAILURE() << "still running";
            run.kill();
            run.waitForFinished();
            continue;
        }
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 1);
        const QByteArray said = run.readAllStandardError();
        EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
        EXPECT_TRUE(said.startsWith("KORVIN: KORVIN needs a graphical display and has none (" +
                                    QByteArray(row.why) + ")"))
            << said.toStdString();
        EXPECT_TRUE(said.contains("xvfb-run KORVIN")) << said.toStdString();
        EXPECT_TRUE(said.contains("QT_QPA_PLATFORM=offscreen")) << said.toStdString();
        // Nothing was started: no lock left, no profile written.
        EXPECT_FALSE(QFile::exists(ProfilePath()));
    }
}

TEST_F(DisplayTest, HelpAndVersionAnswerWithoutADisplay) {
    struct Row {
        const char* option;
        bool full;  // standard output on /dev/full
        int status;
        const char* out;
        const char* err;
    };
    // clang-format off
    const Row rows[] = {
        {"--help",    false, 0, "Usage: KORVIN\n",              ""},
        {"-h",        false, 0, "KORVIN settings.reg\n",        ""},
        {"--version", false, 0, "KORVIN " KORVIN_VERSION "\n", ""},
        {"--help",    true,  1, "", "KORVIN: writing to standard output failed: "},
        {"--version", true,  1, "", "KORVIN: writing to standard output failed: "},
    };
    // clang-format on
    const bool haveFull = QFileInfo(QStringLiteral("/dev/full")).exists();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.option) + (row.full ? " into /dev/full" : ""));
        if (row.full && !haveFull) continue;
        // Qt's windowing system, and no display for it: a run that tried
        // to open one would end saying it needs one.
        QProcessEnvironment env = env_;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        QProcess run;
        run.setProcessEnvironment(env);
        if (row.full) run.setStandardOutputFile(QStringLiteral("/dev/full"), QIODevice::Append);
        run.start(g_korvin, {QLatin1String(row.option)});
        if (!run.waitForFinished(kWaitMs)) {
            ADD_FAILURE() << "still running";
            run.kill();
            run.waitForFinished();
            continue;
        }
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), row.status);
        const QByteArray out = run.readAllStandardOutput();
        const QByteArray err = run.readAllStandardError();
        EXPECT_TRUE(out.contains(row.out)) << out.toStdString();
        if (row.err[0] == '\0') {
            EXPECT_EQ(err, "") << err.toStdString();
        } else {
            EXPECT_TRUE(err.startsWith(row.err)) << err.toStdString();
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        }
        // Nothing of a run was started.
        EXPECT_FALSE(QFile::exists(ProfilePath()));
    }
}

TEST_F(DisplayTest, LostDisplayEndsLikeAShutdown) {
    korvin::test::XDisplay display;
    if (!display.Available()) GTEST_SKIP() << "no Xvfb with openbox";
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env_.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
    QProcess run;
    run.setProcessEnvironment(env_);
    run.start(g_korvin, {});
    ASSERT_TRUE(run.waitForStarted(kWaitMs));
    ASSERT_TRUE(display.WaitForWindow("KORVIN : Main", kWaitMs));
    const QString lock = home_.path() + QStringLiteral("/TAVELCO-KORVIN.lock");
    EXPECT_TRUE(QFile::exists(lock));
    // The worker has connected to the simulated instrument and the window
    // shows it: the window is painted (its black separator line on the
    // background) and the not-connected bolt is gone.
    ASSERT_TRUE(WaitUntil([&] {
        const std::optional<QPoint> at = display.ClientOrigin("KORVIN : Main");
        if (!at) return false;
        const QImage shown = display.ScreenImage(QRect(*at, QSize(640, 450)));
        if (shown.isNull()) return false;
        return shown.pixel(300, 144) == qRgb(0, 0, 0) && shown.pixel(300, 146) != qRgb(0, 0, 0) &&
               shown.pixel(180, 72) != qRgb(255, 255, 0);
    })) << "connected";

    display.EndServer();
    ASSERT_TRUE(run.waitForFinished(kWaitMs));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_NE(run.exitCode(), 0);
    EXPECT_EQ(run.readAllStandardError(),
              "KORVIN: the connection to the display was lost; KORVIN saved its window "
              "placements and ended.\n");
    // The placements were saved, the lock given back.
    QSettings profile(ProfilePath(), QSettings::IniFormat);
    for (const char* section : {"W_MAIN", "W_REAL", "W_R_GRAPH", "W_SINGLE", "W_MULTIPLE"}) {
        EXPECT_EQ(profile.value(QLatin1String(section) + QStringLiteral("/MAXIMIZED")).toString(),
                  QStringLiteral("0"))
            << section;
    }
    EXPECT_EQ(profile.value(QStringLiteral("W_MAIN/RIGHT")).toInt() -
                  profile.value(QStringLiteral("W_MAIN/LEFT")).toInt(),
              640);
    EXPECT_FALSE(QFile::exists(lock));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) g_korvin = QString::fromLocal8Bit(argv[1]);
    return RUN_ALL_TESTS();
}
