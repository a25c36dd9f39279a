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

// Every state of every machine, with the name a row's trace gives it.
struct NamedState {
    Machine machine;
    int state;
    const char* name;
};
// clang-format off
const NamedState kStates[] = {
    {Machine::Conn, cIdle,      "Idle"},
    {Machine::Conn, cRequested, "Requested"},
    {Machine::Conn, cProbing,   "Probing"},
    {Machine::Conn, cHandshake, "Handshake"},
    {Machine::Conn, cClosing,   "Closing"},
    {Machine::Real, rReady,     "Ready"},
    {Machine::Real, rStarting,  "Starting"},
    {Machine::Real, rRunning,   "Running"},
    {Machine::Real, rStopping,  "Stopping"},
    {Machine::Real, rTimeUp,    "TimeUp"},
    {Machine::Real, rOffline,   "Offline"},
    {Machine::Std,  mReady,     "Ready"},
    {Machine::Std,  mStarting,  "Starting"},
    {Machine::Std,  mReading,   "Reading"},
    {Machine::Std,  mEnded,     "Ended"},
    {Machine::Std,  mOffline,   "Offline"},
    {Machine::Ave,  mReady,     "Ready"},
    {Machine::Ave,  mStarting,  "Starting"},
    {Machine::Ave,  mReading,   "Reading"},
    {Machine::Ave,  mEnded,     "Ended"},
    {Machine::Ave,  mOffline,   "Offline"},
    {Machine::Sync, sIdle,      "Idle"},
    {Machine::Sync, sSending,   "Sending"},
    {Machine::Sync, sDone,      "Done"},
    {Machine::Sync, sFailed,    "Failed"},
};
// clang-format on

std::string StateName(Machine m, int state) {
    for (const NamedState& s : kStates) {
        if (s.machine == m && s.state == state) return s.name;
    }
    return std::to_string(state);
}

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

using Action = std::function<void()>;

struct Row {
    Machine machine;
    int from;
    const char* fault;  // what goes wrong
    Action act;         // the fault, and any request that makes it matter
    int cycles;
    Params codes;            // UWM_COMM_ERROR codes, in order
    std::vector<int> trace;  // the machine's states after from, each change once
};

// "std from Reading: record read stalls".
std::string RowName(const Row& row) {
    std::string name = MachineName(row.machine);
    if (row.machine != Machine::Clear) name += " from " + StateName(row.machine, row.from);
    return name + ": " + row.fault;
}

// The faults of the rows.  nth: the occurrence of the request, or of the
// pipe read, from the row's start that fails (1: the next one).
Action Fail(DeviceRequest request, int nth = 1) {
    return [=] { sim::FailRequest(request, nth); };
}
Action FailEvery(DeviceRequest request) {
    return Fail(request, 0);
}
Action Short(DeviceRequest request, std::uint32_t bytes, int nth = 1) {
    return [=] { sim::ShortReply(request, bytes, nth); };
}
Action ShortRead(int pipe, std::uint32_t bytes, int nth) {
    return [=] { sim::ShortPipeRead(pipe, bytes, nth); };
}
Action Stall(int pipe, int nth) {
    return [=] { sim::StallPipe(pipe, nth); };
}
// The fault, then the request that meets it.
Action Then(Action fault, RequestFlag& request) {
    return [fault, &request] {
        fault();
        request.store(1);
    };
}

