// The two memory download machines against the simulated instrument:
// completed and failed downloads, what lands in the images, the pipe after
// an abort, counts beyond the images' capacity.
#include <gtest/gtest.h>

#include "app/data/mem_images.h"
#include "app/data/store_lock.h"
#include "app/link/mem_machine.h"
#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "tests/link/link_harness.h"
#include "usblib/korvinusb.h"

namespace sim = korvin::sim;
using Params = std::vector<std::uint32_t>;

namespace {

// Binds one download machine's request flags, status atomics and expected constants together, so
// that a test body written once can drive either memory. The members are references to the
// program's shared globals: storing through them is what the worker sees.
struct Memory {
    const char* name;
    MemKind kind;
    RequestFlag& download;
    RequestFlag& abort;
    std::atomic<MemState>& state;
    std::atomic<int>& count;
    std::atomic<int>& hasData;
    std::atomic<int>& saved;
    std::uint32_t msg;
    // The single data byte expected with REQ_SELECT_MEMORY, 1 for Standard and 2 for Average.
    int selector;
    // How many entries the image keeps, which can be fewer than the instrument holds.
    int capacity;
};

// The values are matched to the members of Memory by position alone. Neighbours share a type
// (download and abort; count, hasData and saved), so a swapped pair would still compile and would
// test the wrong flag.
Memory Memories(MemKind kind) {
    if (kind == MemKind::Standard) {
        return {"Standard",
                kind,
                LinkRequests.stdDownload,
                LinkRequests.stdAbort,
                LinkStatus.stdState,
                LinkStatus.stdCount,
                LinkStatus.stdHasData,
                stdSaved,
                UWM_STD_STATE,
                1,
                kStdBlocks};
    }
    return {"Average",
            kind,
            LinkRequests.aveDownload,
            LinkRequests.aveAbort,
            LinkStatus.aveState,
            LinkStatus.aveCount,
            LinkStatus.aveHasData,
            aveSaved,
            UWM_AVE_STATE,
            2,
            kAveRecords};
}

// Counts under the store lock and returns a plain number, so the lock is released before the
// caller compares it. Tests that also lock the store for themselves call this first.
int ImageCount(MemKind kind) {
    StoreLock lock;
    return kind == MemKind::Standard ? StdBlockCount() : AveRecordCount();
}

// Gives the expected value in seconds, the unit of the image times: a reading two seconds after
// the start is this result plus 2.
std::int64_t ToTime(const sim::DateTime& t) {
    return LocalTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The floats are compared exactly, since a download must carry the values over unchanged. The
// setting is passed separately because the image holds an index where the test has no ready field
// in the simulator's summary to compare with.
void ExpectSummary(const MemSummary& got, const sim::Summary& want, int setting) {
    EXPECT_EQ(got.last, want.last);
    EXPECT_EQ(got.max, want.max);
    EXPECT_EQ(got.min, want.min);
    EXPECT_EQ(got.ave, want.ave);
    EXPECT_EQ(got.setting, setting);
    EXPECT_EQ(got.startTime, ToTime(want.start));
    EXPECT_EQ(got.stopTime, ToTime(want.stop));
}

}  // namespace

// Holds no state: each test builds its own harness, and every TEST_P body runs once per memory
// kind.
class LinkMemory : public ::testing::TestWithParam<MemKind> {};

TEST_P(LinkMemory, CompletedDownloadReplacesTheImage) {
    const Memory m = Memories(GetParam());
    LinkHarness h;
    std::vector<sim::StdBlock> blocks;
    std::vector<sim::Summary> records;
    // Settings rise in the Standard blocks (0 to 4) and fall in the Average records (9 to 5), and
    // the values differ too, so entries in the wrong order or from the wrong memory fail the
    // comparison.
    for (int i = 0; i < 5; ++i) {
        const sim::DateTime start{2026, 3, 10 + i, 8, 30, 0};
        blocks.push_back(sim::MakeStdBlock(i, start, {1.0f + static_cast<float>(i), 2.0f, 3.0f}));
        records.push_back(sim::MakeAveRecord(9 - i, start, {4.0f, 5.0f + static_cast<float>(i)}));
    }
    sim::SetStandardMemory(blocks);
    sim::SetAverageMemory(records);
    h.Connect();
    m.download.store(1);
    // One state per cycle: Starting, Reading, Offline, Ready. After two cycles the machine is in
    // Reading, which the abort and loss tests below rely on.
    h.Cycle(4);
    EXPECT_EQ(LinkHarness::Params(h.Take(), m.msg),
              (Params{kMemStarting, kMemReading, kMemOffline, kMemReady}));

    const auto log = sim::RequestLog();
    // Fatal on a mismatch, because the lines below index the log. The exact count also shows that
    // connecting leaves no entries of its own in it.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].request, REQ_SELECT_MEMORY);
    EXPECT_EQ(log[0].data, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(m.selector)}));
    EXPECT_EQ(log[1].request, REQ_GET_STATUS);
    EXPECT_EQ(log[2].request, REQ_READ_MEMORY);

    EXPECT_EQ(m.count.load(), 5);
    EXPECT_EQ(m.hasData.load(), 1);
    EXPECT_EQ(m.saved.load(), 0);
    EXPECT_EQ(ImageCount(m.kind), 5);
    // Needed for reading the image arrays directly. Being declared after the harness, the lock is
    // released before the harness and its worker are destroyed.
    StoreLock lock;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        if (m.kind == MemKind::Standard) {
            ExpectSummary(stdImage[i].summary, blocks[i].summary, i);
            EXPECT_EQ(StdRecordCount(i), 3);
            EXPECT_EQ(stdImage[i].records[1].raw, 2.0f);
            // The simulator stamps reading k at start + k + 1 s.
            EXPECT_EQ(stdImage[i].records[1].time, ToTime(blocks[i].summary.start) + 2);
        } else {
            ExpectSummary(aveImage[i], records[i], 9 - i);
        }
    }
}

