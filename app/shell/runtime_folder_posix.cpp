// The runtime folder on POSIX systems: XDG_RUNTIME_DIR through Qt, or
// <temporary folder>/runtime-<uid>, owned by the user and mode 0700.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>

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

}  // namespace

QString RuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!dir.isEmpty()) return dir;
    }
    const QString own = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(getuid());
    return PrivateFolder(own) ? own : QDir::tempPath();
}

void ProvideRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const QString own = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(getuid());
    if (PrivateFolder(own)) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own));
}

}  // namespace korvin