void Vanish() {
    sim::SetPresent(false);
}
void DeviceGone() {
    sim::SetPresent(false);
    LinkRequests.connect.store(1);
}
void Back() {
    sim::SetPresent(true);
    LinkRequests.connect.store(1);
}
void BlockPipe() {
    EXPECT_EQ(OpenPipe(2), 1);
}
void StreamingStopFails() {
    LoadScenario("streaming = 1");
    sim::FailRequest(REQ_RT_STOP, 1);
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

std::vector<Row> Rows() {
    using enum Machine;
    // clang-format off
    std::vector<Row> rows = {
        // Connection machine and handshake.
        {Conn, cIdle,      "instrument gone, no device change",    Vanish,                       20, {},  {}},
        {Conn, cRequested, "instrument gone",                      Vanish,                       5,  {},  {cProbing, cClosing, cIdle}},
        {Conn, cProbing,   "instrument gone",                      Vanish,                       5,  {},  {cClosing, cIdle}},
        {Conn, cHandshake, "probe fails",                          Fail(REQ_CONNECT_PROBE),      5,  {R}, {cClosing, cIdle}},
        {Conn, cHandshake, "probe short",                          Short(REQ_CONNECT_PROBE, 15), 5,  {R}, {cClosing, cIdle}},
        {Conn, cHandshake, "query fails",                          Fail(REQ_CONNECT_QUERY),      5,  {R}, {cClosing, cIdle}},
        {Conn, cHandshake, "query short",                          Short(REQ_CONNECT_QUERY, 2),  5,  {R}, {cClosing, cIdle}},
        {Conn, cHandshake, "connect fails",                        Fail(REQ_CONNECT),            5,  {S}, {cClosing, cIdle}},
        {Conn, cHandshake, "status fails",                         Fail(REQ_GET_STATUS),         5,  {R}, {cClosing, cIdle}},
        {Conn, cHandshake, "status short",                         Short(REQ_GET_STATUS, 5),     5,  {R}, {cClosing, cIdle}},
        {Conn, cHandshake, "stop of a streaming instrument fails", StreamingStopFails,           5,  {S}, {cClosing, cIdle}},
        {Conn, cClosing,   "instrument gone",                      Vanish,                       5,  {},  {cIdle}},

        // Real-time machine.
        {Real, rOffline,  "instrument back, device change", Back,                     6,            {},  {rReady}},
        {Real, rReady,    "instrument gone, device change", DeviceGone,               6,            {},  {rOffline}},
        {Real, rStarting, "setting fails",                  Fail(REQ_SET_SETTING),    5,            {S}, {rStopping, rReady}},
        {Real, rStarting, "status fails",                   Fail(REQ_GET_STATUS),     5,            {R}, {rStopping, rReady}},
        {Real, rStarting, "status short",                   Short(REQ_GET_STATUS, 3), 5,            {R}, {rStopping, rReady}},
        {Real, rStarting, "interval fails",                 Fail(REQ_SET_INTERVAL),   5,            {S}, {rStopping, rReady}},
        {Real, rStarting, "analog output fails",            Fail(REQ_SET_ANALOG_OUT), 5,            {S}, {rStopping, rReady}},
        {Real, rStarting, "hold fails",                     Fail(REQ_SET_HOLD),       5,            {S}, {rStopping, rReady}},
        {Real, rStarting, "first start fails",              Fail(REQ_RT_START_1),     5,            {S}, {rStopping, rReady}},
        {Real, rStarting, "second start fails",             Fail(REQ_RT_START_2),     5,            {S}, {rStopping, rReady}},
        {Real, rStarting, "sample pipe does not open",      BlockPipe,                5,            {R}, {rStopping, rReady}},
        {Real, rStarting, "instrument gone, device change", DeviceGone,               6,            {S}, {rStopping, rReady, rOffline}},
        {Real, rRunning,  "short sample read",              ShortRead(0, 3, 1),       20,           {},  {}},
        {Real, rRunning,  "stalled sample read",            Stall(0, 1),              20,           {},  {}},
        {Real, rRunning,  "instrument gone, device change", DeviceGone,               8,            {S}, {rStopping, rReady, rOffline}},
        {Real, rStopping, "stop fails once",                Fail(REQ_RT_STOP),        kRetryCycles, {S}, {rReady}},
        {Real, rStopping, "stop keeps failing",             FailEvery(REQ_RT_STOP),   kRetryCycles, {S}, {rReady}},
        {Real, rTimeUp,   "stop fails once",                Fail(REQ_RT_STOP),        kRetryCycles, {S}, {rReady}},
        {Real, rTimeUp,   "instrument gone, device change", DeviceGone,               6,            {S}, {rOffline}},
        {Real, rTimeUp,   "stop keeps failing",             FailEvery(REQ_RT_STOP),   kRetryCycles, {S}, {rReady}},
    };
    // clang-format on
    for (Machine m : {Std, Ave}) {
        const std::uint32_t pipeCode = m == Std ? S : R;
        // clang-format off
        const std::vector<Row> mem = {
            {m, mOffline,  "instrument back, device change", Back,                     6, {},         {mReady}},
            {m, mReady,    "instrument gone, device change", DeviceGone,               6, {},         {mOffline}},
            {m, mStarting, "select fails",                   Fail(REQ_SELECT_MEMORY),  4, {S},        {mEnded, mReady}},
            {m, mStarting, "status fails",                   Fail(REQ_GET_STATUS),     4, {R},        {mEnded, mReady}},
            {m, mStarting, "status short",                   Short(REQ_GET_STATUS, 1), 4, {R},        {mEnded, mReady}},
            {m, mStarting, "read request fails",             Fail(REQ_READ_MEMORY),    4, {S},        {mEnded, mReady}},
            {m, mStarting, "memory pipe does not open",      BlockPipe,                4, {pipeCode}, {mEnded, mReady}},
            {m, mReading,  "count read short",               ShortRead(1, 1, 1),       4, {R},        {mEnded, mReady}},
            {m, mReading,  "count read stalls",              Stall(1, 1),              4, {R},        {mEnded, mReady}},
            {m, mReading,  "record read short",              ShortRead(1, 31, 2),      4, {R},        {mEnded, mReady}},
            {m, mReading,  "record read stalls",             Stall(1, 2),              4, {R},        {mEnded, mReady}},
            {m, mEnded,    "memory empty, instrument gone",  DeviceGone,               6, {},         {mOffline, mReady, mOffline}},
        };
        // clang-format on
        rows.insert(rows.end(), mem.begin(), mem.end());
    }
    // clang-format off
    const std::vector<Row> rest = {
        {Sync,  sIdle,    "clock request would fail", FailEvery(REQ_SET_CLOCK), 20,  {}, {}},
        {Sync,  sSending, "clock request fails",      Fail(REQ_SET_CLOCK),      3,   {}, {sFailed}},
        {Sync,  sSending, "instrument gone",          Vanish,                   3,   {}, {sFailed}},
        {Sync,  sDone,    "instrument gone",          Vanish,                   505, {}, {sIdle}},
        {Sync,  sFailed,  "instrument gone",          Vanish,                   505, {}, {sIdle}},
        {Clear, 0,        "select fails",             Then(Fail(REQ_SELECT_MEMORY), LinkRequests.stdClear),    1, {S}, {}},
        {Clear, 0,        "status fails",             Then(Fail(REQ_GET_STATUS), LinkRequests.aveClear),       1, {R}, {}},
        {Clear, 0,        "status short",             Then(Short(REQ_GET_STATUS, 2), LinkRequests.stdClear),   1, {R}, {}},
        {Clear, 0,        "clear fails",              Then(Fail(REQ_CLEAR_MEMORY), LinkRequests.aveClear),     1, {S}, {}},
        {Clear, 0,        "second status fails",      Then(Fail(REQ_GET_STATUS, 2), LinkRequests.stdClear),    1, {R}, {}},
        {Clear, 0,        "second status short",      Then(Short(REQ_GET_STATUS, 5, 2), LinkRequests.aveClear), 1, {R}, {}},
        {Clear, 0,        "instrument gone",          Then(Vanish, LinkRequests.stdClear),                     1, {S}, {}},
    };
    // clang-format on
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

// One row on a fresh worker; waitForDeadlines: from the row's starting
// point on, each of the worker's waits moves the clock to its deadline
// instead of 10 ms.  A row that does not reach its starting point ends
// there; the harness puts the simulator and the link words back for the
// next row whatever happened.
void RunRow(const Row& row, bool waitForDeadlines) {
    LinkHarness h;
    MarkImages();
    if (row.machine == Machine::Std || row.machine == Machine::Ave) {
        // The memories of the Ended row are empty, so that the machine
        // goes on through Offline.
        if (row.from == mEnded) LoadScenario("std_memory = empty\nave_memory = empty");
    }
    Reach(h, row.machine, row.from);
    ASSERT_EQ(StateOf(row.machine), row.from) << "the row's starting point is not reached";
    const int recordsBefore = BlockCount() > 0 ? RecordCount(BlockCount() - 1) : 0;
    h.Take();

    h.LinkClockRef().StepToDeadlines(waitForDeadlines);
    row.act();
    const std::int64_t startMs = h.Clock().NowMs();
    std::vector<int> trace;
    int last = row.from;
    for (int i = 0; i < row.cycles; ++i) {
        h.Cycle();
        const int s = StateOf(row.machine);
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
    const bool streaming = row.machine == Machine::Real && end == rRunning;
    if (!streaming && sim::IsPresent()) {
        // No sequence leaves its pipe open behind it.
        EXPECT_EQ(OpenPipe(2), 1);
        ClosePipe();
    }
    sim::ClearFaults();
}

// Every row, each on its own: a failing row is reported by name and the
// rows after it still run.
void RunEveryRow(bool waitForDeadlines) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(RowName(row));
        RunRow(row, waitForDeadlines);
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
    std::set<std::pair<Machine, int>> seen;
    for (const Row& row : Rows()) seen.insert({row.machine, row.from});
    for (const NamedState& s : kStates) {
        EXPECT_TRUE(seen.count({s.machine, s.state})) << MachineName(s.machine) << " " << s.name;
    }
}
