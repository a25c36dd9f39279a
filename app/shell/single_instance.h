// One running copy per user.
//
// A QLockFile in the user's runtime folder marks the running copy; a lock
// left by a copy that crashed is stale (its process is gone, or it died
// before it wrote its lock file) and is taken over, so a crash never blocks
// the next start.  The running copy listens on a per-user local socket
// (activation_channel.h); a second start connects to it, asks it to bring
// its main window to the front (UWM_ACTIVATE to the window in NotifyWindows
// slot 0, via the NoticeRouter) and ends.  While the first copy is still
// loading (no main window yet) or importing a settings file, the request has
// no effect.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace korvin {

class ActivationListener;

class SingleInstance : public QObject {
public:
    // name defaults to DefaultInstanceName().
    explicit SingleInstance(QString name = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock; true for the first copy.  The first copy starts
    // listening for activation requests at once.  A second copy sends its
    // request (or nothing, if the first does not listen yet) and gets false.
    bool Acquire();
    // Stops listening and gives up the lock (also done by the destructor).
    void Release();

    bool IsFirst() const { return first_; }
    // Whether this copy holds the lock (and listens): false after an
    // Acquire that found no private runtime folder, or no lock could be made
    // there, and so let this copy run without the check.
    bool HasChannel() const { return lock_ != nullptr; }
    // The lock file and socket paths of this instance name; empty when no
    // private runtime folder can be had.
    QString LockPath() const;
    QString SocketPath() const;

    // "TAVELCO-KORVIN".
    static QString DefaultInstanceName();
    // Asks the copy listening on socketPath to come to the front; false
    // when no copy listens.  Waits at most timeoutMs.
    static bool RequestActivation(const QString& socketPath, int timeoutMs = 1000);

private:
    QString name_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<ActivationListener> listener_;
    bool first_ = false;
};

}  // namespace korvin
