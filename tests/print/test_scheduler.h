// A CUPS scheduler of the test's own: cupsd run in the foreground as a
// normal process of the test's user, in a temporary folder with its own
// configuration, socket, spool, cache, state and log folders, beside any
// system print service.  Clients reach it through CUPS_SERVER=<socket>.
//
// Its queues print through the cups-filters Generic PDF driver onto a file
// device: each job's PDF, as the driver makes it for the printer, lands in
// OutputOf(queue) in the test's folder.  (The cups-pdf backend is no use
// here: it writes into the job owner's home from the password file, which
// for root is /root/PDF whatever the test's HOME, and it only runs under a
// scheduler that runs as root.)
#pragma once

#include <memory>
#include <string>

#include "tests/print/test_processes.h"

namespace korvin::printtest {

class TestScheduler {
public:
    // Starts the scheduler and waits until it answers.
    TestScheduler();
    ~TestScheduler();
    TestScheduler(const TestScheduler&) = delete;
    TestScheduler& operator=(const TestScheduler&) = delete;

    // Why the scheduler is not running; empty when it is.
    const std::string& Problem() const { return problem_; }
    bool Running() const { return problem_.empty(); }

    const std::string& Socket() const { return socket_; }
    // "CUPS_SERVER=<socket>", for the client tools.
    std::string ServerEnv() const { return "CUPS_SERVER=" + socket_; }

    // Points this process's print clients at the scheduler: CUPS_SERVER
    // set, LPDEST and PRINTER (which name a default of their own) unset.
    // Call only while no print is under way.
    void Use() const;

    // Adds an enabled queue on the Generic PDF driver with A4 paper that
    // writes every job to OutputOf(name).  Returns an error text, empty on
    // success.
    std::string AddPdfQueue(const std::string& name);
    // Makes the queue the scheduler's default destination.
    std::string MakeDefault(const std::string& name);

    std::string OutputOf(const std::string& name) const;
    // The scheduler's copy of the queue's driver file.
    std::string DriverOf(const std::string& name) const;

    // Jobs of the queue in the state lpstat -W names ("completed",
    // "not-completed", "all"); -1 when lpstat fails.
    int JobCount(const std::string& which, const std::string& queue) const;

    // The end of the scheduler's error log, for failure messages.
    std::string LogTail() const;

private:
    std::string folder_;
    std::string socket_;
    std::string problem_;
    std::unique_ptr<HelperProcess> cupsd_;
};

}  // namespace korvin::printtest
