// The communication worker: the only code that talks to the instrument.
//
// One cycle (RunCycle) waits until something is due, posts UWM_CLOCK when
// the calendar second changed, steps the clock-synchronisation, connection,
// real-time, Standard memory and Average memory machines in this order and
// then runs a requested memory clear.  CommWorkerProc is the whole thread:
// it waits for the main window's slot, initialises the shared words, runs
// cycles until slot 0 is empty again and frees the real-time store.
//
// The wait: after every cycle each machine says when it next needs a step
// (NextStep): at once in the middle of a sequence, within 10 ms when it
// follows the instrument or a download's end, at a deadline, or only when
// a request comes.  The worker waits on its wake-up (WorkerWake) until
// the earliest of these and the next calendar second, through the clock;
// a request flag set, a window slot changed or the main window gone ends
// the wait at once.  Connected and idle, it wakes once a second.
//
// Tests construct a CommWorker with a manual clock and a recording sink,
// call Initialise() and then RunCycle() as often as they like; the manual
// clock decides how far each wait moves its time.
#pragma once

#include <atomic>
#include <memory>

#include "app/link/link_clock.h"
#include "app/link/link_wake.h"
#include "app/link/next_step.h"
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
    // One worker cycle: the wait for the next step due, then the cycle.
    void RunCycle();
    // When the machines next need a step, as they stand now (the clock
    // second not included).
    NextStep Next() const;
    // The deadline the next cycle waits for: the earliest step due or the
    // next calendar second; now when something is due at once.
    LinkTime NextCycleTime() const;
    // The whole thread: workerRunning, wait for slot 0, Initialise, cycles
    // while slot 0 is occupied, FreeAllBlocks, workerRunning = 0.  Returns 0.
    int Run();
    // The program waits for the worker to end: a Run that has not yet seen
    // a main window ends at once. (A main window that opened and closed
    // before the worker first looked at its slot leaves the slot empty, as
    // if it had never opened: without this the worker would wait for it
    // for ever.) Any thread.
    void AskEnd();

    struct Machines;

private:
    LinkClock& clock_;
    NoticeSink& sink_;
    LinkWake& wake_;
    LinkTime cycleStart_;  // when the last cycle began
    std::unique_ptr<Machines> m_;
    std::atomic<bool> endAsked_{false};
};

// The thread function: Run() of a worker on the given clock and sink.
int CommWorkerProc(LinkClock& clock, NoticeSink& sink);

// Starts a worker's Run() on its own std::thread, as CommWorkerProc would
// run it (workerRunning is 1 when this returns).  Returns false if a worker thread is already
// running.  The clock defaults to SystemLinkClock(); clock and sink must outlive the thread.
bool StartCommWorker(NoticeSink& sink, LinkClock* clock = nullptr);
// Ends the worker as closing the main window does: clears NotifyWindows slot
// 0 and joins the thread.
void StopCommWorker();
// Waits until the worker thread has ended (it ends once NotifyWindows slot
// 0 is empty) and joins it; a worker that has not yet seen a main window
// ends at once (AskEnd).  Does nothing when no thread was started.
void JoinCommWorker();