TEST_P(LinkMemory, EmptyMemoryIsAValidEmptyImage) {
    const Memory m = Memories(GetParam());
    LinkHarness h;
    h.Connect();
    m.download.store(1);
    h.Cycle(4);  // a first download fills the image
    ASSERT_GT(ImageCount(m.kind), 0);
    // Marks the first image as saved, so that the 0 expected at the end can only come from the
    // second download clearing it.
    m.saved.store(1);
    LoadScenario(m.kind == MemKind::Standard ? "std_memory = empty" : "ave_memory = empty");
    // Drops the first download's notices, which would otherwise precede the four expected below.
    h.Take();
    m.download.store(1);
    h.Cycle(4);
    EXPECT_EQ(LinkHarness::Params(h.Take(), m.msg),
              (Params{kMemStarting, kMemReading, kMemOffline, kMemReady}));
    EXPECT_EQ(ImageCount(m.kind), 0);
    EXPECT_EQ(m.count.load(), 0);
    EXPECT_EQ(m.saved.load(), 0);
}

TEST_P(LinkMemory, CountBeyondCapacityKeepsTheFirstEntries) {
    const Memory m = Memories(GetParam());
    LinkHarness h;
    std::vector<sim::StdBlock> blocks;
    std::vector<sim::Summary> records;
    for (int i = 0; i < 40; ++i) {
        // The day wraps at 28 to stay valid in January, while the minute keeps the start times
        // distinct: i = 28 gives day 1 again, but at 10:28.
        const sim::DateTime start{2026, 1, 1 + i % 28, 10, i, 0};
        // The only reading equals the index, so the summary's last value tells which entry landed
        // in a slot.
        blocks.push_back(sim::MakeStdBlock(0, start, {static_cast<float>(i)}));
        records.push_back(sim::MakeAveRecord(0, start, {static_cast<float>(i)}));
    }
    sim::SetStandardMemory(blocks);
    sim::SetAverageMemory(records);
    h.Connect();
    m.download.store(1);
    h.Cycle(4);
    EXPECT_EQ(LinkHarness::Params(h.Take(), m.msg),
              (Params{kMemStarting, kMemReading, kMemOffline, kMemReady}));
    // The count stays at what the instrument holds, 40, while the image stops at its capacity. The
    // count is therefore no bound for indexing the image.
    EXPECT_EQ(m.count.load(), 40);
    EXPECT_EQ(ImageCount(m.kind), m.capacity);
    StoreLock lock;
    const float last = m.kind == MemKind::Standard ? stdImage[kStdBlocks - 1].summary.last
                                                   : aveImage[kAveRecords - 1].last;
    // With the first entries kept, the final slot holds capacity - 1; had the newest been kept, it
    // would hold 39.
    EXPECT_EQ(last, static_cast<float>(m.capacity - 1));
}

