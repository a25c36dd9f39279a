// The notice queue with held-back notices: what the waiter takes, in which
// order, and that a held-back notice never stands in for a different one.
#include "tools/cli/notice_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/link/messages.h"

namespace korvincli {
namespace {

struct Posted {
    std::uint32_t msg;
    std::uint32_t wparam;
    std::int32_t lparam;
};

std::string Describe(const CliEvent& e) {
    if (e.kind == CliEvent::Kind::kTimeout) return "timeout";
    if (e.kind == CliEvent::Kind::kInterrupt) return "interrupt";
    const std::string name = e.msg == UWM_REAL_DATA    ? "data"
                             : e.msg == UWM_REAL_STATE ? "state"
                                                       : std::to_string(e.msg);
    return name + "(" + std::to_string(e.wparam) + "," + std::to_string(e.lparam) + ")";
}

// Everything queued, taken without waiting.
std::vector<std::string> Drain(NoticeQueue& queue) {
    std::vector<std::string> taken;
    for (;;) {
        const CliEvent e = queue.Next(NoticeQueue::Clock::now());
        if (e.kind == CliEvent::Kind::kTimeout) return taken;
        taken.push_back(Describe(e));
    }
}

TEST(NoticeQueueTest, HeldBackNoticesMergeOnlyWithTheSameNoticeJustBefore) {
    constexpr std::uint32_t kData = UWM_REAL_DATA;
    constexpr std::uint32_t kState = UWM_REAL_STATE;
    struct Row {
        const char* name;
        bool holdBack;
        std::vector<Posted> posts;
        std::vector<std::string> taken;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"counts of one block: the newest stands", true,
         {{kData, 0, 1}, {kData, 0, 2}, {kData, 0, 5}}, {"data(0,5)"}},
        {"not held back: every one",               false,
         {{kData, 0, 1}, {kData, 0, 2}},               {"data(0,1)", "data(0,2)"}},
        {"another notice between keeps the order", true,
         {{kData, 0, 1}, {kState, 3, 0}, {kData, 0, 4}, {kData, 0, 6}},
         {"data(0,1)", "state(3,0)", "data(0,6)"}},
        {"another block is another notice",        true,
         {{kData, 0, 1}, {kData, 1, 0}, {kData, 1, 2}}, {"data(0,1)", "data(1,2)"}},
        {"other messages are never merged",        true,
         {{kState, 1, 0}, {kState, 1, 0}},             {"state(1,0)", "state(1,0)"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NoticeQueue queue;
        if (row.holdBack) queue.HoldBack(kData);
        for (const Posted& p : row.posts) EXPECT_TRUE(queue.Post(1, p.msg, p.wparam, p.lparam));
        EXPECT_EQ(Drain(queue), row.taken);
    }
}

TEST(NoticeQueueTest, AWaiterWokenByAnotherEventTakesTheHeldBackOnesFirst) {
    NoticeQueue queue;
    queue.HoldBack(UWM_REAL_DATA);
    std::vector<std::string> taken;
    std::thread waiter([&] {
        // No deadline: only a notice that wakes ends the wait.
        for (int i = 0; i < 2; ++i) taken.push_back(Describe(queue.Next()));
    });
    // Whether the waiter is already waiting or not, the held-back notice is
    // taken first and the state's wakes it (a hang here fails by the test's
    // time limit).
    queue.Post(1, UWM_REAL_DATA, 0, 3);
    queue.Post(1, UWM_REAL_STATE, 2, 0);
    waiter.join();
    EXPECT_EQ(taken, (std::vector<std::string>{"data(0,3)", "state(2,0)"}));
}

}  // namespace
}  // namespace korvincli
