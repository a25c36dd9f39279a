// Pipe 0 sample timing and pipe 1 memory dumps.
#include <cmath>

#include "tests/sim/sim_fixture.h"

namespace korvin::sim::test {
namespace {

TEST_F(SimTest, StandardDumpIsCountThenRecords) {
    StdBlock full = MakeStdBlock(0, {2006, 12, 31, 23, 59, 40}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10.0f});
    StdBlock part = MakeStdBlock(9, {2006, 12, 30, 8, 0, 0}, {10.0f, 20.0f, 30.0f});
    SetStandardMemory({full, part});
    ASSERT_TRUE(Out(REQ_SELECT_MEMORY, {1}).ok);
    ASSERT_TRUE(Out(REQ_READ_MEMORY).ok);
    KorvinHandle p = OpenPipe(1);
    Reply count = Read(p, 2);
    ASSERT_TRUE(count.ok);
    EXPECT_EQ(count.data, (std::vector<uint8_t>{0x00, 0x02}));
    Reply recs = Read(p, 2 * 128);
    ASSERT_TRUE(recs.ok);
    ASSERT_EQ(recs.data.size(), 256u);
    const uint8_t* r0 = recs.data.data();
    const uint8_t* r1 = r0 + 128;
    // Reading 0 of the full block: 1.0 at 23:59:41.
    EXPECT_EQ(BeFloat(r0), 1.0f);
    EXPECT_EQ(r0[4], 0x23);
    EXPECT_EQ(r0[5], 0x59);
    EXPECT_EQ(r0[6], 0x41);
    EXPECT_EQ(BeFloat(r0 + 8 * 9), 10.0f);
    EXPECT_EQ(r0[8 * 9 + 6], 0x50);
    // Summary at 80: last, max, min, ave, kind, unit, start, stop.
    EXPECT_EQ(BeFloat(r0 + 80), 10.0f);
    EXPECT_EQ(BeFloat(r0 + 84), 10.0f);
    EXPECT_EQ(BeFloat(r0 + 88), 1.0f);
    EXPECT_EQ(BeFloat(r0 + 92), 5.5f);
    EXPECT_EQ(r0[80 + 18], 13);
    EXPECT_EQ(r0[80 + 19], 19);
    EXPECT_EQ(std::vector<uint8_t>(r0 + 100, r0 + 106),
              (std::vector<uint8_t>{0x06, 0x12, 0x31, 0x23, 0x59, 0x40}));
    EXPECT_EQ(std::vector<uint8_t>(r0 + 106, r0 + 112),
              (std::vector<uint8_t>{0x06, 0x12, 0x31, 0x23, 0x59, 0x50}));
    for (int i = 112; i < 128; ++i) EXPECT_EQ(r0[i], 0) << i;
    // The partly filled block: slots 3..9 are all zero; length setting 9.
    EXPECT_EQ(BeFloat(r1 + 16), 30.0f);
    for (int i = 24; i < 80; ++i) ASSERT_EQ(r1[i], 0) << i;
    EXPECT_EQ(r1[80 + 18], 12);
    EXPECT_EQ(r1[80 + 19], 11);
    // Nothing more is pending: the next read waits the stall time and fails.
    EXPECT_FALSE(Read(p, 128).ok);
    port_->close(p);
}

// Readings one second apart run on past midnight, and the stop time takes
// the next day's date.
TEST_F(SimTest, RecordsOverMidnightGoIntoTheNextDay) {
    const DateTime start{2006, 12, 31, 23, 59, 58};
    const auto block = EncodeStdBlock(MakeStdBlock(0, start, {1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 4, block.begin() + 7),
              (std::vector<uint8_t>{0x23, 0x59, 0x59}));
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 28, block.begin() + 31),
              (std::vector<uint8_t>{0x00, 0x00, 0x02}));
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 106, block.begin() + 112),
              (std::vector<uint8_t>{0x07, 0x01, 0x01, 0x00, 0x00, 0x02}));
    const auto ave = EncodeSummary(MakeAveRecord(0, start, {1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(std::vector<uint8_t>(ave.begin() + 26, ave.end()),
              (std::vector<uint8_t>{0x07, 0x01, 0x01, 0x00, 0x00, 0x01}));
}

TEST_F(SimTest, AverageDumpAndPartialReads) {
    const int settings[] = {1, 4, 8};
    std::vector<Summary> recs;
    for (int s : settings) recs.push_back(MakeAveRecord(s, {2010, 5, 6, 7, 8, 9}, {2.0f, 4.0f}));
    SetAverageMemory(recs);
    ASSERT_TRUE(Out(REQ_SELECT_MEMORY, {2}).ok);
    ASSERT_TRUE(Out(REQ_READ_MEMORY).ok);
    KorvinHandle p = OpenPipe(1);
    // A read of more than is pending delivers what there is.
    Reply all = Read(p, 4096);
    ASSERT_TRUE(all.ok);
    ASSERT_EQ(all.data.size(), 2u + 3 * 32);
    EXPECT_EQ(all.data[1], 3);
    for (int i = 0; i < 3; ++i) {
        const uint8_t* r = all.data.data() + 2 + 32 * i;
        EXPECT_EQ(BeFloat(r), 4.0f);
        EXPECT_EQ(BeFloat(r + 12), 3.0f);
        EXPECT_EQ(r[18], SettingKind(settings[i]));
        EXPECT_EQ(r[19], SettingUnit(settings[i]));
        EXPECT_EQ(r[20], 0x10);
        EXPECT_EQ(r[31], 0x11);  // stop two seconds after the start
    }
    // A second request queues the dump afresh; small reads take it in pieces.
    ASSERT_TRUE(Out(REQ_READ_MEMORY).ok);
    std::vector<uint8_t> pieces;
    while (pieces.size() < all.data.size()) {
        Reply r = Read(p, 7);
        ASSERT_TRUE(r.ok);
        ASSERT_LE(r.data.size(), 7u);
        pieces.insert(pieces.end(), r.data.begin(), r.data.end());
    }
    EXPECT_EQ(pieces, all.data);
    port_->close(p);
}

TEST_F(SimTest, EmptyMemoryDumpsAZeroCount) {
    SetStandardMemory({});
    ASSERT_TRUE(Out(REQ_READ_MEMORY).ok);
    KorvinHandle p = OpenPipe(1);
    EXPECT_EQ(Read(p, 2).data, (std::vector<uint8_t>{0, 0}));
    port_->close(p);
}

// Reading one sample at a time, each read ends exactly when its sample is
// due; over a long virtual run the count is exact for every interval.
TEST_F(SimTest, SamplesComeOncePerIntervalWithoutDrift) {
    for (int interval = 0; interval < 5; ++interval) {
        SCOPED_TRACE(interval);
        const int64_t ms = kSimIntervalsMs[static_cast<size_t>(interval)];
        StartStream(interval);
        KorvinHandle p = OpenPipe(0);
        const int64_t start = clock_->NowMs();
        const int64_t n = 3 * 3600 * 1000 / ms / (interval < 2 ? 10 : 1);
        for (int64_t k = 1; k <= n; ++k) {
            Reply r = Read(p, 4);
            ASSERT_TRUE(r.ok);
            ASSERT_EQ(r.data.size(), 4u);
            ASSERT_EQ(clock_->NowMs(), start + k * ms) << k;
        }
        EXPECT_EQ(State().samplesSent, n);
        ASSERT_TRUE(Out(REQ_RT_STOP).ok);
        port_->close(p);
    }
}

TEST_F(SimTest, LateReaderGetsTheOwedSamplesBackToBack) {
    SampleModel m;
    for (int i = 0; i < 100; ++i) m.sequence.push_back(static_cast<float>(i));
    SetSampleModel(m);
    EXPECT_EQ(SampleValue(-3), 0.0f);  // no index before the sequence's start
    StartStream(1);                    // 100 ms
    KorvinHandle p = OpenPipe(0);
    clock_->AdvanceMs(1050);  // ten samples owed
    const int64_t late = clock_->NowMs();
    for (int k = 0; k < 10; ++k) {
        Reply r = Read(p, 4);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(BeFloat(r.data.data()), static_cast<float>(k));
        EXPECT_EQ(clock_->NowMs(), late);  // no waiting while samples are owed
    }
    Reply next = Read(p, 4);
    EXPECT_EQ(BeFloat(next.data.data()), 10.0f);
    EXPECT_EQ(clock_->NowMs(), late + 50);  // 11th sample due at 1100 ms
    // A big read takes everything owed, whole samples in order.
    clock_->AdvanceMs(300);
    Reply bulk = Read(p, 64);
    ASSERT_EQ(bulk.data.size(), 12u);
    EXPECT_EQ(BeFloat(bulk.data.data() + 8), 13.0f);
    port_->close(p);
}

TEST_F(SimTest, BacklogIsBoundedAndKeepsTheNewestSamples) {
    SampleModel m;
    for (int i = 0; i < 70000; ++i) m.sequence.push_back(static_cast<float>(i));
    SetSampleModel(m);
    StartStream(0);
    KorvinHandle p = OpenPipe(0);
    ASSERT_TRUE(Read(p, 4).ok);     // sample 0
    clock_->AdvanceMs(50 * 69999);  // 69999 more owed, 65536 kept
    Reply all = Read(p, 4 * 70000);
    ASSERT_EQ(all.data.size(), 4u * 65536);
    EXPECT_EQ(BeFloat(all.data.data()), 70000.0f - 65536.0f);
    EXPECT_EQ(BeFloat(all.data.data() + all.data.size() - 4), 69999.0f);
    port_->close(p);
}

TEST_F(SimTest, ReplacingTheClockKeepsElapsedTimes) {
    SetInstrumentClock({2006, 12, 31, 23, 59, 58});
    StartStream(1);
    KorvinHandle p = OpenPipe(0);
    clock_->AdvanceMs(250);  // two samples owed, the third due in 50 ms
    auto other = std::make_shared<ManualClock>(777000);
    SetClock(other);
    clock_ = other;
    EXPECT_EQ(InstrumentClock(), (DateTime{2006, 12, 31, 23, 59, 58}));
    EXPECT_EQ(Read(p, 64).data.size(), 8u);
    EXPECT_TRUE(Read(p, 4).ok);
    EXPECT_EQ(other->NowMs(), 777050);
    other->AdvanceMs(2000);
    EXPECT_EQ(InstrumentClock(), (DateTime{2007, 1, 1, 0, 0, 0}));
    port_->close(p);
}

TEST_F(SimTest, SampleModelFollowsTheSetting) {
    // Rotation: runs up towards the target and stays near it.
    StartStream(3, 0);  // 1 s, non-contact rpm
    float early = SampleValue(0);
    float late = SampleValue(60);
    const float target = static_cast<float>(0.02 * SettingRawMax(0));
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, late);
    EXPECT_NEAR(late, target, target * 0.02f);
    ASSERT_TRUE(Out(REQ_RT_STOP).ok);
    // Length: a whole pulse count that never falls.
    StartStream(2, 9);
    float prev = -1.0f;
    for (int k = 0; k < 50; ++k) {
        float v = SampleValue(k);
        EXPECT_EQ(v, std::floor(v));
        EXPECT_GE(v, prev);
        prev = v;
    }
    EXPECT_GT(prev, 0.0f);
    // The value depends on k alone, not on how often it was asked nor on
    // when it is read: setting 9 (raw maximum 5249291.5) at 500 ms, sample
    // 17 is due 9 s after the start, a count of 1e-4 x 5249291.5 x 9 =
    // 4724.36 pulses.
    constexpr float kSample17 = 4724.0f;
    EXPECT_EQ(SampleValue(17), kSample17);
    EXPECT_EQ(SampleValue(17), kSample17);
    KorvinHandle p = OpenPipe(0);
    for (int k = 0; k < 17; ++k) ASSERT_TRUE(Read(p, 4).ok) << k;
    const Reply r = Read(p, 4);
    ASSERT_EQ(r.data.size(), 4u);
    EXPECT_EQ(BeFloat(r.data.data()), kSample17);
    EXPECT_EQ(SampleValue(17), kSample17);
    port_->close(p);
}

TEST_F(SimTest, ReadsWithNothingComingFailAfterTheStallTime) {
    struct Row {
        const char* what;
        int pipe;
        bool stream;
    };
    for (Row r : {Row{"pipe 0 not streaming", 0, false}, Row{"pipe 1 no dump", 1, false},
                  Row{"pipe 2", 2, true}}) {
        SCOPED_TRACE(r.what);
        if (r.stream) StartStream(0);
        KorvinHandle p = OpenPipe(r.pipe);
        const int64_t t0 = clock_->NowMs();
        EXPECT_FALSE(Read(p, 4).ok);
        EXPECT_EQ(clock_->NowMs() - t0, 6000);
        port_->close(p);
        Out(REQ_RT_STOP);
    }
    SetStallTimeoutMs(250);
    KorvinHandle p = OpenPipe(1);
    const int64_t t0 = clock_->NowMs();
    EXPECT_FALSE(Read(p, 2).ok);
    EXPECT_EQ(clock_->NowMs() - t0, 250);
    port_->close(p);
}

}  // namespace
}  // namespace korvin::sim::test