TEST_P(LinkMemory, PipeOpeningFailureCodeAndUntouchedImage) {
    const Memory m = Memories(GetParam());
    LinkHarness h;
    h.Connect();
    m.download.store(1);
    h.Cycle(4);
    const int before = ImageCount(m.kind);
    // Set beforehand to show that a failed download leaves the saved mark alone, as the image it
    // describes is still there.
    m.saved.store(1);
    h.Take();

    ASSERT_EQ(OpenPipe(2), 1);  // one pipe at a time: the download cannot open its own
    m.download.store(1);
    h.Cycle(3);
    ClosePipe();
    const auto n = h.Take();
    // The same failed opening is reported with a different code by each machine.
    EXPECT_EQ(LinkHarness::Params(n, UWM_COMM_ERROR),
              (Params{m.kind == MemKind::Standard ? kFailSend : kFailReceive}));
    // The failure skips Reading and Offline: the machine passes through Ended and is Ready for
    // another request by the third cycle.
    EXPECT_EQ(LinkHarness::Params(n, m.msg), (Params{kMemStarting, kMemEnded, kMemReady}));
    EXPECT_EQ(ImageCount(m.kind), before);
    EXPECT_EQ(m.saved.load(), 1);
}

TEST_P(LinkMemory, AbortInReadyGoesOfflineAndBack) {
    const Memory m = Memories(GetParam());
    LinkHarness h;
    h.Connect();
    m.abort.store(1);
    h.Cycle(2);
    EXPECT_EQ(LinkHarness::Params(h.Take(), m.msg), (Params{kMemOffline, kMemReady}));
    // With no download running, the abort only moves the state and sends the instrument nothing.
    EXPECT_TRUE(sim::RequestLog().empty());
}

TEST_P(LinkMemory, AbortWhileReading) {
    const Memory m = Memories(GetParam());
    LinkHarness h;
    h.Connect();
    m.download.store(1);
    // Exactly two cycles: a third would already finish the read, leaving nothing to abort.
    h.Cycle(2);
    ASSERT_EQ(m.state.load(), MemState::Reading);
    m.abort.store(1);
    h.Cycle(2);
    const auto n = h.Take();
    EXPECT_TRUE(LinkHarness::Params(n, UWM_COMM_ERROR).empty());
    if (m.kind == MemKind::Standard) {
        // The download is dropped and its pipe closed: another can be opened.
        EXPECT_EQ(LinkHarness::Params(n, m.msg),
                  (Params{kMemStarting, kMemReading, kMemEnded, kMemReady}));
        EXPECT_EQ(ImageCount(m.kind), 0);
        EXPECT_EQ(OpenPipe(0), 1);
        ClosePipe();
    } else {
        // The Average memory arrives in the Reading step itself; the abort
        // flag is then taken in Ready.
        EXPECT_EQ(LinkHarness::Params(n, m.msg),
                  (Params{kMemStarting, kMemReading, kMemOffline, kMemReady}));
        EXPECT_GT(ImageCount(m.kind), 0);
        h.Cycle(2);
        EXPECT_EQ(LinkHarness::Params(h.Take(), m.msg), (Params{kMemOffline, kMemReady}));
    }
}

TEST_P(LinkMemory, InstrumentLostWhileReading) {
    const Memory m = Memories(GetParam());
    LinkHarness h;
    h.Connect();
    // A device change together with the download: the connection machine
    // finds the instrument gone in the cycle the memory machine is in Reading.
    LinkRequests.connect.store(1);
    m.download.store(1);
    h.Cycle(2);
    ASSERT_EQ(m.state.load(), MemState::Reading);
    sim::SetPresent(false);
    h.Cycle(3);
    const auto n = h.Take();
    // Offline comes last here, where an aborted download returns to Ready, because the instrument
    // is gone.
    EXPECT_EQ(LinkHarness::Params(n, m.msg),
              (Params{kMemStarting, kMemReading, kMemEnded, kMemOffline}));
    // The Standard machine sees the closed instrument and drops the dump
    // quietly; the Average machine reads at once and fails to receive.
    EXPECT_EQ(LinkHarness::Params(n, UWM_COMM_ERROR),
              m.kind == MemKind::Standard ? Params{} : Params{kFailReceive});
    EXPECT_EQ(ImageCount(m.kind), 0);

    // Back again: the memory pipe was closed, so a live run opens its pipe.
    sim::SetPresent(true);
    // Connect drops its own notices, so the final check for errors covers only the start of the
    // live run.
    h.Connect();
    LinkRequests.realStart.store(1);
    h.Cycle(2);
    EXPECT_EQ(LinkStatus.realState.load(), RealState::Running);
    EXPECT_TRUE(LinkHarness::Params(h.Take(), UWM_COMM_ERROR).empty());
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Both, LinkMemory, ::testing::Values(MemKind::Standard, MemKind::Average),
                         [](const auto& p) { return std::string(Memories(p.param).name); });

