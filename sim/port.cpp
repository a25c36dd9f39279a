// The driver port over the simulated instrument: enumeration, handles,
// driver control codes and the bulk pipes.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "sim/sim_state.h"

namespace korvin::sim::detail {
namespace {

// A sleeping read wakes at least this often (clock time) to notice an
// unplug or a vanish time.
constexpr int64_t kWakeSliceMs = 100;
// Samples the instrument holds for a late reader.
constexpr int64_t kMaxBacklogSamples = 65536;

void PutBe32(std::vector<uint8_t>& v, float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    v.insert(v.end(), {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
                       static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)});
}

// The open handle h if it still belongs to the instrument as it is now.
const HandleInfo* Live(Sim& s, KorvinHandle h) {
    auto it = s.handles.find(h);
    if (it == s.handles.end() || !s.present || it->second.generation != s.generation)
        return nullptr;
    return &it->second;
}

int Enumerate(int index, char* path, size_t pathCap) {
    Locked l;
    if (!l->present || index != 0) return KORVIN_ENUM_NO_MORE;
    size_t n = std::strlen(kDevicePath);
    if (!path || pathCap <= n) return KORVIN_ENUM_FAILED;
    std::memcpy(path, kDevicePath, n + 1);
    return KORVIN_ENUM_OK;
}

KorvinHandle Open(const char* path) {
    Locked l;
    if (!path || !l->present) return KORVIN_INVALID_HANDLE;
    std::string p = path;
    std::string dev = kDevicePath;
    int pipe = -2;
    if (strcasecmp(p.c_str(), dev.c_str()) == 0) {
        pipe = -1;
    } else {
        for (int n = 0; n < 3; ++n) {
            std::string pipePath = dev + "\\PIPE0" + std::to_string(n);
            if (strcasecmp(p.c_str(), pipePath.c_str()) == 0) pipe = n;
        }
    }
    if (pipe == -2) return KORVIN_INVALID_HANDLE;
    KorvinHandle h = l->nextHandle++;
    l->handles[h] = HandleInfo{pipe, l->generation};
    return h;
}

int Request(KorvinHandle h, uint32_t code, const void* in, uint32_t inLen, void* out,
            uint32_t outLen, uint32_t* returned) {
    Locked l;
    uint32_t dummy = 0;
    if (!returned) returned = &dummy;
    *returned = 0;
    const HandleInfo* info = Live(l.sim(), h);
    if (!info) return 0;
    bool onPipe = info->pipe >= 0;
    if ((code == IOCTL_RESET_PIPE) != onPipe) return 0;
    switch (code) {
        case IOCTL_GET_DESCRIPTORS: {
            if (!out || outLen < KORVIN_DESCRIPTOR_SET_SIZE) return 0;
            std::memset(out, 0, KORVIN_DESCRIPTOR_SET_SIZE);
            if (!l->descriptors.empty())
                std::memcpy(out, l->descriptors.data(), l->descriptors.size());
            *returned = KORVIN_DESCRIPTOR_SET_SIZE;
            return 1;
        }
        case IOCTL_RESET_DEVICE:
        case IOCTL_RESET_PIPE:
            return 1;
        case IOCTL_IS_WORKING: {
            if (!out || outLen < 4) return 0;
            uint32_t one = 1;
            std::memcpy(out, &one, sizeof one);
            *returned = 4;
            return 1;
        }
        case IOCTL_CONTROL_TRANSFER:
            if (!in || inLen < KORVIN_REQUEST_BLOCK_SIZE || (outLen > 0 && !out)) return 0;
            return HandleControlLocked(l.sim(), static_cast<const uint8_t*>(in), out, outLen,
                                       returned)
                       ? 1
                       : 0;
        default:
            return 0;
    }
}

// Moves the samples owed by now onto pipe 0's pending bytes.  Like the
// instrument's buffer, the backlog has a bound: a reader later than that
// loses the oldest samples.
void CatchUpSamples(Sim& s, int64_t now) {
    if (!s.streaming) return;
    int64_t owed = (now - s.streamStartMs) / s.runIntervalMs;
    int64_t queued = static_cast<int64_t>(s.pipe0Pending.size() / 4);
    if (owed - s.samplesSent + queued > kMaxBacklogSamples) {
        int64_t keep = std::max<int64_t>(0, kMaxBacklogSamples - (owed - s.samplesSent));
        if (keep < queued)
            s.pipe0Pending.erase(s.pipe0Pending.begin(),
                                 s.pipe0Pending.end() - static_cast<ptrdiff_t>(keep * 4));
        s.samplesSent = std::max(s.samplesSent, owed - kMaxBacklogSamples);
    }
    while (s.samplesSent < owed) {
        PutBe32(s.pipe0Pending, SampleValueLocked(s, s.samplesSent));
        ++s.samplesSent;
    }
}

int Read(KorvinHandle h, void* buf, uint32_t len, uint32_t* got) {
    Locked l;
    uint32_t dummy = 0;
    if (!got) got = &dummy;
    *got = 0;
    const HandleInfo* info = Live(l.sim(), h);
    if (!info || info->pipe < 0 || (len > 0 && !buf)) return 0;
    int pipe = info->pipe;
    bool stalled = FaultFires(l.sim(), FaultKind::kStall, pipe) || pipe == 2;
    // A short read is a short packet: it ends the transfer, and what the
    // instrument had for the rest of it is not sent, later reads start
    // after it (on pipe 0, at the next sample).
    uint32_t cap = len;
    uint32_t shortLen = 0;
    const bool shortPacket = FaultFires(l.sim(), FaultKind::kShortRead, pipe, &shortLen);
    if (shortPacket) cap = std::min(cap, shortLen);
    const int64_t deadline = l->clock->NowMs() + l->stallTimeoutMs;
    for (;;) {
        if (!Live(l.sim(), h)) return 0;
        Sim& s = l.sim();
        int64_t now = s.clock->NowMs();
        int64_t wake = deadline;
        if (!stalled) {
            if (pipe == 0) CatchUpSamples(s, now);
            std::vector<uint8_t>& pending = pipe == 0 ? s.pipe0Pending : s.pipe1Pending;
            if (!pending.empty() || len == 0) {
                size_t n = std::min<size_t>(pending.size(), cap);
                if (n > 0) std::memcpy(buf, pending.data(), n);
                const size_t taken = shortPacket ? std::min<size_t>(pending.size(), len) : n;
                pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(taken));
                *got = static_cast<uint32_t>(n);
                return 1;
            }
            if (pipe == 0 && s.streaming)
                wake = std::min(wake, s.streamStartMs + (s.samplesSent + 1) * s.runIntervalMs);
        }
        if (now >= deadline) return 0;
        wake = std::min(wake, now + kWakeSliceMs);
        if (s.vanishAtMs >= 0) wake = std::min(wake, s.vanishAtMs);
        std::shared_ptr<Clock> clock = s.clock;
        l.Unlock();
        clock->SleepUntilMs(wake);
        l.Relock();
    }
}

int Close(KorvinHandle h) {
    Locked l;
    return l->handles.erase(h) ? 1 : 0;
}

const KorvinDriverPort kPort = {
    .name = "simulator",
    .enumerate = Enumerate,
    .open = Open,
    .request = Request,
    .read = Read,
    .close = Close,
    .watch = PortWatch,
    .unwatch = PortUnwatch,
};

}  // namespace
}  // namespace korvin::sim::detail

extern "C" const KorvinDriverPort* korvin_sim_port(void) {
    return &korvin::sim::detail::kPort;
}
