// The runtime folder without XDG_RUNTIME_DIR: a private folder of the
// user's under the temporary folder, and no warning from Qt.
#include "app/shell/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace korvin {
namespace {

// Global because a Qt message handler is a plain function that can carry no state of its own;
// SetUp empties it for each test.
QStringList g_warnings;

void Record(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_warnings << text;
}

// Uses lstat, so a symbolic link reports itself and not its target. A path that can't be examined
// gives 0, which passes no file type check.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode;
}

class RuntimeFolderTest : public ::testing::Test {
protected:
    // Points the temporary folder at a fresh directory, so the expected name, such as runtime-1000
    // for user id 1000, can't clash with a real folder. The old environment values are read before
    // they are replaced.
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        savedTmp_ = qgetenv("TMPDIR");
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        own_ = tmp_.path() + QStringLiteral("/runtime-") + QString::number(getuid());
        g_warnings.clear();
        previous_ = qInstallMessageHandler(Record);
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        qputenv("TMPDIR", savedTmp_);
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    }
    // Removed with its contents when the fixture is destroyed, which is after TearDown.
    QTemporaryDir tmp_;
    QByteArray savedTmp_, savedRuntime_;
    QString own_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(RuntimeFolderTest, UnsetVariableGivesAPrivateFolderAndNoWarning) {
    // Missing, and there already with looser permissions.
    for (const mode_t before : {mode_t{0}, mode_t{0755}}) {
        // A mode of 0 stands for no folder, so the first round makes RuntimeFolder create it and
        // the second makes it tighten 0755 to 0700.
        if (before != 0) {
            ASSERT_EQ(mkdir(QFile::encodeName(own_).constData(), before), 0);
        }
        EXPECT_EQ(RuntimeFolder(), own_);
        EXPECT_TRUE(S_ISDIR(ModeOf(own_)));
        // The mask strips the file type bits and leaves the permissions with the set-id and sticky
        // bits.
        EXPECT_EQ(ModeOf(own_) & 07777, 0700u);
        // Clears the way for the next round, and after the last one leaves ProvideRuntimeFolder to
        // start without a folder.
        QDir(own_).removeRecursively();
    }
    // Qt finds the same folder once it is provided, and says nothing.
    ProvideRuntimeFolder();
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(own_));
    // Qt reads the variable itself here and would warn through the installed handler if it were
    // unset or the folder had wrong permissions.
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), own_);
    EXPECT_EQ(RuntimeFolder(), own_);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RuntimeFolderTest, NameTakenByAnythingElseIsNotUsed) {
    const QString elsewhere = tmp_.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    // The link leads to a real directory, so following it would look fine; the result must be the
    // plain temporary folder instead.
    ASSERT_TRUE(QFile::link(elsewhere, own_));
    EXPECT_EQ(RuntimeFolder(), tmp_.path());
    ProvideRuntimeFolder();
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
    ASSERT_TRUE(QFile::remove(own_));
    // Leaves an empty regular file under the name, the second kind of thing that is not a folder.
    ASSERT_TRUE(QFile(own_).open(QIODevice::WriteOnly));
    EXPECT_EQ(RuntimeFolder(), tmp_.path());
}

TEST_F(RuntimeFolderTest, SetVariableIsTheFolder) {
    const QString given = tmp_.path() + QStringLiteral("/given");
    ASSERT_EQ(mkdir(QFile::encodeName(given).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(given));
    ProvideRuntimeFolder();
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(given));
    EXPECT_EQ(RuntimeFolder(), given);
    // A folder given by the variable is used as it is, and the fallback is not even created.
    EXPECT_FALSE(QFile::exists(own_));
}

}  // namespace
}  // namespace korvin
