// KORVINUSB's own logic: the process-wide state and the twelve exports, over
// the driver port.  Failures are reported by results only.
#include <cstdio>
#include <cstring>
#include <vector>

#include "usblib/descriptor_set.h"
#include "usblib/korvinusb.h"
#include "usblib/korvinusb_internal.h"
#include "usblib/request_block.h"

namespace korvinusb {

const char kLoadBanner[] = "HOSTBRIDGE 20031222 b\n";

namespace {

// The longest device or pipe path, without its terminating NUL.
constexpr size_t kMaxPath = 255;
// Enumeration gives up after this many members that could not be read, so a
// device list that keeps failing cannot hold the caller forever.
constexpr int kMaxMembers = 256;

constexpr const char* kPipeNames[] = {"PIPE00", "PIPE01", "PIPE02"};

// The device and the pipe are separate handles, and closing one leaves the other field alone.
// devicePath is rewritten by every enumeration that finds a member, OpenPipe's included, and
// outlives CloseDevice.
struct LibraryState {
    KorvinHandle device = KORVIN_INVALID_HANDLE;
    KorvinHandle pipe = KORVIN_INVALID_HANDLE;
    DescriptorSet descriptorCache = {};
    char devicePath[kMaxPath + 1] = {};
};

LibraryState state;
const KorvinDriverPort* port = nullptr;
// Kept apart from port because a null port is a valid answer that must not be asked for again.
bool portChosen = false;

// The process's driver port, taken the first time the library needs one
// (unless a test installed its own before).
const KorvinDriverPort* Port() {
    if (!portChosen) {
        portChosen = true;
        port = korvin_driver_port();
    }
    return port;
}

void ClearCache() {
    std::memset(state.descriptorCache, 0, sizeof state.descriptorCache);
}

// Enumerates the instrument's device interface and opens the first member
// that opens; keeps its path in devicePath.
KorvinHandle EnumerateAndOpen() {
    const KorvinDriverPort* p = Port();
    if (p == nullptr) return KORVIN_INVALID_HANDLE;
    for (int index = 0; index < kMaxMembers; ++index) {
        char path[kMaxPath + 1] = {};
        const int r = p->enumerate(index, path, sizeof path);
        if (r == KORVIN_ENUM_NO_MORE) return KORVIN_INVALID_HANDLE;
        // An unreadable member is skipped but still uses up one of the kMaxMembers tries.
        if (r != KORVIN_ENUM_OK) continue;
        path[kMaxPath] = '\0';
        std::memcpy(state.devicePath, path, sizeof path);
        const KorvinHandle h = p->open(state.devicePath);
        if (h != KORVIN_INVALID_HANDLE) return h;
    }
    return KORVIN_INVALID_HANDLE;
}

// Brings the cache in line with the device handle: emptied without a device, left alone when
// already valid, otherwise read from the driver. Callers may therefore repeat it cheaply, and a
// read that failed earlier is tried again.
void FillCache() {
    if (state.device == KORVIN_INVALID_HANDLE) {
        ClearCache();
        return;
    }
    if (DescriptorSetValid(state.descriptorCache)) return;
    uint8_t in[KORVIN_DESCRIPTOR_SET_SIZE];
    std::memcpy(in, state.descriptorCache, sizeof in);
    uint32_t returned = 0;
    // port is used directly here and below: a valid handle can only have come from a port that was
    // already chosen and not null.
    if (port->request(state.device, IOCTL_GET_DESCRIPTORS, in, sizeof in, state.descriptorCache,
                      sizeof state.descriptorCache, &returned) == 0) {
        // A failed request may have written part of the set, which would then pass as valid.
        ClearCache();
    }
}

bool DriverRequest(KorvinHandle h, uint32_t code) {
    uint32_t returned = 0;
    return port->request(h, code, nullptr, 0, nullptr, 0, &returned) != 0;
}

}  // namespace

void InstallPort(const KorvinDriverPort* p) {
    state = LibraryState{};
    port = p;
    // Stops Port() from replacing p with the process's own port, even when p is null.
    portChosen = true;
}

}  // namespace korvinusb

using namespace korvinusb;

namespace {

// Runs when the library is loaded, before any export can be called. The flush puts the banner out
// at once instead of leaving it in the stdout buffer.
__attribute__((constructor)) void AnnounceLoad() {
    std::fputs(kLoadBanner, stdout);
    std::fflush(stdout);
}

}  // namespace

