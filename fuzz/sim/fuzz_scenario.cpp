// libFuzzer harness: arbitrary text through the simulator's scenario loader,
// then a look at the instrument the text left behind through the port.
//
// Checked: a failed load names its line and leaves exactly the built-in
// instrument; a successful one leaves every field in its range; the memory
// dump on pipe 1 carries the count and the record sizes the status reports.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/korvin_sim.h"

namespace sim = korvin::sim;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// Everything a scenario can set that the control API reads back.
struct Snapshot {
    sim::InstrumentState state;
    std::vector<sim::StdBlock> stdMem;
    std::vector<sim::Summary> aveMem;
    std::vector<uint8_t> descriptors;
    sim::SampleModel model;
};

Snapshot Take() {
    return {sim::State(), sim::StandardMemory(), sim::AverageMemory(), sim::Descriptors(),
            sim::GetSampleModel()};
}

bool SameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameSummary(const sim::Summary& a, const sim::Summary& b) {
    return SameFloat(a.last, b.last) && SameFloat(a.max, b.max) && SameFloat(a.min, b.min) &&
           SameFloat(a.ave, b.ave) && a.kind == b.kind && a.unit == b.unit && a.start == b.start &&
           a.stop == b.stop;
}

bool Same(const Snapshot& a, const Snapshot& b) {
    if (!(a.state == b.state) || a.descriptors != b.descriptors) return false;
    if (a.stdMem.size() != b.stdMem.size() || a.aveMem.size() != b.aveMem.size()) return false;
    for (size_t i = 0; i < a.stdMem.size(); ++i) {
        if (!SameSummary(a.stdMem[i].summary, b.stdMem[i].summary)) return false;
        for (size_t r = 0; r < a.stdMem[i].readings.size(); ++r) {
            const sim::Reading& x = a.stdMem[i].readings[r];
            const sim::Reading& y = b.stdMem[i].readings[r];
            if (!SameFloat(x.raw, y.raw) || x.hour != y.hour || x.minute != y.minute ||
                x.second != y.second)
                return false;
        }
    }
    for (size_t i = 0; i < a.aveMem.size(); ++i)
        if (!SameSummary(a.aveMem[i], b.aveMem[i])) return false;
    const sim::SampleModel& m = a.model;
    const sim::SampleModel& n = b.model;
    if (m.target != n.target || m.runUpMs != n.runUpMs || m.noise != n.noise ||
        m.lengthRate != n.lengthRate || m.seed != n.seed || m.sequence.size() != n.sequence.size())
        return false;
    for (size_t i = 0; i < m.sequence.size(); ++i)
        if (!SameFloat(m.sequence[i], n.sequence[i])) return false;
    return true;
}

void CheckRanges(const sim::InstrumentState& st) {
    Check(st.setting >= 0 && st.setting <= 9, "setting out of 0..9");
    Check(st.interval >= 0 && st.interval <= 4, "interval out of 0..4");
    Check(st.selectedMemory == 1 || st.selectedMemory == 2, "selected memory not 1 or 2");
    Check(st.stdCount >= 0 && st.stdCount <= 255, "Standard memory beyond 255 blocks");
    Check(st.aveCount >= 0 && st.aveCount <= 255, "Average memory beyond 255 records");
}

// A well-formed vendor request block.
std::vector<uint8_t> Block(bool isOut, uint8_t request, uint16_t length, const uint8_t* data) {
    std::vector<uint8_t> b(KORVIN_REQUEST_BLOCK_SIZE, 0);
    b[0] = static_cast<uint8_t>((isOut ? 1 : 0) | 2);
    b[3] = request;
    b[8] = static_cast<uint8_t>(length & 0xFF);
    b[9] = static_cast<uint8_t>(length >> 8);
    if (isOut && length > 0) std::memcpy(b.data() + 12, data, length);
    return b;
}

