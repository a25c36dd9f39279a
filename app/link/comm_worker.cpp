#include "app/link/comm_worker.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "app/data/real_store.h"
#include "app/link/conn_machine.h"
#include "app/link/link_state.h"
#include "app/link/maintenance.h"
#include "app/link/mem_machine.h"
#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "app/link/real_machine.h"

// Defined here so that the header needs no machine types; the machines keep their own state from
// cycle to cycle.
struct CommWorker::Machines {
    SyncMachine sync;
    ConnMachine conn;
    RealMachine real;
    MemMachine standard{MemKind::Standard};
    MemMachine average{MemKind::Average};
};

CommWorker::CommWorker(LinkClock& clock, NoticeSink& sink)
    : clock_(clock), sink_(sink), wake_(WorkerWake()), m_(std::make_unique<Machines>()) {}

// Must stay in this file: destroying the unique_ptr needs the complete Machines type.
CommWorker::~CommWorker() = default;

void CommWorker::Initialise() {
    cycleStart_ = clock_.Now();
    ResetLinkWords(cycleStart_.seconds);
    m_->real.Reset();
    LinkRequests.connect.store(1);
    // The minute mark is read from the clock once more, after the reset.
    LinkStatus.lastMinute.store(clock_.Now().seconds);
}

void CommWorker::RunCycle() {
    clock_.WaitUntil(NextCycleTime(), wake_);

    LinkContext ctx{clock_, sink_};
    // Taken after the wait, so the cycle and the deadlines computed from it in Next() use the time
    // the work really began.
    cycleStart_ = clock_.Now();
    const std::int64_t now = cycleStart_.seconds;
    LinkStatus.now.store(now);
    if (now != LinkStatus.lastSecond.load()) {
        // Compares whole minutes, not elapsed time: a mark of 119 and a now of 120 give 1 and 2,
        // so a new minute is posted after one second. A clock set back into another minute counts
        // too.
        const bool minute = now / 60 != LinkStatus.lastMinute.load() / 60;
        if (minute) LinkStatus.lastMinute.store(now);
        LinkStatus.lastSecond.store(now);
        ctx.Post(UWM_CLOCK, minute ? 1u : 0u);
    }

    m_->sync.Step(ctx);
    m_->conn.Step(ctx);
    m_->real.Step(ctx);
    m_->standard.Step(ctx);
    m_->average.Step(ctx);

    if (TakeRequest(LinkRequests.stdClear)) RunClearCommand(ctx, kSelectStdMemory);
    if (TakeRequest(LinkRequests.aveClear)) RunClearCommand(ctx, kSelectAveMemory);
}

NextStep CommWorker::Next() const {
    return m_->sync.Next()
        .Earliest(m_->conn.Next())
        .Earliest(m_->real.Next(cycleStart_))
        .Earliest(m_->standard.Next(cycleStart_))
        .Earliest(m_->average.Next(cycleStart_))
        .Earliest(NextStep::NowIf(LinkRequests.stdClear.load() != 0 ||
                                  LinkRequests.aveClear.load() != 0));
}

LinkTime CommWorker::NextCycleTime() const {
    const LinkTime now = clock_.Now();
    // UWM_CLOCK is due at the next calendar second (at once if the second
    // changed during the last cycle).  Counted from now, it also bounds the
    // wait when the calendar clock was set back.
    NextStep next = now.seconds != LinkStatus.lastSecond.load()
                        ? NextStep::Now()
                        : NextStep::At({now.seconds + 1, 0}).Earliest(Next());
    return next.IsNow() ? now : next.When();
}

int CommWorker::Run() {
    workerRunning.store(1);
    // Storing the main window wakes the wait; the deadline is only a
    // safeguard.
    while (NotifyWindows[kSlotMain].load() == 0) {
        if (endAsked_.load()) {
            // Nothing was started: no instrument opened, no block made.
            workerRunning.store(0);
            return 0;
        }
        clock_.WaitUntil(AddMillis(clock_.Now(), kCycleMs), wake_);
    }
    Initialise();
    while (NotifyWindows[kSlotMain].load() != 0) RunCycle();
    FreeAllBlocks();
    workerRunning.store(0);
    return 0;
}

void CommWorker::AskEnd() {
    endAsked_.store(true);
    wake_.Notify();
}

int CommWorkerProc(LinkClock& clock, NoticeSink& sink) {
    CommWorker worker(clock, sink);
    return worker.Run();
}

namespace {
// The worker StartCommWorker started and its thread.
std::mutex threadMutex;
std::unique_ptr<CommWorker> startedWorker;  // under threadMutex
std::thread workerThread;                   // under threadMutex
}  // namespace

bool StartCommWorker(NoticeSink& sink, LinkClock* clock) {
    std::lock_guard<std::mutex> lock(threadMutex);
    if (workerThread.joinable()) return false;
    LinkClock& c = clock != nullptr ? *clock : SystemLinkClock();
    workerRunning.store(1);
    startedWorker = std::make_unique<CommWorker>(c, sink);
    workerThread = std::thread([worker = startedWorker.get()] { worker->Run(); });
    return true;
}

void JoinCommWorker() {
    std::lock_guard<std::mutex> lock(threadMutex);
    if (!workerThread.joinable()) return;
    startedWorker->AskEnd();
    workerThread.join();
    startedWorker.reset();
}

void StopCommWorker() {
    // The slot must be emptied first; joining before that would wait for a loop that has no reason
    // to end.
    NotifyWindows[kSlotMain].store(0);
    JoinCommWorker();
}
