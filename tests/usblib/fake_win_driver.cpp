/*
 * Stands in for the Windows setup and file calls that korvinusb uses, passing opens, requests and
 * reads on to the simulator port. Constructing a FakeWinDriver installs the table of plain
 * functions at the end of the code, and destroying it puts the system table back. The functions
 * reach their settings and state through one shared pointer, so a FakeWinDriver must exist while
 * they are called. Failures leave their code in lastError_, and I/O results travel in the caller's
 * OVERLAPPED from the starting call to OverlappedResult.
 */
#include "tests/usblib/fake_win_driver.h"

#include <cstring>
#include <string>

#include "sim/korvin_sim.h"

namespace usblib::test {

// Set by the constructor and cleared by the destructor; F() dereferences it unchecked. The API
// functions have no parameter through which an instance could be passed.
FakeWinDriver* FakeWinDriver::current = nullptr;

namespace {

FakeWinDriver& F() {
    return *FakeWinDriver::current;
}

WinCall Call(const char* fn) {
    WinCall c;
    c.fn = fn;
    return c;
}

// Each list gets this same made-up value, so leaks show up in the liveLists_ count and not in the
// handle.
const HDEVINFO kList = reinterpret_cast<HDEVINFO>(static_cast<uintptr_t>(0x5000));

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // ASCII letters only: 'A' (65) becomes 'a' (97), other bytes compare as they are.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The simulator's own path for one of the instrument's paths, "" for others.
std::string SimulatorPath(const std::string& path) {
    char simPath[256] = {};
    if (korvin_sim_port()->enumerate(0, simPath, sizeof simPath) != KORVIN_ENUM_OK) return "";
    const std::string device = FakeWinDriver::kInstrumentPath;
    if (SameIgnoringCase(path, device)) return simPath;
    // Also accepts the device path plus exactly seven more characters. Those seven go on to the
    // simulator's path as the caller wrote them; only the device part ignores case.
    if (path.size() == device.size() + 7 && SameIgnoringCase(path.substr(0, device.size()), device))
        return simPath + path.substr(device.size());
    return "";
}

HDEVINFO WINAPI GetClassDevs(const GUID* guid, PCSTR, HWND, DWORD flags) {
    WinCall c = Call("getClassDevs");
    c.guid = *guid;
    c.flags = flags;
    // Recorded before the outcome is decided, so failed calls appear in the log too.
    F().calls.push_back(c);
    if (F().failList) {
        F().lastError_ = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    ++F().liveLists_;
    return kList;
}

BOOL WINAPI EnumInterfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID* guid, DWORD member,
                           PSP_DEVICE_INTERFACE_DATA data) {
    WinCall c = Call("enum");
    c.guid = *guid;
    c.number = member;
    c.handle = set;
    F().calls.push_back(c);
    // The end of the list: with two members, indexes 0 and 1 are answered from their entries and
    // index 2 ends the enumeration.
    if (member >= F().members.size()) {
        F().lastError_ = ERROR_NO_MORE_ITEMS;
        return FALSE;
    }
    if (F().members[member].error != 0) {
        F().lastError_ = F().members[member].error;
        return FALSE;
    }
    if (data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        F().lastError_ = ERROR_INVALID_USER_BUFFER;
        return FALSE;
    }
    // Carries the member's index to InterfaceDetail, which looks up the path with it.
    data->Reserved = member;
    return TRUE;
}

BOOL WINAPI InterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                            PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD required,
                            PSP_DEVINFO_DATA) {
    WinCall c = Call("detail");
    c.handle = set;
    c.haveBuffer = detail != nullptr;
    c.detailCbSize = detail != nullptr ? detail->cbSize : 0;
    c.outSize = size;
    F().calls.push_back(c);
    const std::string& path = F().members.at(data->Reserved).path;
    // Counted from the path's offset, not the struct's size, which may include padding: with the
    // path at offset 4, 20 characters need 4 + 20 + 1 = 25 bytes.
    const DWORD need = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                          path.size() + 1);
    // Written before the size check, so a first call with no buffer fails but still learns how
    // much to allocate.
    if (required != nullptr) *required = need;
    if (detail == nullptr || size < need) {
        F().lastError_ = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    // Reached only with a large enough buffer, so failDetail leaves the size query working.
    if (F().failDetail || detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        F().lastError_ = ERROR_INVALID_USER_BUFFER;
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    return TRUE;
}

BOOL WINAPI DestroyList(HDEVINFO set) {
    WinCall c = Call("destroy");
    c.handle = set;
    F().calls.push_back(c);
    --F().liveLists_;
    return TRUE;
}

HANDLE WINAPI CreateFileFake(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                             DWORD disposition, DWORD flags, HANDLE) {
    WinCall c = Call("createFile");
    c.path = path;
    c.access = access;
    c.share = share;
    c.disposition = disposition;
    c.flags = flags;
    const std::string simPath = SimulatorPath(path);
    const KorvinHandle sim =
        simPath.empty() ? KORVIN_INVALID_HANDLE : korvin_sim_port()->open(simPath.c_str());
    if (sim == KORVIN_INVALID_HANDLE) {
        F().calls.push_back(c);
        F().lastError_ = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // Callers get the fake's own handle values, and open_ maps each to the simulator's handle. The
    // value goes up by 4 per successful open, so a closed handle's number does not come back.
    const HANDLE h = reinterpret_cast<HANDLE>(F().nextHandle_);
    F().nextHandle_ += 4;
    F().open_[h] = sim;
    c.handle = h;
    F().calls.push_back(c);
    return h;
}

// Ends an operation as the fake's settings say: at once, or pending.
BOOL Complete(LPOVERLAPPED overlapped, bool ok, uint32_t count) {
    // The outcome is stored even when the call reports pending. A failed request with pending set
    // first gives ERROR_IO_PENDING, and OverlappedResult later gives ERROR_GEN_FAILURE.
    overlapped->Internal = ok ? 0 : ERROR_GEN_FAILURE;
    overlapped->InternalHigh = count;
    if (F().pending) {
        F().lastError_ = ERROR_IO_PENDING;
        return FALSE;
    }
    if (!ok) F().lastError_ = ERROR_GEN_FAILURE;
    return ok ? TRUE : FALSE;
}

BOOL WINAPI IoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                      LPDWORD, LPOVERLAPPED overlapped) {
    WinCall c = Call("ioctl");
    c.handle = h;
    c.number = code;
    if (in != nullptr) c.in.assign(static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + inSize);
    c.outSize = outSize;
    c.haveBuffer = out != nullptr;
    F().calls.push_back(c);
    auto it = F().open_.find(h);
    if (it == F().open_.end() || overlapped == nullptr) {
        F().lastError_ = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (F().failCode[code]) return Complete(overlapped, false, 0);
    uint32_t returned = 0;
    // The simulator does the work here and now, so the out buffer is already filled when a pending
    // call returns.
    const bool ok =
        korvin_sim_port()->request(it->second, code, in, inSize, out, outSize, &returned) != 0;
    return Complete(overlapped, ok, returned);
}

BOOL WINAPI ReadFileFake(HANDLE h, LPVOID buffer, DWORD size, LPDWORD, LPOVERLAPPED overlapped) {
    WinCall c = Call("read");
    c.handle = h;
    c.outSize = size;
    c.haveBuffer = buffer != nullptr;
    F().calls.push_back(c);
    auto it = F().open_.find(h);
    if (it == F().open_.end() || overlapped == nullptr) {
        F().lastError_ = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    // The simulator is not asked, so no data is taken from it. With pending set the caller goes on
    // to wait, and Wait times out; without it the read fails at once.
    if (F().neverComplete) return Complete(overlapped, false, 0);
    uint32_t got = 0;
    const bool ok = korvin_sim_port()->read(it->second, buffer, size, &got) != 0;
    return Complete(overlapped, ok, got);
}

// Does not block: the wait flag is only recorded, and the result is what Complete or Cancel last
// stored.
BOOL WINAPI OverlappedResult(HANDLE h, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
    WinCall c = Call("result");
    c.handle = h;
    c.number = static_cast<DWORD>(wait);
    F().calls.push_back(c);
    *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    if (overlapped->Internal != 0) {
        F().lastError_ = static_cast<DWORD>(overlapped->Internal);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI Wait(HANDLE, DWORD ms) {
    WinCall c = Call("wait");
    c.number = ms;
    F().calls.push_back(c);
    return F().neverComplete ? WAIT_TIMEOUT : WAIT_OBJECT_0;
}

BOOL WINAPI Cancel(HANDLE h, LPOVERLAPPED overlapped) {
    WinCall c = Call("cancel");
    c.handle = h;
    F().calls.push_back(c);
    // Replaces the stored outcome, so the next OverlappedResult fails with ERROR_OPERATION_ABORTED
    // and 0 bytes.
    overlapped->Internal = ERROR_OPERATION_ABORTED;
    overlapped->InternalHigh = 0;
    return TRUE;
}

BOOL WINAPI CloseFake(HANDLE h) {
    WinCall c = Call("close");
    c.handle = h;
    F().calls.push_back(c);
    auto it = F().open_.find(h);
    if (it == F().open_.end()) return FALSE;
    korvin_sim_port()->close(it->second);
    // Forgotten once closed, so the destructor does not close it again and a second close returns
    // FALSE.
    F().open_.erase(it);
    return TRUE;
}

// Not recorded in calls. Successful calls leave the old code in place, so it means something only
// after a failure.
DWORD WINAPI LastError() {
    return F().lastError_;
}

// The entries are matched by position, so their order must follow the members of WinApi.
const korvinusb::WinApi kFakeApi = {
    GetClassDevs,   EnumInterfaces, InterfaceDetail, DestroyList,
    CreateFileFake, IoControl,      ReadFileFake,    OverlappedResult,
    Wait,           Cancel,         CloseFake,       LastError,
};

}  // namespace

FakeWinDriver::FakeWinDriver() {
    current = this;
    korvinusb::SetWinApi(kFakeApi);
}

FakeWinDriver::~FakeWinDriver() {
    // Closes what the test left open, so simulator handles do not outlive this object.
    for (const auto& [h, sim] : open_) korvin_sim_port()->close(sim);
    korvinusb::SetWinApi(korvinusb::SystemWinApi());
    current = nullptr;
}

std::vector<WinCall> FakeWinDriver::Calls(const std::string& fn) const {
    std::vector<WinCall> out;
    for (const WinCall& c : calls) {
        if (c.fn == fn) out.push_back(c);
    }
    return out;
}

}  // namespace usblib::test
