// The fault matrix: every request of every sequence fails in turn (an
// error, a short reply, a short or stalled pipe read), and every state of
// every machine is the starting point of at least one row.  Each row checks
// the failure codes posted, the states the machine goes through, that the
// run ends within its cycles (stalled reads end by the simulator's timeout
// on the shared manual clock), that a block keeps the records it had, that a
// failed download leaves the image alone, and that no pipe is left open.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "app/data/acq_settings.h"
#include "app/data/mem_images.h"
#include "app/data/real_store.h"
#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "app/link/real_machine.h"
#include "tests/link/link_harness.h"
#include "usblib/korvinusb.h"

namespace sim = korvin::sim;
using Params = std::vector<std::uint32_t>;

namespace {

// Conn, Real, Std, Ave and Sync publish a state in LinkStatus. Clear has none: it does its whole
// sequence in the cycle that takes the request, so its rows are judged by codes, counts and flags
// instead of a trace.
enum class Machine { Conn, Real, Std, Ave, Sync, Clear };

const char* MachineName(Machine m) {
    switch (m) {
        case Machine::Conn:
            return "conn";
        case Machine::Real:
            return "real";
        case Machine::Std:
            return "std";
        case Machine::Ave:
            return "ave";
        case Machine::Sync:
            return "sync";
        case Machine::Clear:
            return "clear";
    }
    return "?";
}

// Reads the state the worker last published, as a plain number, so that one trace type serves
// machines with different state enums. Clear yields a constant 0, which matches the from value of
// its rows and keeps their traces empty.
int StateOf(Machine m) {
    switch (m) {
        case Machine::Conn:
            return static_cast<int>(LinkStatus.connState.load());
        case Machine::Real:
            return static_cast<int>(LinkStatus.realState.load());
        case Machine::Std:
            return static_cast<int>(LinkStatus.stdState.load());
        case Machine::Ave:
            return static_cast<int>(LinkStatus.aveState.load());
        case Machine::Sync:
            return static_cast<int>(LinkStatus.syncState.load());
        case Machine::Clear:
            return 0;
    }
    return -1;
}

// State numbers, written as the rows name them.
template <typename State>
constexpr int Number(State state) {
    return static_cast<int>(state);
}
constexpr int cIdle = Number(ConnState::Idle);
constexpr int cRequested = Number(ConnState::Requested);
constexpr int cProbing = Number(ConnState::Probing);
constexpr int cHandshake = Number(ConnState::Handshake);
constexpr int cClosing = Number(ConnState::Closing);
constexpr int rReady = Number(RealState::Ready);
constexpr int rStarting = Number(RealState::Starting);
constexpr int rRunning = Number(RealState::Running);
constexpr int rStopping = Number(RealState::Stopping);
constexpr int rTimeUp = Number(RealState::TimeUp);
constexpr int rOffline = Number(RealState::Offline);
constexpr int mReady = Number(MemState::Ready);
constexpr int mStarting = Number(MemState::Starting);
constexpr int mReading = Number(MemState::Reading);
constexpr int mEnded = Number(MemState::Ended);
constexpr int mOffline = Number(MemState::Offline);
constexpr int sIdle = Number(SyncState::Idle);
constexpr int sSending = Number(SyncState::Sending);
constexpr int sDone = Number(SyncState::Done);
constexpr int sFailed = Number(SyncState::Failed);

// Connects, then starts a measurement and lets it run. The first two cycles take the request
// through Starting into Running, and the other 30 are 300 ms of sampling. Callers pass timeLimit 0
// for a run that must go on and 1 for one that is to reach TimeUp.
void StartRunning(LinkHarness& h, int timeLimit) {
    sim::SampleModel model;
    model.sequence = {100.0f};
    sim::SetSampleModel(model);
    h.Connect();
    // The settings are in place before realStart is raised, because the worker may take the
    // request in the very next cycle.
    acqSettings.measIntervalIndex = 1;
    acqSettings.displayIntervalIndex = 3;
    acqSettings.timeLimit = timeLimit;
    LinkRequests.realStart.store(1);
    h.Cycle(2 + 30);
}

// Any machine other than Std gets the Average flag, so this is called just for the two memory
// machines.
RequestFlag& DownloadFlag(Machine m) {
    return m == Machine::Std ? LinkRequests.stdDownload : LinkRequests.aveDownload;
}

// Drives a fresh worker until machine m is in state from.
void Reach(LinkHarness& h, Machine m, int from) {
    // The cycle counts follow the machines step by step, so a state added to a sequence shifts
    // them. A wrong count is caught by the caller, which compares the state reached with from.
    // Failure codes posted on the way belong to the setup and are dropped there too.
    switch (m) {
        case Machine::Conn:
            if (from == cIdle) h.Connect();
            if (from == cRequested) {
                h.Connect();
                LinkRequests.connect.store(1);
                h.Cycle();
            }
            // A fresh worker starts connecting without a request: it is in Probing after two
            // cycles and in Handshake after three.
            if (from == cProbing) h.Cycle(2);
            if (from == cHandshake) h.Cycle(3);
            if (from == cClosing) {
                // Closing is reached through a failed handshake. The fault is good for one probe
                // and is used up in the fourth cycle, so it does not disturb the row itself.
                sim::FailRequest(REQ_CONNECT_PROBE, 1);
                h.Cycle(4);
            }
            break;
        case Machine::Real:
            if (from == rOffline) {
                // Offline needs a worker that never connected, so the instrument is taken away
                // before the first cycle.
                sim::SetPresent(false);
                h.Cycle(4);
            }
            if (from == rReady) h.Connect();
            if (from == rStarting) {
                h.Connect();
                LinkRequests.realStart.store(1);
                h.Cycle();
            }
            if (from == rRunning) StartRunning(h, 0);
            if (from == rStopping) {
                StartRunning(h, 0);
                LinkRequests.realStop.store(1);
                h.Cycle();
            }
            if (from == rTimeUp) {
                StartRunning(h, 1);
                // The end of the run depends on the clock and not on a fixed number of steps, so
                // this waits for the state instead of counting cycles.
                h.CycleUntil([] { return LinkStatus.realState.load() == RealState::TimeUp; });
            }
            break;
        case Machine::Std:
        case Machine::Ave:
            if (from == mOffline) {
                sim::SetPresent(false);
                h.Cycle(4);
                break;
            }
            h.Connect();
            if (from == mStarting || from == mReading || from == mEnded) {
                DownloadFlag(m).store(1);
                h.Cycle();
            }
            if (from == mReading) h.Cycle();
            // Ended is reached by an abort straight from Starting: one cycle takes the download,
            // the next sees the abort. No memory is read on this path.
            if (from == mEnded) {
                (m == Machine::Std ? LinkRequests.stdAbort : LinkRequests.aveAbort).store(1);
                h.Cycle();
            }
            break;
        case Machine::Sync:
            h.Connect();
            // Armed before the request is raised. The first cycle only enters Sending; the second
            // sends the clock and ends in Failed, or in Done when no fault is set.
            if (from == sFailed) sim::FailRequest(REQ_SET_CLOCK, 1);
            if (from != sIdle) {
                LinkRequests.timeSync.store(1);
                h.Cycle();
            }
            if (from == sDone || from == sFailed) h.Cycle();
            break;
        case Machine::Clear:
            // Only the connection is made here. The row's own act raises the clear request, after
            // its fault is armed.
            h.Connect();
            break;
    }
}

// One experiment: bring the machine to from, call act, run the given cycles, then compare. Codes
// must match exactly and in order, so an empty list demands that no failure is posted. The trace
// leaves out from itself, so an empty trace means that the machine never moved.
struct Row {
    Machine machine;
    int from;
    const char* fault;          // what goes wrong
    std::function<void()> act;  // the fault, and any request that makes it matter
    int cycles;
    Params codes;            // UWM_COMM_ERROR codes, in order
    std::vector<int> trace;  // the machine's states after from, each change once
};

// The instrument disappears without notice. The connection machine keeps deviceOpen at 1, so the
// other machines still try their requests and meet the failure themselves.
void Vanish() {
    sim::SetPresent(false);
}
// As Vanish, but with the device change raised, so the connection machine probes, finds nothing
// and closes within a few cycles. The dependent machines then go to Offline.
void DeviceGone() {
    sim::SetPresent(false);
    LinkRequests.connect.store(1);
}
// Takes the pipe from the test's side, so that the worker's own attempt to open one fails.
// RunEveryRow closes it again after the cycles of the row.
void BlockPipe() {
    ASSERT_EQ(OpenPipe(2), 1);
}

// Failed commands such as connect, setting, select or clear are expected as S; a failed or short
// probe, query or status and a short or stalled memory read as R.
constexpr std::uint32_t S = kFailSend;
constexpr std::uint32_t R = kFailReceive;
// The most cycles in a row that run at once, without the clock moving: a
// request taken and its sequence (a connection is four steps), a few steps
// of other machines in the same moments.
constexpr int kLongestSequence = 8;

// The time for all stop attempts turned into cycles of 10 ms, with 20 cycles to spare. Three
// attempts 1000 ms apart, for instance, would give 300 + 20 = 320. The product is formed before
// the integer division, so nothing is lost to rounding early.
constexpr int kRetryCycles = kStopAttempts * kStopRetryMs / 10 + 20;

// Builds the table in three parts: connection and real-time rows, the memory rows once for each
// memory, then clock and clear. The runner and the coverage test both call it, so a row added here
// is executed and counted. Building it has no effect on the simulator, as the faults sit in
// functions that run later. In the fault calls the rows use the last argument as the occurrence to
// hit: 1 for the next, 2 for the second, 0 for a fault that stays.
std::vector<Row> Rows() {
    using std::vector;
    vector<Row> rows = {
        // Connection machine and handshake.
        {Machine::Conn, cIdle, "instrument gone, no device change", Vanish, 20, {}, {}},
        {Machine::Conn, cRequested, "instrument gone", Vanish, 5, {}, {cProbing, cClosing, cIdle}},
        {Machine::Conn, cProbing, "instrument gone", Vanish, 5, {}, {cClosing, cIdle}},
        {Machine::Conn,
         cHandshake,
         "probe fails",
         [] { sim::FailRequest(REQ_CONNECT_PROBE, 1); },
         5,
         {R},
         {cClosing, cIdle}},
        {Machine::Conn,
         cHandshake,
         "probe short",
         [] { sim::ShortReply(REQ_CONNECT_PROBE, 15, 1); },
         5,
         {R},
         {cClosing, cIdle}},
        {Machine::Conn,
         cHandshake,
         "query fails",
         [] { sim::FailRequest(REQ_CONNECT_QUERY, 1); },
         5,
         {R},
         {cClosing, cIdle}},
        {Machine::Conn,
         cHandshake,
         "query short",
         [] { sim::ShortReply(REQ_CONNECT_QUERY, 2, 1); },
         5,
         {R},
         {cClosing, cIdle}},
        {Machine::Conn,
         cHandshake,
         "connect fails",
         [] { sim::FailRequest(REQ_CONNECT, 1); },
         5,
         {S},
         {cClosing, cIdle}},
        {Machine::Conn,
         cHandshake,
         "status fails",
         [] { sim::FailRequest(REQ_GET_STATUS, 1); },
         5,
         {R},
         {cClosing, cIdle}},
        {Machine::Conn,
         cHandshake,
         "status short",
         [] { sim::ShortReply(REQ_GET_STATUS, 5, 1); },
         5,
         {R},
         {cClosing, cIdle}},
        {Machine::Conn,
         cHandshake,
         "stop of a streaming instrument fails",
         [] {
             // Loaded when the machine is already in Handshake but has not yet sent its requests,
             // so the handshake meets a streaming instrument and has to send the stop that fails.
             LoadScenario("streaming = 1");
             sim::FailRequest(REQ_RT_STOP, 1);
         },
         5,
         {S},
         {cClosing, cIdle}},
        {Machine::Conn, cClosing, "instrument gone", Vanish, 5, {}, {cIdle}},

        // Real-time machine.
        {Machine::Real,
         rOffline,
         "instrument back, device change",
         [] {
             // Both are needed: presence makes the probe succeed, and the connect request makes
             // the idle connection machine look.
             sim::SetPresent(true);
             LinkRequests.connect.store(1);
         },
         6,
         {},
         {rReady}},
        {Machine::Real, rReady, "instrument gone, device change", DeviceGone, 6, {}, {rOffline}},
        {Machine::Real,
         rStarting,
         "setting fails",
         [] { sim::FailRequest(REQ_SET_SETTING, 1); },
         5,
         {S},
         {rStopping, rReady}},
        {Machine::Real,
         rStarting,
         "status fails",
         [] { sim::FailRequest(REQ_GET_STATUS, 1); },
         5,
         {R},
         {rStopping, rReady}},
        {Machine::Real,
         rStarting,
         "status short",
         [] { sim::ShortReply(REQ_GET_STATUS, 3, 1); },
         5,
         {R},
         {rStopping, rReady}},
        {Machine::Real,
         rStarting,
         "interval fails",
         [] { sim::FailRequest(REQ_SET_INTERVAL, 1); },
         5,
         {S},
         {rStopping, rReady}},
        {Machine::Real,
         rStarting,
         "analog output fails",
         [] { sim::FailRequest(REQ_SET_ANALOG_OUT, 1); },
         5,
         {S},
         {rStopping, rReady}},
        {Machine::Real,
         rStarting,
         "hold fails",
         [] { sim::FailRequest(REQ_SET_HOLD, 1); },
         5,
         {S},
         {rStopping, rReady}},
        {Machine::Real,
         rStarting,
         "first start fails",
         [] { sim::FailRequest(REQ_RT_START_1, 1); },
         5,
         {S},
         {rStopping, rReady}},
        {Machine::Real,
         rStarting,
         "second start fails",
         [] { sim::FailRequest(REQ_RT_START_2, 1); },
         5,
         {S},
         {rStopping, rReady}},
        {Machine::Real,
         rStarting,
         "sample pipe does not open",
         BlockPipe,
         5,
         {R},
         {rStopping, rReady}},
        {Machine::Real,
         rStarting,
         "instrument gone, device change",
         DeviceGone,
         6,
         {S},
         {rStopping, rReady, rOffline}},
        {Machine::Real,
         rRunning,
         "short sample read",
         [] { sim::ShortPipeRead(0, 3, 1); },
         20,
         {},
         {}},
        {Machine::Real, rRunning, "stalled sample read", [] { sim::StallPipe(0, 1); }, 20, {}, {}},
        {Machine::Real,
         rRunning,
         "instrument gone, device change",
         DeviceGone,
         8,
         {S},
         {rStopping, rReady, rOffline}},
        {Machine::Real,
         rStopping,
         "stop fails once",
         [] { sim::FailRequest(REQ_RT_STOP, 1); },
         kRetryCycles,
         {S},
         {rReady}},
        {Machine::Real,
         rStopping,
         "stop keeps failing",
         [] { sim::FailRequest(REQ_RT_STOP, 0); },
         kRetryCycles,
         {S},
         {rReady}},
        {Machine::Real,
         rTimeUp,
         "stop fails once",
         [] { sim::FailRequest(REQ_RT_STOP, 1); },
         kRetryCycles,
         {S},
         {rReady}},
        {Machine::Real, rTimeUp, "instrument gone, device change", DeviceGone, 6, {S}, {rOffline}},
        {Machine::Real,
         rTimeUp,
         "stop keeps failing",
         [] { sim::FailRequest(REQ_RT_STOP, 0); },
         kRetryCycles,
         {S},
         {rReady}},
    };
    for (Machine m : {Machine::Std, Machine::Ave}) {
        // The one expectation in which the two memories differ: a pipe that does not open is
        // posted as a send failure for Standard and as a receive failure for Average.
        const std::uint32_t pipeCode = m == Machine::Std ? S : R;
        // In the reading rows the first pipe read is the count and the second the first record,
        // hence occurrence 2 for the record faults. The Ended row goes to Offline because its
        // memory is empty, then back to Ready while deviceOpen is still 1, and to Offline again
        // once the connection has closed.
        const std::vector<Row> mem = {
            {m,
             mOffline,
             "instrument back, device change",
             [] {
                 sim::SetPresent(true);
                 LinkRequests.connect.store(1);
             },
             6,
             {},
             {mReady}},
            {m, mReady, "instrument gone, device change", DeviceGone, 6, {}, {mOffline}},
            {m,
             mStarting,
             "select fails",
             [] { sim::FailRequest(REQ_SELECT_MEMORY, 1); },
             4,
             {S},
             {mEnded, mReady}},
            {m,
             mStarting,
             "status fails",
             [] { sim::FailRequest(REQ_GET_STATUS, 1); },
             4,
             {R},
             {mEnded, mReady}},
            {m,
             mStarting,
             "status short",
             [] { sim::ShortReply(REQ_GET_STATUS, 1, 1); },
             4,
             {R},
             {mEnded, mReady}},
            {m,
             mStarting,
             "read request fails",
             [] { sim::FailRequest(REQ_READ_MEMORY, 1); },
             4,
             {S},
             {mEnded, mReady}},
            {m, mStarting, "memory pipe does not open", BlockPipe, 4, {pipeCode}, {mEnded, mReady}},
            {m,
             mReading,
             "count read short",
             [] { sim::ShortPipeRead(1, 1, 1); },
             4,
             {R},
             {mEnded, mReady}},
            {m,
             mReading,
             "count read stalls",
             [] { sim::StallPipe(1, 1); },
             4,
             {R},
             {mEnded, mReady}},
            {m,
             mReading,
             "record read short",
             [] { sim::ShortPipeRead(1, 31, 2); },
             4,
             {R},
             {mEnded, mReady}},
            {m,
             mReading,
             "record read stalls",
             [] { sim::StallPipe(1, 2); },
             4,
             {R},
             {mEnded, mReady}},
            {m,
             mEnded,
             "memory empty, instrument gone",
             DeviceGone,
             6,
             {},
             {mOffline, mReady, mOffline}},
        };
        rows.insert(rows.end(), mem.begin(), mem.end());
    }
    // Clock failures post no code and show in the state alone. Done and Failed fall back to Idle
    // by time, for which 505 cycles give 5.05 s at the 10 ms pace. The Idle row arms a lasting
    // fault and raises no request, so any change of state would mean that the clock was sent
    // unasked.
    const std::vector<Row> rest = {
        {Machine::Sync,
         sIdle,
         "clock request would fail",
         [] { sim::FailRequest(REQ_SET_CLOCK, 0); },
         20,
         {},
         {}},
        {Machine::Sync,
         sSending,
         "clock request fails",
         [] { sim::FailRequest(REQ_SET_CLOCK, 1); },
         3,
         {},
         {sFailed}},
        {Machine::Sync, sSending, "instrument gone", Vanish, 3, {}, {sFailed}},
        {Machine::Sync, sDone, "instrument gone", Vanish, 505, {}, {sIdle}},
        {Machine::Sync, sFailed, "instrument gone", Vanish, 505, {}, {sIdle}},
        {Machine::Clear,
         0,
         "select fails",
         [] {
             // The clear rows take the sequence in its order: select, status, clear, second
             // status. They switch between the Standard and the Average flag, so that both
             // requests are exercised without doubling the table.
             sim::FailRequest(REQ_SELECT_MEMORY, 1);
             LinkRequests.stdClear.store(1);
         },
         1,
         {S},
         {}},
        {Machine::Clear,
         0,
         "status fails",
         [] {
             sim::FailRequest(REQ_GET_STATUS, 1);
             LinkRequests.aveClear.store(1);
         },
         1,
         {R},
         {}},
        {Machine::Clear,
         0,
         "status short",
         [] {
             sim::ShortReply(REQ_GET_STATUS, 2, 1);
             LinkRequests.stdClear.store(1);
         },
         1,
         {R},
         {}},
        {Machine::Clear,
         0,
         "clear fails",
         [] {
             sim::FailRequest(REQ_CLEAR_MEMORY, 1);
             LinkRequests.aveClear.store(1);
         },
         1,
         {S},
         {}},
        {Machine::Clear,
         0,
         "second status fails",
         [] {
             // The second status follows the clear itself. The row still expects the old counts,
             // so the published values may change only after that last reply has come in whole.
             sim::FailRequest(REQ_GET_STATUS, 2);
             LinkRequests.stdClear.store(1);
         },
         1,
         {R},
         {}},
        {Machine::Clear,
         0,
         "second status short",
         [] {
             sim::ShortReply(REQ_GET_STATUS, 5, 2);
             LinkRequests.aveClear.store(1);
         },
         1,
         {R},
         {}},
        {Machine::Clear,
         0,
         "instrument gone",
         [] {
             // No device change is raised, so the worker still takes the connection for open and
             // tries the clear. The first request, the select, fails, which gives a single send
             // failure.
             Vanish();
             LinkRequests.stdClear.store(1);
         },
         1,
         {S},
         {}},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// A recognisable image that a failed download must leave as it is.
void MarkImages() {
    // Just the first entry gets a start time; the rest stay zero and do not count, so each image
    // holds exactly one block or record. The values 1.5 and 2.5 are exact in a float, which lets
    // ImagesMarked compare with ==.
    StdMemImage s{};
    s[0].summary.startTime = 12345;
    s[0].summary.last = 1.5f;
    ReplaceStdImage(s);
    AveMemImage a{};
    a[0].startTime = 23456;
    a[0].last = 2.5f;
    ReplaceAveImage(a);
    // The saved flags are set after the images are replaced, so they stand whatever the replacing
    // does to them. A download that touched either flag would show.
    stdSaved.store(1);
    aveSaved.store(1);
}

bool ImagesMarked() {
    // Held across all the reads, so that counts, values and flags belong to the same moment.
    StoreLock lock;
    return StdBlockCount() == 1 && stdImage[0].summary.last == 1.5f && AveRecordCount() == 1 &&
           aveImage[0].last == 2.5f && stdSaved.load() == 1 && aveSaved.load() == 1;
}

}  // namespace

// Runs every row; waitForDeadlines: from the row's starting point on, each
// of the worker's waits moves the clock to its deadline instead of 10 ms.
void RunEveryRow(bool waitForDeadlines) {
    const std::vector<Row> rows = Rows();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(MachineName(row.machine)) + " from " + std::to_string(row.from) +
                     ": " + row.fault);
        // A new harness for each row gives a fresh worker, so no state carries over from the row
        // before. The images are marked afterwards, on top of whatever the harness sets up.
        LinkHarness h;
        MarkImages();
        if (row.machine == Machine::Std || row.machine == Machine::Ave) {
            // The memories of the Ended row are empty, so that the machine
            // goes on through Offline.
            if (row.from == mEnded) LoadScenario("std_memory = empty\nave_memory = empty");
        }
        Reach(h, row.machine, row.from);
        // A row that misses its starting point ends the whole run here, since a failed ASSERT
        // returns from the function; the rows after it are then not executed.
        ASSERT_EQ(StateOf(row.machine), row.from);
        // Records of the newest block, or 0 when there is none. It is compared again at the end,
        // because a failure must not cost records already taken.
        const int recordsBefore = BlockCount() > 0 ? RecordCount(BlockCount() - 1) : 0;
        // Drops the notices of the way here, such as the receive failure used to reach Closing, so
        // that the codes compared below come from the row's fault.
        h.Take();

        // Switched after Reach, whose cycle counts rely on the 10 ms pace.
        h.LinkClockRef().StepToDeadlines(waitForDeadlines);
        row.act();
        const std::int64_t startMs = h.Clock().NowMs();
        std::vector<int> trace;
        int last = row.from;
        for (int i = 0; i < row.cycles; ++i) {
            h.Cycle();
            const int s = StateOf(row.machine);
            // Only changes are kept. An absent instrument from Requested gives Probing, Closing,
            // Idle, Idle, Idle over five cycles, and the trace holds the first three. A state
            // entered and left within one cycle is not seen.
            if (s != last) trace.push_back(s);
            last = s;
        }
        ClosePipe();  // the pipe the row itself may have blocked
        const auto notices = h.Take();

        EXPECT_EQ(LinkHarness::Params(notices, UWM_COMM_ERROR), row.codes);
        EXPECT_EQ(trace, row.trace);
        if (waitForDeadlines) {
            // Every wait is for something due; none spins in a sequence.
            EXPECT_LE(h.LinkClockRef().LongestStandstill(), kLongestSequence);
        } else {
            // Nothing waits longer than the cycles themselves and one stall.
            EXPECT_LE(h.Clock().NowMs() - startMs, row.cycles * 10 + 6000 + 10);
        }
        if (BlockCount() > 0) {
            // More records are fine, as a run that survives its fault goes on sampling.
            EXPECT_GE(RecordCount(BlockCount() - 1), recordsBefore);
        }
        if (row.machine == Machine::Std || row.machine == Machine::Ave) {
            EXPECT_TRUE(ImagesMarked());
        }
        if (row.machine == Machine::Clear) {
            // A failed clear changes no count or flag.
            EXPECT_EQ(LinkStatus.stdCount.load(), 3);
            EXPECT_EQ(LinkStatus.aveCount.load(), 4);
            EXPECT_EQ(LinkStatus.stdHasData.load(), 1);
            EXPECT_EQ(LinkStatus.aveHasData.load(), 1);
        }
        const int end = StateOf(row.machine);
        // A measurement still in Running rightly holds its pipe, so the check below would fail for
        // it without any leak.
        const bool streaming = row.machine == Machine::Real && end == rRunning;
        if (!streaming && sim::IsPresent()) {
            // No sequence leaves its pipe open behind it.
            EXPECT_EQ(OpenPipe(2), 1);
            ClosePipe();
        }
        // Some faults are never used up, such as the lasting stop failure or the clock fault of
        // the Idle row, and would otherwise hit the next row.
        sim::ClearFaults();
    }
}

