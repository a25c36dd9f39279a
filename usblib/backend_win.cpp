// The Windows backend of the driver port (usblib/backend_win.h): SetupAPI,
// CreateFile, DeviceIoControl and ReadFile on the instrument's driver, every
// call through the WinApi table.
#include "usblib/backend_win.h"

#include <cstring>
#include <vector>

namespace korvinusb {

const GUID kKorvinInterfaceClass = {
    0xE09F477C, 0x87DE, 0x4798, {0xBB, 0xAE, 0xFE, 0x12, 0x74, 0xDE, 0x7C, 0xF7}};

const WinApi& SystemWinApi() {
    static const WinApi api = {
        SetupDiGetClassDevsA,
        SetupDiEnumDeviceInterfaces,
        SetupDiGetDeviceInterfaceDetailA,
        SetupDiDestroyDeviceInfoList,
        CreateFileA,
        DeviceIoControl,
        ReadFile,
        GetOverlappedResult,
        WaitForSingleObject,
        CancelIoEx,
        CloseHandle,
        GetLastError,
    };
    return api;
}

namespace {

const WinApi* api = nullptr;

const WinApi& Api() {
    if (api == nullptr) api = &SystemWinApi();
    return *api;
}

HANDLE ToHandle(KorvinHandle h) {
    return reinterpret_cast<HANDLE>(h);
}

// The device path of one member of the list, or why not.
int MemberPath(HDEVINFO deviceList, SP_DEVICE_INTERFACE_DATA& member, char* path, size_t pathCap) {
    const WinApi& w = Api();
    DWORD required = 0;
    // The first call only asks for the detail's size, and fails for it.
    (void)w.getDeviceInterfaceDetail(deviceList, &member, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return KORVIN_ENUM_FAILED;
    // Aligned as the structure it holds.
    std::vector<DWORD> storage((required + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!w.getDeviceInterfaceDetail(deviceList, &member, detail, required, nullptr, nullptr))
        return KORVIN_ENUM_FAILED;
    // The path ends inside the bytes the system said it needs.
    const size_t room = required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    const size_t length = strnlen(detail->DevicePath, room);
    if (length == room || length >= pathCap) return KORVIN_ENUM_FAILED;
    std::memcpy(path, detail->DevicePath, length + 1);
    return KORVIN_ENUM_OK;
}

// One member of a device list, or why not.
int Member(HDEVINFO deviceList, int index, char* path, size_t pathCap) {
    const WinApi& w = Api();
    SP_DEVICE_INTERFACE_DATA member = {};
    member.cbSize = sizeof member;
    if (!w.enumDeviceInterfaces(deviceList, nullptr, &kKorvinInterfaceClass,
                                static_cast<DWORD>(index), &member)) {
        return w.getLastError() == ERROR_NO_MORE_ITEMS ? KORVIN_ENUM_NO_MORE : KORVIN_ENUM_FAILED;
    }
    return MemberPath(deviceList, member, path, pathCap);
}

// Every call takes the list afresh and destroys it before it returns, so no
// list is held between enumerations, however the caller ends one.
int Enumerate(int index, char* path, size_t pathCap) {
    if (index < 0 || path == nullptr || pathCap == 0) return KORVIN_ENUM_FAILED;
    const WinApi& w = Api();
    const HDEVINFO deviceList = w.getClassDevs(&kKorvinInterfaceClass, nullptr, nullptr,
                                               DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // Without a device list there is nothing to enumerate at all.
    if (deviceList == INVALID_HANDLE_VALUE) return KORVIN_ENUM_NO_MORE;
    const int result = Member(deviceList, index, path, pathCap);
    w.destroyDeviceInfoList(deviceList);
    return result;
}

KorvinHandle Open(const char* path) {
    if (path == nullptr) return KORVIN_INVALID_HANDLE;
    const HANDLE h =
        Api().createFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return KORVIN_INVALID_HANDLE;
    return reinterpret_cast<KorvinHandle>(h);
}

// An event for one overlapped operation, closed with it.
class OperationEvent {
public:
    OperationEvent() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~OperationEvent() {
        if (event_ != nullptr) CloseHandle(event_);
    }
    OperationEvent(const OperationEvent&) = delete;
    OperationEvent& operator=(const OperationEvent&) = delete;
    HANDLE get() const { return event_; }

private:
    HANDLE event_;
};

// Waits at most timeoutMs for an operation that was started (started: what
// the call answered) and gives its byte count; a late one is cancelled, and
// the cancellation waited for, so its buffers may go.
bool Finish(HANDLE h, BOOL started, OVERLAPPED& overlapped, DWORD timeoutMs, DWORD* count) {
    const WinApi& w = Api();
    if (!started) {
        if (w.getLastError() != ERROR_IO_PENDING) return false;
        if (w.waitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0) {
            DWORD ignored = 0;
            w.cancelIoEx(h, &overlapped);
            (void)w.getOverlappedResult(h, &overlapped, &ignored, TRUE);
            return false;
        }
    }
    return w.getOverlappedResult(h, &overlapped, count, FALSE) != FALSE;
}

int Request(KorvinHandle h, uint32_t code, const void* in, uint32_t inLen, void* out,
            uint32_t outLen, uint32_t* returned) {
    if (h == KORVIN_INVALID_HANDLE) return 0;
    OperationEvent event;
    if (event.get() == nullptr) return 0;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    const BOOL started = Api().deviceIoControl(ToHandle(h), code, const_cast<void*>(in), inLen, out,
                                               outLen, nullptr, &overlapped);
    DWORD count = 0;
    if (!Finish(ToHandle(h), started, overlapped, kWinRequestTimeoutMs, &count)) return 0;
    if (count > outLen) return 0;
    if (returned != nullptr) *returned = count;
    return 1;
}

int Read(KorvinHandle h, void* buf, uint32_t len, uint32_t* got) {
    if (h == KORVIN_INVALID_HANDLE) return 0;
    OperationEvent event;
    if (event.get() == nullptr) return 0;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    const BOOL started = Api().readFile(ToHandle(h), buf, len, nullptr, &overlapped);
    DWORD count = 0;
    if (!Finish(ToHandle(h), started, overlapped, kWinPipeReadTimeoutMs, &count)) return 0;
    if (count > len) return 0;
    if (got != nullptr) *got = count;
    return 1;
}

int Close(KorvinHandle h) {
    if (h == KORVIN_INVALID_HANDLE) return 0;
    return Api().closeHandle(ToHandle(h)) ? 1 : 0;
}

const KorvinDriverPort kWinPort = {
    "windows", Enumerate, Open, Request, Read, Close, nullptr, nullptr,
};

}  // namespace

void SetWinApi(const WinApi& table) {
    api = &table;
}

}  // namespace korvinusb

extern "C" const KorvinDriverPort* korvin_win_port(void) {
    return &korvinusb::kWinPort;
}
