// The channel by which a later start of the program asks the running copy
// to come to the front: the running copy listens on a per-user local socket
// (a named pipe on Windows); a later copy connects, sends one request and
// goes.  The request is the text "ACTIVATE"; a connection that carries it
// activates once, however often it repeats it.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace korvin {

// Listening; stops when destroyed.
class ActivationListener {
public:
    virtual ~ActivationListener() = default;
};

// Starts listening on path for the current user only, after removing what a
// copy that crashed may have left there; onActivate runs on the calling
// (UI) thread for every request.  Null when it cannot listen.
std::unique_ptr<ActivationListener> ListenForActivation(const QString& path,
                                                        std::function<void()> onActivate);

// Sends one request to the copy listening on path; false when none listens.
// Waits at most timeoutMs.
bool SendActivation(const QString& path, int timeoutMs);

}  // namespace korvin
