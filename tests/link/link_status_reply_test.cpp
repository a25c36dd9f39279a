// Status replies the simulated instrument never gives on its own: the
// selected-memory byte disagreeing with the memory just selected, and a
// memory still reporting entries after it was cleared.  The library's own
// logic runs here over the simulator's port with the status replies
// rewritten on their way back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/data/mem_images.h"
#include "app/data/store_lock.h"
#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "tests/link/link_harness.h"
#include "usblib/korvinusb_internal.h"

namespace sim = korvin::sim;
using Params = std::vector<std::uint32_t>;

namespace {

// Rewrites the n-th status reply from now on (1 = the next one).
struct StatusPatch {
    int nth = 0;
    int byte = 0;
    std::uint8_t value = 0;
} patch;
int statusSeen = 0;

int PatchedRequest(KorvinHandle h, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t* returned) {
    const int ok = korvin_sim_port()->request(h, code, in, inLen, out, outLen, returned);
    const auto* block = static_cast<const std::uint8_t*>(in);
    if (ok && code == IOCTL_CONTROL_TRANSFER && (block[0] & 1) == 0 && block[3] == REQ_GET_STATUS &&
        *returned == kStatusSize) {
        if (++statusSeen == patch.nth) static_cast<std::uint8_t*>(out)[patch.byte] = patch.value;
    }
    return ok;
}

class LinkStatusReply : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = *korvin_sim_port();
        port_.request = &PatchedRequest;
        korvinusb::InstallPort(&port_);
        patch = {};
        harness_ = std::make_unique<LinkHarness>();
        harness_->Connect();
        statusSeen = 0;
    }
    void TearDown() override {
        harness_.reset();
        korvinusb::InstallPort(korvin_sim_port());
    }
    LinkHarness& h() { return *harness_; }

    KorvinDriverPort port_{};
    std::unique_ptr<LinkHarness> harness_;
};

}  // namespace

TEST_F(LinkStatusReply, SelectedMemoryMismatchFailsTheDownloadAsReceiveFailure) {
    struct Row {
        RequestFlag& download;
        std::uint32_t msg;
        std::uint8_t otherMemory;
    };
    const Row rows[] = {
        {LinkRequests.stdDownload, UWM_STD_STATE, 2},
        {LinkRequests.aveDownload, UWM_AVE_STATE, 1},
    };
    // A good download first, so that there is an image the failure must keep.
    patch = {};
    for (const Row& row : rows) {
        row.download.store(1);
        h().Cycle(4);
    }
    stdSaved.store(1);
    aveSaved.store(1);
    h().Take();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.msg);
        statusSeen = 0;
        patch = {1, 1, row.otherMemory};
        row.download.store(1);
        h().Cycle(3);
        const auto n = h().Take();
        EXPECT_EQ(LinkHarness::Params(n, UWM_COMM_ERROR), (Params{kFailReceive}));
        EXPECT_EQ(LinkHarness::Params(n, row.msg), (Params{kMemStarting, kMemEnded, kMemReady}));
        StoreLock lock;
        EXPECT_EQ(StdBlockCount(), 3);
        EXPECT_EQ(AveRecordCount(), 4);
        EXPECT_EQ(stdSaved.load(), 1);
        EXPECT_EQ(aveSaved.load(), 1);
    }
}

TEST_F(LinkStatusReply, ClearChecksTheSelectionAndTheClearedCount) {
    struct Row {
        const char* name;
        RequestFlag& flag;
        StatusPatch patch;
        std::uint32_t code;
    };
    const Row rows[] = {
        {"Standard selection mismatch", LinkRequests.stdClear, {1, 1, 2}, kFailReceive},
        {"Average selection mismatch", LinkRequests.aveClear, {1, 1, 1}, kFailReceive},
        {"Standard blocks left", LinkRequests.stdClear, {2, 4, 2}, kFailSend},
        {"Average records left", LinkRequests.aveClear, {2, 5, 1}, kFailSend},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        statusSeen = 0;
        patch = row.patch;
        row.flag.store(1);
        h().Cycle();
        const auto n = h().Take();
        EXPECT_EQ(LinkHarness::Msgs(n), (Params{UWM_COMM_ERROR}));
        EXPECT_EQ(LinkHarness::Params(n, UWM_COMM_ERROR), (Params{row.code}));
        EXPECT_EQ(LinkStatus.stdCount.load(), 3);
        EXPECT_EQ(LinkStatus.aveCount.load(), 4);
        EXPECT_EQ(LinkStatus.stdHasData.load(), 1);
        EXPECT_EQ(LinkStatus.aveHasData.load(), 1);
        sim::Reset();  // the instrument's memories back for the next row
    }
}
