// The runtime folder on POSIX systems: XDG_RUNTIME_DIR through Qt, or
// <temporary folder>/runtime-<uid>, or <cache folder>/TAVELCO/KORVIN/runtime,
// each owned by the user and mode 0700.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>

#include "app/shell/profile.h"
#include "app/shell/runtime_folder.h"

namespace korvin {
namespace {

// The user's own folder at path, made when missing; a folder of the user's
// with other permissions is made private. False when the name is taken by
// anything else (a file, a link, another user's folder).
bool PrivateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    return (st.st_mode & 07777) == 0700 || chmod(name.constData(), 0700) == 0;
}

// The first private folder that can be had without XDG_RUNTIME_DIR: the
// usual one in the temporary folder, where another local user can take the
// name first, else one in the user's own cache folder. Never the shared
// temporary folder itself: anyone could take the lock's and the socket's
// names there. Empty when neither can be had.
QString OwnFolder() {
    const QString own = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(getuid());
    if (PrivateFolder(own)) return own;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) return {};
    const QString parent =
        QDir::cleanPath(cache + QLatin1Char('/') + QLatin1String(kProfileOrganisation) +
                        QLatin1Char('/') + QLatin1String(kProfileApplication));
    const QString folder = parent + QStringLiteral("/runtime");
    if (!QDir().mkpath(parent) || !PrivateFolder(folder)) return {};
    return folder;
}

}  // namespace

QString RuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!dir.isEmpty()) return dir;
    }
    return OwnFolder();
}

void ProvideRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const QString own = OwnFolder();
    if (!own.isEmpty()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own));
}

}  // namespace korvin
