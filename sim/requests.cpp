// The vendor requests: decoding the driver's request block and answering it
// as the instrument does.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "sim/sim_state.h"

namespace korvin::sim::detail {
namespace {

// Decodes one control-transfer block, checks it against a table of known request shapes, applies
// it to the shared simulator state and copies any reply out. HandleControlLocked drives this:
// FindShape supplies the expected direction, selector and length, injected faults may overrule the
// result, and Answer changes the state or builds the reply. A memory read does not answer with the
// data itself; it queues a dump that pipe 1 reads drain later. The caller must hold the
// simulator's mutex throughout, since nothing here takes it.
struct RequestShape {
    uint8_t request;
    bool isOut;
    uint8_t selector;
    uint16_t length;
};

constexpr RequestShape kShapes[] = {
    {REQ_CONNECT_PROBE, false, 2, 16}, {REQ_GET_STATUS, false, 0, 6},
    {REQ_CONNECT_QUERY, false, 0, 3},  {REQ_SET_SETTING, true, 0, 0},
    {REQ_SELECT_MEMORY, true, 0, 1},   {REQ_SET_ANALOG_OUT, true, 0, 4},
    {REQ_SET_INTERVAL, true, 0, 1},    {REQ_SET_HOLD, true, 0, 4},
    {REQ_SET_CLOCK, true, 0, 6},       {REQ_RT_START_1, true, 0, 0},
    {REQ_RT_STOP, true, 0, 0},         {REQ_RT_START_2, true, 0, 0},
    {REQ_CONNECT, true, 0, 0},         {REQ_READ_MEMORY, true, 0, 0},
    {REQ_CLEAR_MEMORY, true, 0, 0},
};

// The simulated instrument answers exactly the requests of the shared
// vocabulary, with the directions and data lengths it gives.
constexpr bool ShapesAgreeWithVocabulary() {
    // Runs at compile time. Each vocabulary code must match exactly one row, so a missing or
    // doubled row stops the build.
    for (DeviceRequest code : kAllRequests) {
        int found = 0;
        for (const RequestShape& s : kShapes) {
            if (s.request != code) continue;
            ++found;
            if (s.isOut != RequestIsOut(code) || s.length != RequestDataLength(code)) return false;
            if (s.selector != (code == REQ_CONNECT_PROBE ? kProbeSelector : 0)) return false;
        }
        if (found != 1) return false;
    }
    // The loop above cannot see a row whose code is outside the vocabulary; equal sizes rule that
    // out.
    return std::size(kShapes) == std::size(kAllRequests);
}
static_assert(ShapesAgreeWithVocabulary(), "the simulator disagrees with the request vocabulary");

const RequestShape* FindShape(uint8_t request) {
    for (const RequestShape& s : kShapes)
        if (s.request == request) return &s;
    return nullptr;
}

// Reads a big-endian 32-bit value whatever the host's byte order: 00 00 01 F4 gives 500.
uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Replaces whatever is left of an earlier dump with a snapshot of the selected memory: a
// big-endian two-byte count, then fixed-size records. Three standard blocks give 2 + 3 * 128 = 386
// bytes, and an empty memory still sends its two count bytes. Later changes to the memory do not
// alter a queued dump.
void AppendDump(Sim& s) {
    s.pipe1Pending.clear();
    if (s.selectedMemory == 1) {
        size_t n = s.stdMem.size();
        s.pipe1Pending = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        for (const StdBlock& b : s.stdMem) {
            auto rec = EncodeStdBlock(b);
            s.pipe1Pending.insert(s.pipe1Pending.end(), rec.begin(), rec.end());
        }
    } else {
        size_t n = s.aveMem.size();
        s.pipe1Pending = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        for (const Summary& r : s.aveMem) {
            auto rec = EncodeSummary(r);
            s.pipe1Pending.insert(s.pipe1Pending.end(), rec.begin(), rec.end());
        }
    }
}

// Answers a request of the right shape.  IN requests fill reply; false means
// the instrument refuses it (a stall).
bool Answer(Sim& s, uint8_t request, uint16_t value, const uint8_t* data,
            std::vector<uint8_t>& reply) {
    switch (request) {
        case REQ_CONNECT_PROBE: {
            // Fourteen characters plus the two escaped bytes make the 16 bytes the shape table
            // promises; the literal's own terminator is not sent.
            const char id[] = "TAVELCO KORVIN\x01\x00";
            reply.assign(id, id + 16);
            return true;
        }
        case REQ_GET_STATUS:
            // Each memory count has a single byte here, hence the cap at 255.
            reply = {static_cast<uint8_t>(s.streaming ? 1 : 0),
                     s.selectedMemory,
                     0,
                     static_cast<uint8_t>(s.lowBattery ? 1 : 0),
                     static_cast<uint8_t>(std::min<size_t>(s.stdMem.size(), 255)),
                     static_cast<uint8_t>(std::min<size_t>(s.aveMem.size(), 255))};
            return true;
        case REQ_CONNECT_QUERY:
            reply = {0x4B, 0x01, 0x00};
            return true;
        case REQ_SET_SETTING:
            if (value > 9) return false;
            s.setting = value;
            return true;
        case REQ_SELECT_MEMORY:
            if (data[0] != 1 && data[0] != 2) return false;
            s.selectedMemory = data[0];
            return true;
        case REQ_SET_ANALOG_OUT: {
            uint32_t u = Be32(data);
            std::memcpy(&s.analogOut, &u, sizeof u);
            return true;
        }
        case REQ_SET_INTERVAL:
            if (data[0] >= kSimIntervalsMs.size()) return false;
            s.interval = data[0];
            return true;
        case REQ_SET_HOLD:
            s.holdMs = static_cast<int32_t>(Be32(data));
            return true;
        case REQ_SET_CLOCK: {
            DateTime t;
            if (!DecodeBcdDateTime(data, &t)) return false;
            // An all-zero time is valid and means no time set, which -1 stands for.
            s.calSeconds = t == DateTime{} ? -1 : CivilToSeconds(t);
            s.calSetAtMs = s.clock->NowMs();
            return true;
        }
        case REQ_RT_START_1:
            s.rtArmed = true;
            return true;
        case REQ_RT_START_2:
            // The run begins only if REQ_RT_START_1 came first. Without it this request is still
            // answered but changes nothing, and a running stream carries on undisturbed.
            if (s.rtArmed) {
                s.rtArmed = false;
                s.streaming = true;
                s.streamStartMs = s.clock->NowMs();
                // Setting and interval are copied for the run, so a later REQ_SET_INTERVAL does
                // not shift the due times of samples already being counted from streamStartMs.
                s.runSetting = s.setting;
                s.runIntervalMs = kSimIntervalsMs[static_cast<size_t>(s.interval)];
                s.samplesSent = 0;
                s.pipe0Pending.clear();
            }
            return true;
        case REQ_RT_STOP:
            s.rtArmed = false;
            s.streaming = false;
            // Samples queued but not yet read are dropped, so a read after the stop finds none of
            // them.
            s.pipe0Pending.clear();
            return true;
        case REQ_CONNECT:
            return true;
        case REQ_READ_MEMORY:
            AppendDump(s);
            return true;
        case REQ_CLEAR_MEMORY:
            if (s.selectedMemory == 1)
                s.stdMem.clear();
            else
                s.aveMem.clear();
            return true;
        default:
            return false;
    }
}

// Takes copies so that the two fields that move on with time can be levelled before comparing;
// otherwise a passing second would look like a change made by the request.
bool SameState(InstrumentState a, InstrumentState b) {
    a.clock = b.clock;
    a.samplesSent = b.samplesSent;
    return a == b;
}

}  // namespace

// The block at b must hold the full request block, and out at least outLen bytes. A false result
// reaches the host as a failed request, with *returned at 0.
bool HandleControlLocked(Sim& s, const uint8_t* b, void* out, uint32_t outLen, uint32_t* returned) {
    RequestRecord rec;
    rec.atMs = s.clock->NowMs();
    rec.isOut = (b[0] & 1) != 0;
    rec.typeFlag = (b[0] & 2) != 0;
    rec.selector = b[1];
    rec.option = b[2];
    rec.request = b[3];
    rec.value = static_cast<uint16_t>(b[4] << 8 | b[5]);
    rec.index = static_cast<uint16_t>(b[6] << 8 | b[7]);
    // The length is little-endian, unlike value and index above: bytes 06 00 mean 6.
    rec.length = static_cast<uint16_t>(b[8] | b[9] << 8);
    const uint8_t* data = b + 12;
    // The data area is the 64 bytes after the 12-byte header, so a larger claimed length is cut
    // before copying. This runs ahead of validation because refused requests are logged too.
    if (rec.isOut) rec.data.assign(data, data + std::min<uint16_t>(rec.length, 64));

    InstrumentState before = StateLocked(s);
    int64_t calBefore = s.calSeconds;
    std::vector<uint8_t> reply;
    const RequestShape* shape = FindShape(rec.request);
    // Every request is a vendor request with option 0 and index 0; only
    // REQ_SET_SETTING carries a value.
    bool ok = rec.length <= KORVIN_MAX_CONTROL_DATA && shape && rec.typeFlag &&
              shape->isOut == rec.isOut && shape->selector == rec.selector &&
              shape->length == rec.length && (rec.isOut || outLen >= rec.length) &&
              rec.option == 0 && rec.index == 0 &&
              (rec.request == REQ_SET_SETTING || rec.value == 0);
    // A fault counts every arrival of its request, answered or not.
    if (FaultFires(s, FaultKind::kFailRequest, rec.request)) ok = false;
    // Answer runs only after the shape and fault checks, so a request failed by either leaves the
    // instrument's state untouched.
    if (ok) ok = Answer(s, rec.request, rec.value, data, reply);

    *returned = 0;
    if (ok && !rec.isOut) {
        uint32_t shortLen = 0;
        // Only successfully answered IN requests count towards this fault. It can shorten a reply
        // but never lengthen it.
        if (FaultFires(s, FaultKind::kShortReply, rec.request, &shortLen))
            reply.resize(std::min<size_t>(reply.size(), shortLen));
        if (!reply.empty()) std::memcpy(out, reply.data(), reply.size());
        *returned = static_cast<uint32_t>(reply.size());
        rec.data = reply;
    }
    rec.ok = ok;
    // A long session under the simulator must not grow without end: past
    // the limit the older half of each log is dropped.
    constexpr size_t kLogLimit = 1 << 16;
    // At 65536 entries the oldest 32768 go in one erase, which keeps the cost of trimming rare.
    if (s.log.size() >= kLogLimit) s.log.erase(s.log.begin(), s.log.begin() + kLogLimit / 2);
    if (s.stateLog.size() >= kLogLimit)
        s.stateLog.erase(s.stateLog.begin(), s.stateLog.begin() + kLogLimit / 2);
    s.log.push_back(rec);
    if (ok) {
        InstrumentState after = StateLocked(s);
        // SameState ignores the clock, so a calendar change is detected through calSeconds.
        // REQ_SET_CLOCK is logged even when it sets the same time again.
        if (!SameState(before, after) || s.calSeconds != calBefore || rec.request == REQ_SET_CLOCK)
            s.stateLog.push_back(after);
        // Comes last so that the reply is already copied and the logged state still shows the
        // instrument present.
        if (FaultFires(s, FaultKind::kVanishAfter, rec.request)) SetPresentLocked(s, false);
    }
    return ok;
}

}  // namespace korvin::sim::detail
