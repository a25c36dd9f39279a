// libFuzzer harness: the simulated instrument's driver requests.
//
// After a Reset the input is read as a list of operations on the port:
// IOCTL_CONTROL_TRANSFER with a fuzzed 76-byte request block (or a short
// one) and a fuzzed out length, pipe reads, clock steps, the other driver
// codes and injected faults.  Every buffer is exactly as long as the length
// passed with it, so that the sanitizer sees any access beyond it.
//
// Checked on every control transfer: a short block or a pipe handle is
// refused; an answer never exceeds the out length, the block's length or 64
// bytes, and an OUT request answers no bytes; the request log gains one
// record for every transfer the instrument answered, and that record decodes
// the block as KORVINUSB's own decoder does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/korvin_sim.h"
#include "usblib/request_block.h"

namespace sim = korvin::sim;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// Reads the fuzzer's bytes front to back; runs dry as zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    size_t Left() const { return size_ - pos_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Word() {
        const uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | Byte() << 8);
    }
    void Bytes(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = Byte();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct Handles {
    KorvinHandle dev = KORVIN_INVALID_HANDLE;
    KorvinHandle pipe[3] = {KORVIN_INVALID_HANDLE, KORVIN_INVALID_HANDLE, KORVIN_INVALID_HANDLE};
};

void CheckState() {
    const sim::InstrumentState st = sim::State();
    Check(st.setting >= 0 && st.setting <= 9, "setting out of 0..9");
    Check(st.interval >= 0 && st.interval <= 4, "interval out of 0..4");
    Check(st.selectedMemory == 1 || st.selectedMemory == 2, "selected memory not 1 or 2");
    Check(st.stdCount <= 255 && st.aveCount <= 255, "memory beyond 255 entries");
}

void ControlTransfer(const KorvinDriverPort* port, const Handles& h, uint8_t op, Input& in) {
    uint8_t block[KORVIN_REQUEST_BLOCK_SIZE];
    in.Bytes(block, sizeof block);
    const uint32_t outLen = in.Word();
    uint32_t inLen = KORVIN_REQUEST_BLOCK_SIZE;
    if ((op & 0x40) != 0) inLen = in.Byte() % KORVIN_REQUEST_BLOCK_SIZE;
    const bool onPipe = (op & 0x80) != 0;

    std::vector<uint8_t> inBuf(block, block + inLen);
    std::vector<uint8_t> outBuf(outLen);
    const size_t logBefore = sim::RequestLog().size();
    uint32_t returned = 0xDEADBEEF;
    const int r = port->request(onPipe ? h.pipe[0] : h.dev, IOCTL_CONTROL_TRANSFER,
                                inLen ? inBuf.data() : nullptr, inLen,
                                outLen ? outBuf.data() : nullptr, outLen, &returned);
    Check(r == 0 || r == 1, "request result not 0 or 1");
    if (inLen < KORVIN_REQUEST_BLOCK_SIZE) Check(r == 0, "a short request block was taken");
    if (onPipe) Check(r == 0, "a control transfer on a pipe handle was taken");

    const korvinusb::DecodedRequest d = korvinusb::DecodeRequestBlock(block);
    if (r == 1) {
        Check(returned <= outLen, "answer longer than the out buffer");
        Check(returned <= KORVIN_MAX_CONTROL_DATA, "answer longer than 64 bytes");
        Check(returned <= d.length, "answer longer than the block's length");
        if (d.isOut) Check(returned == 0, "an OUT request answered bytes");
    }

    const std::vector<sim::RequestRecord> log = sim::RequestLog();
    if (log.size() == logBefore) {
        Check(r == 0, "an answered request is missing from the log");
        return;
    }
    Check(log.size() == logBefore + 1, "one request, several log records");
    Check(inLen == KORVIN_REQUEST_BLOCK_SIZE && !onPipe, "a refused block reached the log");
    const sim::RequestRecord& rec = log.back();
    Check(rec.ok == (r == 1), "log and result disagree");
    Check(rec.isOut == d.isOut && rec.typeFlag == d.typeFlag && rec.selector == d.selector &&
              rec.request == d.request && rec.value == d.value && rec.index == d.index &&
              rec.length == d.length,
          "the instrument decodes the block unlike the host");
    if (d.isOut) {
        if (d.length <= KORVIN_MAX_CONTROL_DATA)
            Check(rec.data.size() == d.length && std::equal(rec.data.begin(), rec.data.end(),
                                                            block + korvinusb::kBlockDataOffset),
                  "logged OUT data differs from the block");
    } else if (r == 1) {
        Check(rec.data.size() == returned &&
                  std::equal(rec.data.begin(), rec.data.end(), outBuf.begin()),
              "logged answer differs from the bytes written");
    }
}

void PipeRead(const KorvinDriverPort* port, const Handles& h, Input& in) {
    const uint8_t which = in.Byte();
    const uint32_t len = static_cast<uint32_t>(in.Byte()) * 4 + (which >> 6);
    KorvinHandle target = (which & 4) != 0 ? h.dev : h.pipe[which % 3];
    std::vector<uint8_t> buf(len);
    uint32_t got = 0xDEADBEEF;
    const int r = port->read(target, len ? buf.data() : nullptr, len, &got);
    Check(r == 0 || r == 1, "read result not 0 or 1");
    if (target == h.dev) Check(r == 0, "a read of the device handle was taken");
    if (r == 1) Check(got <= len, "read reports more than asked");
}

void OtherCode(const KorvinDriverPort* port, const Handles& h, Input& in) {
    static constexpr uint32_t kCodes[] = {IOCTL_GET_DESCRIPTORS,
                                          IOCTL_RESET_DEVICE,
                                          IOCTL_RESET_PIPE,
                                          IOCTL_IS_WORKING,
                                          IOCTL_CONTROL_TRANSFER,
                                          0x220014u,
                                          0u,
                                          0xFFFFFFFFu};
    const uint8_t sel = in.Byte();
    const uint32_t code = kCodes[sel % 8];
    const uint32_t outLen = in.Word() % 1024;
    const KorvinHandle target = (sel & 8) != 0 ? h.pipe[(sel >> 4) % 3] : h.dev;
    std::vector<uint8_t> outBuf(outLen);
    uint32_t returned = 0xDEADBEEF;
    // No in buffer: a control transfer without its block must be refused.
    const int r = port->request(target, code, nullptr, 0, outLen ? outBuf.data() : nullptr, outLen,
                                &returned);
    Check(r == 0 || r == 1, "request result not 0 or 1");
    if (code == IOCTL_CONTROL_TRANSFER) Check(r == 0, "a transfer without a block was taken");
    if (code != IOCTL_GET_DESCRIPTORS && code != IOCTL_RESET_DEVICE && code != IOCTL_RESET_PIPE &&
        code != IOCTL_IS_WORKING && code != IOCTL_CONTROL_TRANSFER)
        Check(r == 0, "an unknown control code was taken");
    if (r != 1) return;
    Check(returned <= outLen, "answer longer than the out buffer");
    if (code == IOCTL_GET_DESCRIPTORS)
        Check(returned == KORVIN_DESCRIPTOR_SET_SIZE, "descriptor set not 512 bytes");
    if (code == IOCTL_IS_WORKING) {
        uint32_t working = 0;
        Check(returned == sizeof working, "working indication not 4 bytes");
        std::memcpy(&working, outBuf.data(), sizeof working);
        Check(working != 0, "a live handle reports the instrument not working");
    }
}

void InjectFault(Input& in) {
    const uint8_t kind = in.Byte();
    const uint8_t key = in.Byte();
    const uint32_t bytes = in.Byte();
    const int nth = in.Byte() % 4;
    switch (kind % 5) {
        case 0:
            sim::FailRequest(key, nth);
            break;
        case 1:
            sim::ShortReply(key, bytes, nth);
            break;
        case 2:
            sim::ShortPipeRead(key % 3, bytes, nth);
            break;
        case 3:
            sim::StallPipe(key % 3, nth);
            break;
        default:
            sim::VanishAfterRequest(key, nth);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh virtual clock for every input: sleeping reads cost no time and
    // the timing does not depend on the inputs run before.
    auto clock = std::make_shared<sim::ManualClock>(0);
    sim::SetClock(clock);
    sim::Reset();
    sim::SetStallTimeoutMs(500);

    const KorvinDriverPort* port = korvin_sim_port();
    const std::string dev = sim::kDevicePath;
    Handles h;
    h.dev = port->open(dev.c_str());
    for (int n = 0; n < 3; ++n)
        h.pipe[n] = port->open((dev + "\\PIPE0" + std::to_string(n)).c_str());
    Check(h.dev != KORVIN_INVALID_HANDLE, "device open failed after a reset");

    Input in(data, size);
    for (int ops = 0; ops < 128 && !in.Empty(); ++ops) {
        const uint8_t op = in.Byte();
        switch (op % 8) {
            case 0:
            case 1:
            case 2:
            case 3:
                ControlTransfer(port, h, op, in);
                break;
            case 4:
                PipeRead(port, h, in);
                break;
            case 5:
                clock->AdvanceMs(static_cast<int64_t>(in.Byte()) * 20);
                break;
            case 6:
                OtherCode(port, h, in);
                break;
            default:
                InjectFault(in);
                break;
        }
        CheckState();
    }

    // Closing always succeeds, also on handles an unplug has killed.
    Check(port->close(h.dev) == 1, "close of the device failed");
    for (KorvinHandle p : h.pipe) Check(port->close(p) == 1, "close of a pipe failed");
    Check(sim::OpenHandleCount() == 0, "handles left open");
    return 0;
}