TEST(LinkFaultMatrix, EveryRequestFailsInTurn) {
    RunEveryRow(false);
}

// The same failures, the same codes and states, with the worker waiting
// for each machine's next deadline (retries a second apart, no 10 ms pace).
TEST(LinkFaultMatrix, EveryRequestFailsInTurnWaitingForDeadlines) {
    RunEveryRow(true);
}

TEST(LinkFaultMatrix, EveryStateIsAStartingPoint) {
    // A set, because many rows share a starting point and one is enough.
    std::set<std::pair<Machine, int>> seen;
    for (const Row& row : Rows()) seen.insert({row.machine, row.from});
    // Written out by hand: a state added to one of the enums must be added here as well, or its
    // missing row goes unnoticed. Clear is left out because it has no states to start from.
    const std::vector<std::pair<Machine, std::vector<int>>> all = {
        {Machine::Conn, {cIdle, cRequested, cProbing, cHandshake, cClosing}},
        {Machine::Real, {rReady, rStarting, rRunning, rStopping, rTimeUp, rOffline}},
        {Machine::Std, {mReady, mStarting, mReading, mEnded, mOffline}},
        {Machine::Ave, {mReady, mStarting, mReading, mEnded, mOffline}},
        {Machine::Sync, {sIdle, sSending, sDone, sFailed}},
    };
    for (const auto& [machine, states] : all) {
        for (int s : states) {
            EXPECT_TRUE(seen.count({machine, s})) << MachineName(machine) << " " << s;
        }
    }
}
