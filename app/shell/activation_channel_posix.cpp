// The activation channel on POSIX systems: a Unix-domain stream socket in
// the user's runtime folder, watched on the UI thread's event loop.  Plain
// sockets keep the program free of Qt's network library and its
// dependencies, which a start would otherwise load for this one socket.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <map>

#include "app/shell/activation_channel.h"

namespace korvin {
namespace {

constexpr char kRequest[] = "ACTIVATE";

bool ToAddress(const QString& path, sockaddr_un& addr) {
    const QByteArray native = QFile::encodeName(path);
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (native.isEmpty() || static_cast<std::size_t>(native.size()) >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    return true;
}

class SocketListener final : public ActivationListener {
public:
    SocketListener(int fd, QByteArray path, std::function<void()> onActivate)
        : fd_(fd),
          path_(std::move(path)),
          onActivate_(std::move(onActivate)),
          notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { Accept(); });
    }

    ~SocketListener() override {
        // Each notifier goes before its socket is closed.
        notifier_.reset();
        for (auto& [fd, client] : clients_) {
            client.notifier.reset();
            ::close(fd);
        }
        ::close(fd_);
        ::unlink(path_.constData());
    }

private:
    struct Client {
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray received;
        bool activated = false;
    };

    void Accept() {
        for (;;) {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            Client& client = clients_[fd];
            client.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(client.notifier.get(), &QSocketNotifier::activated,
                             client.notifier.get(), [this, fd] { Read(fd); });
        }
    }

    void Read(int fd) {
        auto it = clients_.find(fd);
        if (it == clients_.end()) return;
        Client& client = it->second;
        char buffer[256];
        bool ended = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                // Only the tail that could still complete the request is kept.
                client.received.append(buffer, static_cast<qsizetype>(n));
                if (!client.activated && client.received.contains(kRequest)) {
                    client.activated = true;
                    onActivate_();
                }
                client.received = client.received.right(sizeof kRequest);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        if (ended) {
            client.notifier->setEnabled(false);
            // The notifier may be the one calling: delete it once it returns.
            client.notifier.release()->deleteLater();
            clients_.erase(it);
            ::close(fd);
        }
    }

    int fd_;
    QByteArray path_;
    std::function<void()> onActivate_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, Client> clients_;
};

}  // namespace

std::unique_ptr<ActivationListener> ListenForActivation(const QString& path,
                                                        std::function<void()> onActivate) {
    sockaddr_un addr;
    if (!ToAddress(path, addr)) return nullptr;
    // Whoever listened here before has crashed: the caller holds the lock.
    ::unlink(addr.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // Created for the user alone, as the runtime folder is.
    const mode_t previous = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(previous);
    if (!bound || ::listen(fd, 8) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SocketListener>(fd, QByteArray(addr.sun_path), std::move(onActivate));
}

bool SendActivation(const QString& path, int timeoutMs) {
    sockaddr_un addr;
    if (!ToAddress(path, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool sent = false;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // A full backlog makes a non-blocking connect wait; give it the time.
    if (rc != 0 && (errno == EAGAIN || errno == EINPROGRESS)) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        rc = ::poll(&p, 1, timeoutMs) == 1 &&
                     ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0
                 ? 0
                 : -1;
    }
    if (rc == 0) {
        const std::size_t length = sizeof kRequest - 1;
        pollfd p{fd, POLLOUT, 0};
        sent = ::poll(&p, 1, timeoutMs) == 1 &&
               ::send(fd, kRequest, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
    }
    ::close(fd);
    return sent;
}

}  // namespace korvin