// Drives the port the way the device link would: status, descriptors, a dump
// of each memory, a few samples.  Scenario faults may make any step fail; a
// step that succeeds must give what its documentation says.
void Exercise() {
    const KorvinDriverPort* port = korvin_sim_port();
    char path[128];
    if (port->enumerate(0, path, sizeof path) != KORVIN_ENUM_OK) {
        Check(!sim::IsPresent(), "present instrument not enumerated");
        return;
    }
    Check(std::strcmp(path, sim::kDevicePath) == 0, "unexpected device path");
    KorvinHandle dev = port->open(path);
    const std::string base = path;
    KorvinHandle pipe0 = port->open((base + "\\PIPE00").c_str());
    KorvinHandle pipe1 = port->open((base + "\\PIPE01").c_str());
    Check(dev != KORVIN_INVALID_HANDLE && pipe0 != KORVIN_INVALID_HANDLE &&
              pipe1 != KORVIN_INVALID_HANDLE,
          "open failed on a present instrument");

    uint32_t got = 0;
    std::vector<uint8_t> desc(KORVIN_DESCRIPTOR_SET_SIZE);
    if (port->request(dev, IOCTL_GET_DESCRIPTORS, nullptr, 0, desc.data(),
                      static_cast<uint32_t>(desc.size()), &got))
        Check(got == KORVIN_DESCRIPTOR_SET_SIZE, "descriptor set not 512 bytes");

    for (uint8_t memory = 1; memory <= 2; ++memory) {
        auto select = Block(true, REQ_SELECT_MEMORY, 1, &memory);
        if (!port->request(dev, IOCTL_CONTROL_TRANSFER, select.data(), KORVIN_REQUEST_BLOCK_SIZE,
                           nullptr, 0, &got))
            continue;
        auto status = Block(false, REQ_GET_STATUS, 6, nullptr);
        uint8_t reply[6] = {};
        if (!port->request(dev, IOCTL_CONTROL_TRANSFER, status.data(), KORVIN_REQUEST_BLOCK_SIZE,
                           reply, sizeof reply, &got) ||
            got != 6)
            continue;
        Check(reply[1] == memory, "status does not report the selected memory");
        auto dump = Block(true, REQ_READ_MEMORY, 0, nullptr);
        if (!port->request(dev, IOCTL_CONTROL_TRANSFER, dump.data(), KORVIN_REQUEST_BLOCK_SIZE,
                           nullptr, 0, &got))
            continue;
        // Short reads may cut the dump into pieces; a stall ends it early.
        std::vector<uint8_t> bytes;
        const size_t recSize = memory == 1 ? 128 : 32;
        const size_t want = 2 + (memory == 1 ? reply[4] : reply[5]) * recSize;
        uint8_t buf[4096];
        for (int tries = 0; tries < 64 && bytes.size() < want; ++tries) {
            uint32_t n = 0;
            if (!port->read(pipe1, buf, sizeof buf, &n)) break;
            Check(n <= sizeof buf, "read reports more than asked");
            bytes.insert(bytes.end(), buf, buf + n);
        }
        Check(bytes.size() <= want, "memory dump longer than its records");
        if (bytes.size() >= 2) {
            const size_t count = static_cast<size_t>(bytes[0]) << 8 | bytes[1];
            Check(count == (memory == 1 ? reply[4] : reply[5]),
                  "dump count differs from the status");
        }
    }

    // A handful of samples: at most the stall timeout of clock time each.
    uint8_t sample[16];
    for (int i = 0; i < 4; ++i) {
        uint32_t n = 0;
        if (!port->read(pipe0, sample, sizeof sample, &n)) break;
        Check(n <= sizeof sample, "read reports more than asked");
    }

    Check(port->close(pipe1) == 1 && port->close(pipe0) == 1 && port->close(dev) == 1,
          "close failed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh virtual clock for every input, so that vanish times and
    // sample timing do not depend on the inputs run before.
    sim::SetClock(std::make_shared<sim::ManualClock>(0));
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const bool ok = sim::LoadScenarioText(text, &error);
    if (!ok) {
        Check(error.rfind("line ", 0) == 0, "error does not name the line");
        const Snapshot failed = Take();
        sim::Reset();
        Check(Same(failed, Take()), "a failed load applied part of the scenario");
        return 0;
    }
    CheckRanges(sim::State());
    Check(sim::Descriptors().size() <= KORVIN_DESCRIPTOR_SET_SIZE, "descriptor set too long");
    for (int64_t k : {int64_t{0}, int64_t{1}, int64_t{1} << 20, int64_t{1} << 40})
        (void)sim::SampleValue(k);
    // The scenario's stall timeout may be years of clock time; a read that
    // waits for nothing would then run for ages on the manual clock.
    sim::SetStallTimeoutMs(1000);
    Exercise();
    CheckRanges(sim::State());
    Check(sim::OpenHandleCount() == 0, "handles left open");
    return 0;
}