// Both downloads asked for at once (one asked for while the instrument was
// away, the other when it is back): the second waits for the first, and
// each memory gets its own dump and count.
TEST(LinkMemoryBoth, DownloadsAskedTogetherRunOneAfterTheOther) {
    LinkHarness h;
    std::vector<sim::StdBlock> blocks;
    std::vector<sim::Summary> records;
    // Two blocks against seven records, so that swapped counts or dumps cannot pass.
    for (int i = 0; i < 2; ++i) {
        blocks.push_back(sim::MakeStdBlock(i, {2026, 3, 10 + i, 8, 0, 0}, {1.0f, 2.0f}));
    }
    for (int i = 0; i < 7; ++i) {
        records.push_back(sim::MakeAveRecord(i, {2026, 3, 12, 9, i, 0}, {4.0f, 5.0f}));
    }
    sim::SetStandardMemory(blocks);
    sim::SetAverageMemory(records);
    h.Connect();
    LinkRequests.stdDownload.store(1);
    LinkRequests.aveDownload.store(1);
    ASSERT_TRUE(h.CycleUntil(
        [] {
            // Ready alone is not enough: the condition is tested before the first cycle, when both
            // machines can be Ready with their requests still pending. The flags must have been
            // taken as well.
            return LinkStatus.stdState.load() == MemState::Ready &&
                   LinkStatus.aveState.load() == MemState::Ready &&
                   LinkRequests.aveDownload.load() == 0 && LinkRequests.stdDownload.load() == 0;
        },
        200));
    EXPECT_EQ(LinkStatus.stdCount.load(), 2);
    EXPECT_EQ(LinkStatus.aveCount.load(), 7);
    EXPECT_EQ(ImageCount(MemKind::Standard), 2);
    EXPECT_EQ(ImageCount(MemKind::Average), 7);
    // One selection and one dump after the other.
    std::vector<std::uint8_t> selected;
    for (const sim::RequestRecord& r : sim::RequestLog()) {
        // A selection without data makes at() throw, which fails the test instead of reading past
        // the end.
        if (r.request == REQ_SELECT_MEMORY) selected.push_back(r.data.at(0));
    }
    EXPECT_EQ(selected, (std::vector<std::uint8_t>{1, 2}));
}

TEST(LinkMemoryDates, StandardReadingsTakeTheBlockDateAndTheNextDayRule) {
    LinkHarness h;
    sim::StdBlock b;
    b.summary.kind = 99;  // matches no setting
    b.summary.unit = 99;
    // Ten seconds before midnight on New Year's Eve, so the next-day step must also carry into the
    // month and the year.
    b.summary.start = {2006, 12, 31, 23, 59, 50};
    b.summary.stop = {2007, 1, 1, 0, 0, 9};
    // A reading has a clock time but no date. 23:59:59 falls on the start date, at start + 9,
    // while 00:00:01 is earlier in the day than the start and so belongs to 1 January, at start +
    // 11.
    b.readings[0] = {30.0f, 23, 59, 50};
    b.readings[1] = {31.0f, 23, 59, 59};
    b.readings[2] = {32.0f, 0, 0, 1};
    b.readings[3] = {33.0f, 0, 0, 5};
    b.readings[4] = {34.0f, 0, 0, 0};  // an empty slot
    sim::SetStandardMemory({b});
    h.Connect();
    LinkRequests.stdDownload.store(1);
    h.Cycle(4);
    StoreLock lock;
    const StdMemBlock& got = stdImage[0];
    const std::int64_t start = LocalTime(2006, 12, 31, 23, 59, 50);
    // A kind and unit that match nothing give setting index 0.
    EXPECT_EQ(got.summary.setting, 0);
    EXPECT_EQ(got.summary.startTime, start);
    EXPECT_EQ(got.records[0].time, start);
    EXPECT_EQ(got.records[1].time, start + 9);
    EXPECT_EQ(got.records[2].time, LocalTime(2007, 1, 1, 0, 0, 1));
    EXPECT_EQ(got.records[3].time, LocalTime(2007, 1, 1, 0, 0, 5));
    // The 00:00:00 time marks the slot as empty even though its value is 34, so it gets time 0 and
    // is left out of the count of 4.
    EXPECT_EQ(got.records[4].time, 0);
    EXPECT_EQ(StdRecordCount(0), 4);
}
