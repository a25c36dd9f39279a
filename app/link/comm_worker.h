// The communication worker: the only code that talks to the instrument.
//
// One cycle (RunCycle) sleeps twice for 5 ms, posts UWM_CLOCK when the
// calendar second changed, steps the clock-synchronisation, connection,
// real-time, Standard memory and Average memory machines in this order and
// then runs a requested memory clear.  CommWorkerProc is the whole thread:
// it waits for the main window's slot, initialises the shared words, runs
// cycles until slot 0 is empty again and frees the real-time store.
//
// Tests construct a CommWorker with a manual clock and a recording sink,
// call Initialise() and then RunCycle() as often as they like.
#pragma once

#include <memory>

#include "app/link/link_clock.h"
#include "app/link/notice_sink.h"

class CommWorker {
public:
    CommWorker(LinkClock& clock, NoticeSink& sink);
    ~CommWorker();
    CommWorker(const CommWorker&) = delete;
    CommWorker& operator=(const CommWorker&) = delete;

    // Resets the shared words (ResetLinkWords at the clock's second) and the
    // machines' own state, then sets the connect request and takes the
    // minute mark.
    void Initialise();
    // One worker cycle, sleeps included.
    void RunCycle();
    // The whole thread: workerRunning, wait for slot 0, Initialise, cycles
    // while slot 0 is occupied, FreeAllBlocks, workerRunning = 0.  Returns 0.
    int Run();

    struct Machines;

private:
    LinkClock& clock_;
    NoticeSink& sink_;
    std::unique_ptr<Machines> m_;
};

// The thread function: Run() of a worker on the given clock and sink.
int CommWorkerProc(LinkClock& clock, NoticeSink& sink);

// Starts CommWorkerProc on its own std::thread (workerRunning is 1 when this
// returns).  Returns false if a worker thread is already running.  The clock
// defaults to SystemLinkClock(); clock and sink must outlive the thread.
bool StartCommWorker(NoticeSink& sink, LinkClock* clock = nullptr);
// Ends the worker as closing the main window does: clears NotifyWindows slot
// 0 and joins the thread.
void StopCommWorker();
// Waits until the worker thread has ended (it ends once NotifyWindows slot
// 0 is empty) and joins it.  Does nothing when no thread was started.
void JoinCommWorker();
