// Test helpers: drive the simulator's port with request blocks, as the
// driver would receive them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/korvin_sim.h"

namespace korvin::sim::test {

// Lets a test talk to the simulated instrument through the same port calls a driver client makes.
// In and Out build a request block with MakeBlock and pass it to Send, while Read fetches bytes
// from a pipe handle; all three return a Reply whose data is filled only on success. The fixture
// opens the device under a manual clock, so timing is exact and costs no real waiting. BeFloat and
// BeBytes convert samples between floats and the big-endian bytes on the wire.
struct Reply {
    bool ok = false;
    std::vector<uint8_t> data;  // IN: the bytes returned
};

// The two 16-bit fields use opposite byte orders: value 0x0102 is stored as 01 02, but length 300
// (0x012C) as 2C 01. Payload starts at byte 12 and is cut to 64 bytes, while the length field
// keeps what the caller passed. Data given for an IN request is ignored.
inline std::array<uint8_t, KORVIN_REQUEST_BLOCK_SIZE> MakeBlock(bool isOut, uint8_t selector,
                                                                uint8_t request, uint16_t value,
                                                                uint16_t length,
                                                                const std::vector<uint8_t>& data,
                                                                bool typeFlag = true) {
    std::array<uint8_t, KORVIN_REQUEST_BLOCK_SIZE> b{};
    b[0] = static_cast<uint8_t>((isOut ? 1 : 0) | (typeFlag ? 2 : 0));
    b[1] = selector;
    b[2] = 0;
    b[3] = request;
    b[4] = static_cast<uint8_t>(value >> 8);
    b[5] = static_cast<uint8_t>(value);
    b[8] = static_cast<uint8_t>(length);
    b[9] = static_cast<uint8_t>(length >> 8);
    if (isOut && !data.empty()) std::memcpy(&b[12], data.data(), std::min<size_t>(data.size(), 64));
    return b;
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before Reset and the open, so both already run under the manual clock; the
        // test keeps its own reference to move time.
        clock_ = std::make_shared<ManualClock>(1000);
        SetClock(clock_);
        Reset();
        port_ = korvin_sim_port();
        dev_ = OpenPath(kDevicePath);
        ASSERT_NE(dev_, KORVIN_INVALID_HANDLE);
    }
    void TearDown() override {
        // TearDown also runs when the assertion in SetUp fails, and a test may have closed and
        // reopened dev_, so the current handle is checked.
        if (dev_ != KORVIN_INVALID_HANDLE) port_->close(dev_);
        Reset();
        SetClock(nullptr);
    }

    KorvinHandle OpenPath(const std::string& p) { return port_->open(p.c_str()); }
    KorvinHandle OpenPipe(int n) {
        // The fixed 0 makes a two-digit name, so n must be a single digit: 1 gives PIPE01.
        return OpenPath(std::string(kDevicePath) + "\\PIPE0" + std::to_string(n));
    }

    Reply Send(const std::array<uint8_t, KORVIN_REQUEST_BLOCK_SIZE>& block, uint32_t outLen) {
        Reply r;
        // The extra byte keeps the buffer pointer valid when outLen is 0, as it is for OUT
        // requests.
        std::vector<uint8_t> out(outLen + 1, 0xEE);
        // A successful call must overwrite this, since got decides how many bytes are copied into
        // the reply.
        uint32_t got = 99;
        r.ok = port_->request(dev_, IOCTL_CONTROL_TRANSFER, block.data(), KORVIN_REQUEST_BLOCK_SIZE,
                              out.data(), outLen, &got) == 1;
        if (r.ok) r.data.assign(out.begin(), out.begin() + got);
        return r;
    }
    Reply In(uint8_t request, uint16_t length, uint8_t selector = 0) {
        return Send(MakeBlock(false, selector, request, 0, length, {}), length);
    }
    Reply Out(uint8_t request, std::vector<uint8_t> data = {}, uint16_t value = 0) {
        auto len = static_cast<uint16_t>(data.size());
        return Send(MakeBlock(true, 0, request, value, len, data), 0);
    }

    // One read of up to len bytes: ok flag and bytes.
    Reply Read(KorvinHandle h, uint32_t len) {
        Reply r;
        std::vector<uint8_t> buf(len + 1);
        uint32_t got = 0;
        r.ok = port_->read(h, buf.data(), len, &got) == 1;
        if (r.ok) r.data.assign(buf.begin(), buf.begin() + got);
        return r;
    }

    // The setting travels in the value field, the interval as one data byte, and both go out
    // before the two start requests. A failed assertion leaves this helper only, not the calling
    // test.
    void StartStream(int interval, int setting = 0) {
        ASSERT_TRUE(Out(REQ_SET_SETTING, {}, static_cast<uint16_t>(setting)).ok);
        ASSERT_TRUE(Out(REQ_SET_INTERVAL, {static_cast<uint8_t>(interval)}).ok);
        ASSERT_TRUE(Out(REQ_RT_START_1).ok);
        ASSERT_TRUE(Out(REQ_RT_START_2).ok);
    }

    std::shared_ptr<ManualClock> clock_;
    const KorvinDriverPort* port_ = nullptr;
    KorvinHandle dev_ = KORVIN_INVALID_HANDLE;
};

inline float BeFloat(const uint8_t* p) {
    // Bytes are widened before shifting, so a first byte of 0x80 or more does not overflow a
    // signed int. Example: 3F 80 00 00 gives 1.0.
    uint32_t u = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                 static_cast<uint32_t>(p[2]) << 8 | p[3];
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

inline std::vector<uint8_t> BeBytes(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
}

}  // namespace korvin::sim::test
