// The runtime folder without XDG_RUNTIME_DIR: a private folder of the
// user's under the temporary folder, and no warning from Qt; when another
// user took that name first, one in the user's cache folder; never the
// shared temporary folder.
#include "app/shell/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace korvin {
namespace {

// Qt's messages during a test: SetUp empties the list and installs Record to fill it, and the
// tests that must stay quiet expect it to be empty at their end.
QStringList g_warnings;

// The type is ignored, so a debug message fails those checks just as a warning does.
void Record(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_warnings << text;
}

// lstat does not follow links, so a link to a folder is reported as a link and S_ISDIR is false
// for it. A path that cannot be examined gives 0.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode;
}

// Points TMPDIR and XDG_CACHE_HOME into a fresh temporary folder and unsets XDG_RUNTIME_DIR, so
// that the expected paths depend on the fixture and the user id alone.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        savedTmp_ = qgetenv("TMPDIR");
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        savedCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        // Only the path is set; neither level exists yet, so the code under test has to make the
        // folders above its own as well.
        cache_ = tmp_.path() + QStringLiteral("/home/.cache");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_));
        own_ = tmp_.path() + QStringLiteral("/runtime-") + QString::number(getuid());
        inCache_ = cache_ + QStringLiteral("/TAVELCO/KORVIN/runtime");
        g_warnings.clear();
        previous_ = qInstallMessageHandler(Record);
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        qputenv("TMPDIR", savedTmp_);
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
        qputenv("XDG_CACHE_HOME", savedCache_);
    }
    // The name taken first as another local user would take it: a folder
    // of another owner (only root can make one), else a link of theirs.
    void TakeAsAnotherUser(const QString& path) {
        if (getuid() == 0) {
            ASSERT_EQ(mkdir(QFile::encodeName(path).constData(), 0777), 0);
            // mkdir's mode is cut by the umask (0777 under 022 gives 0755), so the full mode is
            // set separately.
            ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0777), 0);
            ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        } else {
            // Without root the folder behind the link belongs to the running user too, so this
            // branch tests that a link is turned down, not that a foreign owner is.
            const QString theirs = tmp_.path() + QStringLiteral("/theirs");
            // The result is not checked: NoPrivateFolderAtAllGivesNone can come here twice, and
            // the second time the folder already exists.
            QDir().mkdir(theirs);
            ASSERT_TRUE(QFile::link(theirs, path));
        }
    }
    QTemporaryDir tmp_;
    QByteArray savedTmp_, savedRuntime_, savedCache_;
    QString own_, cache_, inCache_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(RuntimeFolderTest, UnsetVariableGivesAPrivateFolderAndNoWarning) {
    // Missing, and there already with looser permissions.
    for (const mode_t before : {mode_t{0}, mode_t{0755}}) {
        // 0 stands for no folder at all: the first round skips this, the second starts from a
        // folder whose mode has to be tightened.
        if (before != 0) {
            ASSERT_EQ(mkdir(QFile::encodeName(own_).constData(), before), 0);
        }
        EXPECT_EQ(RuntimeFolder(), own_);
        EXPECT_TRUE(S_ISDIR(ModeOf(own_)));
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits,
        // so the mode must be 0700 exactly.
        EXPECT_EQ(ModeOf(own_) & 07777, 0700u);
        QDir(own_).removeRecursively();
    }
    // Qt finds the same folder once it is provided, and says nothing.
    ProvideRuntimeFolder();
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(own_));
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), own_);
    EXPECT_EQ(RuntimeFolder(), own_);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RuntimeFolderTest, NameTakenFirstGivesAPrivateFolderInTheCache) {
    enum Taken { kByAnotherUser, kByALink, kByAFile };
    for (const Taken taken : {kByAnotherUser, kByALink, kByAFile}) {
        SCOPED_TRACE(taken);
        switch (taken) {
            case kByAnotherUser:
                TakeAsAnotherUser(own_);
                break;
            case kByALink: {
                // The link leads to a real folder of the user's own, so following it would show
                // nothing amiss; only the name itself gives the link away.
                const QString elsewhere = tmp_.path() + QStringLiteral("/elsewhere");
                QDir().mkdir(elsewhere);
                ASSERT_TRUE(QFile::link(elsewhere, own_));
                break;
            }
            case kByAFile:
                // The temporary QFile creates an empty file and closes it at the end of the
                // statement; the file stays.
                ASSERT_TRUE(QFile(own_).open(QIODevice::WriteOnly));
                break;
        }
        EXPECT_EQ(RuntimeFolder().toStdString(), inCache_.toStdString());
        // The cache folder is not removed between rounds, so the first round sees it made and the
        // later ones see it used again.
        EXPECT_TRUE(S_ISDIR(ModeOf(inCache_)));
        EXPECT_EQ(ModeOf(inCache_) & 07777, 0700u);
        ProvideRuntimeFolder();
        EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(inCache_));
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), inCache_);
        // Left set, the variable would answer the next round's RuntimeFolder() and the taken name
        // would not be tried.
        qunsetenv("XDG_RUNTIME_DIR");
        // The name stays as the other one left it.
        EXPECT_NE(ModeOf(own_) & 07777, 0700u);
        // QFile::remove takes away a link or a file, rmdir the folder made when running as root.
        // One of the two fails in each round, which does no harm; the name must be free for the
        // next.
        QFile::remove(own_);
        rmdir(QFile::encodeName(own_).constData());
    }
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RuntimeFolderTest, NoPrivateFolderAtAllGivesNone) {
    // Done once: own_ stays taken through all the rounds, so only the state of the cache folder
    // varies.
    TakeAsAnotherUser(own_);
    // The one in the cache taken as well, or no cache folder to be had.
    enum Cache { kFolderTaken, kLinkInTheWay, kCacheIsAFile };
    for (const Cache cache : {kFolderTaken, kLinkInTheWay, kCacheIsAFile}) {
        SCOPED_TRACE(cache);
        // Either form of what the last round left is cleared. removeRecursively deletes a link
        // without following it, which matters after kLinkInTheWay, whose link leads back to the
        // temporary folder itself.
        QDir(tmp_.path() + QStringLiteral("/home")).removeRecursively();
        QFile::remove(tmp_.path() + QStringLiteral("/home"));
        switch (cache) {
            case kFolderTaken:
                ASSERT_TRUE(QDir().mkpath(QFileInfo(inCache_).path()));
                TakeAsAnotherUser(inCache_);
                break;
            case kLinkInTheWay:
                ASSERT_TRUE(QDir().mkpath(QFileInfo(inCache_).path()));
                ASSERT_TRUE(QFile::link(tmp_.path(), inCache_));
                break;
            case kCacheIsAFile:
                ASSERT_TRUE(QDir().mkpath(tmp_.path() + QStringLiteral("/home")));
                // With a plain file where the cache folder should be, no folder can be made below
                // it.
                ASSERT_TRUE(QFile(cache_).open(QIODevice::WriteOnly));
                break;
        }
        EXPECT_EQ(RuntimeFolder().toStdString(), "");
        ProvideRuntimeFolder();
        // True for an unset variable as well as an empty one, so the check holds whichever of the
        // two is left.
        EXPECT_TRUE(qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
    }
}

TEST_F(RuntimeFolderTest, SetVariableIsTheFolder) {
    const QString given = tmp_.path() + QStringLiteral("/given");
    ASSERT_EQ(mkdir(QFile::encodeName(given).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(given));
    ProvideRuntimeFolder();
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(given));
    EXPECT_EQ(RuntimeFolder(), given);
    // A folder given by the variable must be used without the fallback being made on the side.
    EXPECT_FALSE(QFile::exists(own_));
}

}  // namespace
}  // namespace korvin
