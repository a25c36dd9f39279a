// SIGTERM, SIGHUP and SIGINT in the whole program, as its own process on the
// simulator and the offscreen platform (signal_run_driver): whatever window
// is in front, the run ends as Exit ends it but without its questions: the
// exit status is 128 + the signal's number (not a death by the signal), the
// window placements are in the profile, and the block being recorded, never
// saved, stays in its journal and is recovered at the next start.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <string>

namespace {

const char* g_driver = nullptr;
constexpr int kWaitMs = 60000;

class Program {
public:
    Program(const QString& home, const QString& mode) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("KORVIN_SIMULATOR"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        process_.setProcessEnvironment(env);
        process_.start(QString::fromLocal8Bit(g_driver), {mode});
        EXPECT_TRUE(process_.waitForStarted(kWaitMs));
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kWaitMs);
        }
    }
    // The rest of the line that starts with text; empty when none came
    // before the process ended or the watchdog.
    QByteArray WaitForLine(const QByteArray& text) {
        QElapsedTimer watchdog;
        watchdog.start();
        for (;;) {
            out_ += process_.readAllStandardOutput();
            for (const QByteArray& line : out_.split('\n')) {
                if (line.startsWith(text) && out_.contains(line + '\n'))
                    return line.mid(text.size()) + ' ';
            }
            if (watchdog.elapsed() > kWaitMs || process_.state() == QProcess::NotRunning) return {};
            process_.waitForReadyRead(100);
        }
    }
    void Send(int sig) { ::kill(static_cast<pid_t>(process_.processId()), sig); }
    // The exit code; -1 for a death by a signal (or a hang).
    int Finish() {
        if (!process_.waitForFinished(kWaitMs)) return -1;
        out_ += process_.readAllStandardOutput();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    const QByteArray& Output() const { return out_; }

private:
    QProcess process_;
    QByteArray out_;
};

int RecordLinesIn(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    int count = 0;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 4; i < lines.size(); ++i) count += lines[i].trimmed().isEmpty() ? 0 : 1;
    return count;
}

TEST(SignalEndTest, EachSignalEndsTheRunAsExitWithoutQuestions) {
    struct Row {
        int sig;
        const char* mode;
        const char* front;   // the window in front when the signal comes
        const char* window;  // a placement section the end must have written
    };
    // clang-format off
    const Row rows[] = {
        {SIGTERM, "main", "korvin::ui::CMainDlg",     "W_MAIN"},
        {SIGHUP,  "main", "korvin::ui::CMainDlg",     "W_MAIN"},
        {SIGINT,  "main", "korvin::ui::CMainDlg",     "W_MAIN"},
        {SIGTERM, "usb",  "korvin::ui::CRealModeDlg", "W_REAL"},
        {SIGHUP,  "usb",  "korvin::ui::CRealModeDlg", "W_REAL"},
        {SIGINT,  "usb",  "korvin::ui::CRealModeDlg", "W_REAL"},
        {SIGTERM, "box",  "QMessageBox",              "W_MAIN"},
        {SIGHUP,  "box",  "QMessageBox",              "W_MAIN"},
        {SIGINT,  "box",  "QMessageBox",              "W_MAIN"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(strsignal(row.sig)) + " with " + row.mode);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString data = home.path() + QStringLiteral("/.local/share/TAVELCO/KORVIN");
        const QString profile = home.path() + QStringLiteral("/.config/TAVELCO/KORVIN.conf");
        int recorded = 0;
        {
            Program run(home.path(), QLatin1String(row.mode));
            const QByteArray ready = run.WaitForLine("ready ");
            EXPECT_FALSE(ready.isEmpty()) << run.Output().toStdString();
            if (ready.isEmpty()) continue;
            recorded = ready.split(' ')[0].toInt();
            EXPECT_EQ(ready.split(' ')[1].toStdString(), row.front);
            EXPECT_FALSE(QFile::exists(profile));
            run.Send(row.sig);
            EXPECT_EQ(run.Finish(), 128 + row.sig) << run.Output().toStdString();
        }
        // The placements are in the profile: the main window's own size,
        // and the window that was open.
        QSettings written(profile, QSettings::IniFormat);
        EXPECT_EQ(written.value(QStringLiteral("W_MAIN/RIGHT")).toInt() -
                      written.value(QStringLiteral("W_MAIN/LEFT")).toInt(),
                  640);
        EXPECT_TRUE(written.contains(QLatin1String(row.window) + QStringLiteral("/LEFT")));
        const QStringList journals =
            QDir(data + QStringLiteral("/journal")).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(journals.size(), 1) << journals.join(u' ').toStdString();

        // The next start recovers the block, with every record there was
        // when the signal came.
        Program next(home.path(), QStringLiteral("start"));
        EXPECT_FALSE(next.WaitForLine("main-window").isEmpty()) << next.Output().toStdString();
        EXPECT_EQ(next.Finish(), 0);
        const QStringList recovered =
            QDir(data + QStringLiteral("/recovered")).entryList(QDir::Files);
        EXPECT_EQ(recovered.size(), 1);
        if (recovered.size() != 1) continue;
        EXPECT_GE(RecordLinesIn(data + QStringLiteral("/recovered/") + recovered[0]), recorded);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <signal_run_driver>\n", argv[0]);
        return 2;
    }
    g_driver = argv[1];
    return RUN_ALL_TESTS();
}
