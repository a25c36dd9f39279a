// The words shared between the windows and the communication worker.
//
// Every field is one word with a single writer at a time; plain atomic loads
// and stores are all either side does, no lock is taken for them.
//  - LinkRequests: windows set a flag to 1, the worker takes it (clears it)
//    and acts.  Setting a flag wakes the worker (WorkerWake), so it acts at
//    once.
//  - LinkStatus: written by the worker only, read by windows when they paint.
//  - ShownStates: the states the windows last took in from the notices;
//    the worker only initialises them.
//  - NotifyWindows: one slot per window, 0 = empty; each window fills and
//    clears its own slot on the UI thread, the worker reads them.  An empty
//    slot 0 (main window) tells the worker to end; every store to a slot
//    wakes the worker, so it starts and ends at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "app/link/link_wake.h"

enum class ConnState : std::int32_t {
    Idle = 0,
    Requested = 1,
    Probing = 2,
    Handshake = 3,
    Closing = 4
};

enum class RealState : std::int32_t {
    Ready = 0,
    Starting = 1,
    Running = 2,
    Stopping = 3,
    TimeUp = 4,
    Offline = 5
};

enum class MemState : std::int32_t { Ready = 0, Starting = 1, Reading = 2, Ended = 3, Offline = 4 };

// The value 2 is not used.
enum class SyncState : std::int32_t { Idle = 0, Sending = 1, Done = 3, Failed = 4 };

// One request flag: an atomic word whose store of a non-zero value also
// wakes the worker.  Used like std::atomic<int> (store, load, exchange).
class RequestFlag {
public:
    void store(int value, std::memory_order order = std::memory_order_seq_cst) noexcept {
        word_.store(value, order);
        if (value != 0) WorkerWake().Notify();
    }
    int load(std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return word_.load(order);
    }
    int exchange(int value, std::memory_order order = std::memory_order_seq_cst) noexcept {
        const int previous = word_.exchange(value, order);
        if (value != 0) WorkerWake().Notify();
        return previous;
    }

private:
    std::atomic<int> word_{0};
};

struct LinkRequestFlags {
    RequestFlag connect;
    // With connect: an open device is closed before the instrument is looked
    // for again (another device was chosen).
    RequestFlag reopen;
    RequestFlag timeSync;
    RequestFlag realStart;
    RequestFlag realStop;
    RequestFlag stdDownload;
    RequestFlag stdAbort;
    RequestFlag aveDownload;
    RequestFlag aveAbort;
    RequestFlag stdClear;
    RequestFlag aveClear;
};

struct LinkStatusWords {
    std::atomic<int> deviceOpen{0};
    std::atomic<ConnState> connState{ConnState::Idle};
    std::atomic<RealState> realState{RealState::Offline};
    std::atomic<MemState> stdState{MemState::Offline};
    std::atomic<MemState> aveState{MemState::Offline};
    std::atomic<SyncState> syncState{SyncState::Idle};
    // 10 ms steps left before Done or Failed return to Idle (worked out from
    // the time the result shows until); -1 at start.
    std::atomic<int> syncCountdown{-1};
    std::atomic<int> stdCount{0};
    std::atomic<int> aveCount{0};
    std::atomic<int> stdHasData{0};
    std::atomic<int> aveHasData{0};
    std::atomic<int> lowBattery{0};
    std::atomic<std::int64_t> now{0};
    std::atomic<std::int64_t> lastSecond{0};
    std::atomic<std::int64_t> lastMinute{0};
};

struct ShownStateWords {
    std::atomic<int> connection{0};
    std::atomic<RealState> realState{RealState::Offline};
    std::atomic<MemState> stdState{MemState::Offline};
    std::atomic<MemState> aveState{MemState::Offline};
    std::atomic<int> event{0};
    std::atomic<SyncState> syncState{SyncState::Idle};
};

// Window slots of NotifyWindows (the same numbering as the placement records).
enum WindowSlot : int {
    kSlotMain = 0,
    kSlotUsbMode = 1,
    kSlotGraph = 2,
    kSlotStdMemory = 3,
    kSlotAveMemory = 4,
    kWindowSlotCount = 5
};

using WindowHandle = std::uintptr_t;  // opaque to the worker; 0 = empty slot

// One slot of NotifyWindows: an atomic handle whose every store wakes the
// worker (a main window that comes or goes starts or ends it).
class WindowSlotWord {
public:
    void store(WindowHandle window, std::memory_order order = std::memory_order_seq_cst) noexcept {
        word_.store(window, order);
        WorkerWake().Notify();
    }
    WindowHandle load(std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return word_.load(order);
    }

private:
    std::atomic<WindowHandle> word_{0};
};

extern LinkRequestFlags LinkRequests;
extern LinkStatusWords LinkStatus;
extern ShownStateWords ShownStates;
extern std::array<WindowSlotWord, kWindowSlotCount> NotifyWindows;
// 1 while the worker runs.
extern std::atomic<int> workerRunning;

// Puts LinkRequests, LinkStatus and ShownStates back to their start values:
// no request pending, the instrument closed and every machine offline or
// idle, no counts, syncCountdown -1 and the three clock marks at now.  The
// worker does this when it starts; NotifyWindows and workerRunning are left
// alone.
void ResetLinkWords(std::int64_t now = 0);

// The worker's way of consuming a request flag: true if it was set; it is
// clear afterwards.
inline bool TakeRequest(RequestFlag& flag) {
    return flag.exchange(0) != 0;
}
