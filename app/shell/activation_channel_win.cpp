// The activation channel on Windows: a named pipe through Qt's local
// socket classes.
#include <QLocalServer>
#include <QLocalSocket>

#include "app/shell/activation_channel.h"

namespace korvin {
namespace {

constexpr char kRequest[] = "ACTIVATE";

class PipeListener final : public ActivationListener {
public:
    explicit PipeListener(std::function<void()> onActivate) : onActivate_(std::move(onActivate)) {
        // Set before Listen, because QLocalServer applies these options when it creates the pipe.
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { Accept(); });
    }
    bool Listen(const QString& path) {
        QLocalServer::removeServer(path);
        return server_.listen(path);
    }

private:
    void Accept() {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            // The lambda is copied into both connections, so the flag is shared between the
            // copies: whichever sees the request first sets it, and one client calls onActivate_
            // at most once.
            auto activated = std::make_shared<bool>(false);
            auto handle = [this, socket, activated] {
                if (!*activated && socket->readAll().contains(kRequest)) {
                    *activated = true;
                    onActivate_();
                }
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, handle);
            // Bytes may still be buffered when the client hangs up, so they are checked before the
            // socket goes. deleteLater is needed because the socket is still emitting this signal.
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, handle] {
                handle();
                socket->deleteLater();
            });
            // Data that arrived before readyRead was connected may raise no further signal, so it
            // is handled here.
            if (socket->bytesAvailable() > 0) handle();
        }
    }

    std::function<void()> onActivate_;
    QLocalServer server_;
};

}  // namespace

std::unique_ptr<ActivationListener> ListenForActivation(const QString& path,
                                                        std::function<void()> onActivate) {
    auto listener = std::make_unique<PipeListener>(std::move(onActivate));
    if (!listener->Listen(path)) return nullptr;
    return listener;
}

bool SendActivation(const QString& path, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // Sends the 8 letters without the terminating zero.
    socket.write(kRequest, sizeof kRequest - 1);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // Waits only while the close is still pending. With the two waits above, the call can block
    // for about three times timeoutMs.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return sent;
}

}  // namespace korvin
