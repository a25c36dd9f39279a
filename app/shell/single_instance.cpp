#include "app/shell/single_instance.h"

#include <QLocalSocket>
#include <QThread>

#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/notice_router.h"
#include "app/shell/runtime_folder.h"

namespace korvin {
namespace {

constexpr char kActivateRequest[] = "ACTIVATE\n";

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
    return RuntimeFolder() + QLatin1Char('/') + name_ + QStringLiteral(".lock");
}

QString SingleInstance::SocketPath() const {
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: make it per user.
    return name_ + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#else
    return RuntimeFolder() + QLatin1Char('/') + name_ + QStringLiteral(".socket");
#endif
}

bool SingleInstance::Acquire() {
    lock_ = std::make_unique<QLockFile>(LockPath());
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
        }
    }
    first_ = true;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Held lock: a socket file left here belongs to a copy that crashed.
    QLocalServer::removeServer(SocketPath());
    if (server_->listen(SocketPath())) {
        connect(server_.get(), &QLocalServer::newConnection, this,
                &SingleInstance::OnNewConnection);
    } else {
        server_.reset();
    }
    return true;
}

void SingleInstance::Release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        auto handle = [socket] {
            // Several requests in one connection still activate once.
            if (socket->readAll().contains("ACTIVATE")) ActivateMainWindow();
        };
        connect(socket, &QLocalSocket::readyRead, socket, handle);
        connect(socket, &QLocalSocket::disconnected, socket, [socket, handle] {
            handle();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) handle();
    }
}

bool SingleInstance::RequestActivation(const QString& socketPath, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kActivateRequest, sizeof kActivateRequest - 1);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return sent;
}

}  // namespace korvin