extern "C" {

// Returns 0 when a device is already open, as well as when none could be opened. A failed
// descriptor read does not fail the open: the result is still 1, with an empty cache.
int OpenDevice(void) {
    if (state.device != KORVIN_INVALID_HANDLE) return 0;
    state.device = EnumerateAndOpen();
    FillCache();
    return state.device != KORVIN_INVALID_HANDLE ? 1 : 0;
}

int CloseDevice(void) {
    if (state.device == KORVIN_INVALID_HANDLE) return 0;
    // After a failed close the handle and the cache stay, so the caller can try again.
    if (port->close(state.device) == 0) return 0;
    state.device = KORVIN_INVALID_HANDLE;
    ClearCache();
    return 1;
}

int IsWorkingDevice(void) {
    if (state.device == KORVIN_INVALID_HANDLE) return 0;
    uint8_t answer[4] = {};
    uint32_t returned = 0;
    if (port->request(state.device, IOCTL_IS_WORKING, nullptr, 0, answer, sizeof answer,
                      &returned) == 0) {
        // A failed request means the device is gone. The handle is dropped whatever close returns,
        // so that OpenDevice can start afresh.
        port->close(state.device);
        state.device = KORVIN_INVALID_HANDLE;
        ClearCache();
        return 0;
    }
    FillCache();
    int32_t working = 0;
    std::memcpy(&working, answer, sizeof working);
    // Passes on the driver's own number, so test for non-zero rather than 1. A 0 from here leaves
    // the device open, unlike the 0 after a failed request.
    return working;
}

int ResetDevice(void) {
    if (state.device == KORVIN_INVALID_HANDLE) return 0;
    return DriverRequest(state.device, IOCTL_RESET_DEVICE) ? 1 : 0;
}

// Works without OpenDevice: it enumerates again, opens a probe handle just to learn the current
// device path, and closes it before opening the pipe. Only one pipe can be open at a time.
int OpenPipe(int pipe) {
    if (pipe < 0 || pipe > 2 || state.pipe != KORVIN_INVALID_HANDLE) return 0;
    const KorvinHandle probe = EnumerateAndOpen();
    if (probe == KORVIN_INVALID_HANDLE) return 0;
    port->close(probe);
    const size_t base = std::strlen(state.devicePath);
    const char* name = kPipeNames[pipe];
    // The separator and a pipe name take 7 characters, so a device path of up to 248 fits. The
    // zeroed buffer below supplies the terminating NUL.
    if (base + 1 + std::strlen(name) > kMaxPath) return 0;
    char path[kMaxPath + 1] = {};
    std::memcpy(path, state.devicePath, base);
    path[base] = '\\';
    std::memcpy(path + base + 1, name, std::strlen(name));
    state.pipe = port->open(path);
    return state.pipe != KORVIN_INVALID_HANDLE ? 1 : 0;
}

int ClosePipe(void) {
    if (state.pipe == KORVIN_INVALID_HANDLE) return 0;
    if (port->close(state.pipe) == 0) return 0;
    state.pipe = KORVIN_INVALID_HANDLE;
    return 1;
}

int ResetPipe(void) {
    if (state.pipe == KORVIN_INVALID_HANDLE) return 0;
    return DriverRequest(state.pipe, IOCTL_RESET_PIPE) ? 1 : 0;
}

// Returns the number of bytes read, which may be less than length; 0 is a successful empty read
// and -1 a failure.
int ReadPipe(int length, void* buffer) {
    if (state.pipe == KORVIN_INVALID_HANDLE) return -1;
    // A negative length or a missing buffer can only end in a write through
    // a wild pointer: refuse them as a failed read.
    if (length < 0 || (length > 0 && buffer == nullptr)) return -1;
    uint32_t got = 0;
    if (port->read(state.pipe, buffer, static_cast<uint32_t>(length), &got) == 0) return -1;
    if (got > static_cast<uint32_t>(length)) return -1;
    return static_cast<int>(got);
}

int ControlTransfer(int isOut, int typeFlag, int selector, int optionFlag, int request, int value,
                    int index, int length, unsigned char* data) {
    if (state.device == KORVIN_INVALID_HANDLE) return -1;
    // The block has room for 64 data bytes (12 + 64 = 76), and BuildRequestBlock copies length
    // bytes without checking.
    if (length < 0 || length > KORVIN_MAX_CONTROL_DATA) return -1;
    if (length > 0 && data == nullptr) return -1;
    const RequestBlock block = BuildRequestBlock(isOut, typeFlag, selector, optionFlag, request,
                                                 value, index, length, data);
    // The reply lands in a scratch buffer, so data stays untouched when the request fails or the
    // transfer is OUT.
    std::vector<uint8_t> out(static_cast<size_t>(length));
    uint32_t returned = 0;
    if (port->request(state.device, IOCTL_CONTROL_TRANSFER, block.data(),
                      static_cast<uint32_t>(block.size()), length > 0 ? out.data() : nullptr,
                      static_cast<uint32_t>(length), &returned) == 0) {
        return -1;
    }
    // An OUT transfer reports the requested length and ignores the driver's count. An IN transfer
    // reports what arrived: with length 8 and 5 bytes sent, data gets 5 bytes and the result is 5.
    if (isOut != 0) return length;
    if (returned > static_cast<uint32_t>(length)) returned = static_cast<uint32_t>(length);
    if (returned > 0) std::memcpy(data, out.data(), returned);
    return static_cast<int>(returned);
}

int GetConfigurationDescriptor(int kind) {
    // Reads the cache alone, with no driver request, so the result is 0 while no device is open.
    // The two queries below work the same way.
    return ConfigurationQuery(state.descriptorCache, kind);
}

int GetInterfaceDescriptor(int interfaceNumber, int kind) {
    return InterfaceQuery(state.descriptorCache, interfaceNumber, kind);
}

int GetEndpointDescriptor(int interfaceNumber, int endpointNumber, int kind) {
    return EndpointQuery(state.descriptorCache, interfaceNumber, endpointNumber, kind);
}

}  // extern "C"
