#include "app/shell/single_instance.h"

#include <QThread>

#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/activation_channel.h"
#include "app/shell/notice_router.h"
#include "app/shell/runtime_folder.h"

namespace korvin {
namespace {

void ActivateMainWindow() {
    NoticeRouter* router = NoticeRouter::Instance();
    if (!router) return;
    const WindowHandle main = router->HandleOf(kSlotMain);
    // No main window yet (still loading) or no more (closing): no effect.
    if (main != 0) router->Post(main, UWM_ACTIVATE, 0, 0);
}

// A lock file whose holder nobody can find: it is empty or unreadable (the
// holder died between creating and writing it), or names another host.  The
// lock file's own test of a running holder cannot decide on such a file, and
// since a running copy's lock never ages it would block every start.  The
// holder of a live lock keeps the file locked at the system level as long as
// it runs, so removing fails while it lives; the short wait lets a copy that
// has just created the file take that lock first.
bool TakeOverUnheldLock(QLockFile& lock) {
    QThread::msleep(50);
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(name.isEmpty() ? DefaultInstanceName() : std::move(name)) {}

SingleInstance::~SingleInstance() {
    Release();
}

QString SingleInstance::DefaultInstanceName() {
    return QStringLiteral("TAVELCO-KORVIN");
}

QString SingleInstance::LockPath() const {
    const QString folder = RuntimeFolder();
    if (folder.isEmpty()) return {};
    return folder + QLatin1Char('/') + name_ + QStringLiteral(".lock");
}

QString SingleInstance::SocketPath() const {
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: make it per user.
    return name_ + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#else
    const QString folder = RuntimeFolder();
    if (folder.isEmpty()) return {};
    return folder + QLatin1Char('/') + name_ + QStringLiteral(".socket");
#endif
}

bool SingleInstance::Acquire() {
    first_ = true;
    const QString lockPath = LockPath();
    // No private folder: a lock or a socket anywhere else could be taken
    // or answered by another user; run without the check.
    if (lockPath.isEmpty()) return true;
    lock_ = std::make_unique<QLockFile>(lockPath);
    // A running copy's lock never ages; only a lock whose process has gone
    // is stale.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) {
            // A running copy listens from the moment it holds the lock.
            if (RequestActivation(SocketPath()) || !TakeOverUnheldLock(*lock_)) {
                lock_.reset();
                first_ = false;
                return false;
            }
        } else {
            // The lock cannot be made at all (no writable folder): run
            // without the check rather than never start.
            lock_.reset();
            return true;
        }
    }
    // Held lock: a socket left here belongs to a copy that crashed.
    listener_ = ListenForActivation(SocketPath(), &ActivateMainWindow);
    return true;
}

void SingleInstance::Release() {
    listener_.reset();
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

bool SingleInstance::RequestActivation(const QString& socketPath, int timeoutMs) {
    return SendActivation(socketPath, timeoutMs);
}

}  // namespace korvin
