// A fake of the instrument's driver behind the Windows backend's table of
// Win32 functions: a device interface list of scripted members, device and
// pipe handles, and the control codes and pipe reads answered by the
// simulator's instrument model.  Every call is recorded with its arguments
// and buffers.  One instance at a time (the table holds plain functions).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "usblib/backend_win.h"

namespace usblib::test {

struct WinCall {
    std::string fn;  // "getClassDevs", "enum", "detail", "destroy", "createFile",
                     // "ioctl", "read", "wait", "cancel", "result", "close"
    HANDLE handle = nullptr;
    std::string path;         // createFile
    GUID guid = {};           // getClassDevs, enum
    DWORD flags = 0;          // getClassDevs: flags; createFile: flags and attributes
    DWORD access = 0;         // createFile
    DWORD share = 0;          // createFile
    DWORD disposition = 0;    // createFile
    DWORD number = 0;         // enum: member; ioctl: code; wait: ms; result: wait
    std::vector<uint8_t> in;  // ioctl: the in buffer
    DWORD outSize = 0;        // ioctl: the out buffer's size; read: the bytes asked for
    bool haveBuffer = false;  // detail: a detail buffer was given; ioctl/read: out non-null
    DWORD detailCbSize = 0;   // detail: the cbSize the caller set
};

struct FakeMember {
    DWORD error = 0;   // non-zero: enumerating this member fails with this error
    std::string path;  // the member's device path
};

class FakeWinDriver {
public:
    FakeWinDriver();
    ~FakeWinDriver();
    FakeWinDriver(const FakeWinDriver&) = delete;
    FakeWinDriver& operator=(const FakeWinDriver&) = delete;

    // The device interface list; past its end ERROR_NO_MORE_ITEMS.  A member
    // whose path is the instrument's (kInstrumentPath, any case) opens on the
    // simulator, and so do its pipes; any other path fails to open.
    std::vector<FakeMember> members{{0, kInstrumentPath}};
    bool failList = false;    // SetupDiGetClassDevs fails
    bool failDetail = false;  // the second SetupDiGetDeviceInterfaceDetail fails
    // Control codes that fail at once (ERROR_GEN_FAILURE).
    std::map<DWORD, bool> failCode;
    // Operations answered ERROR_IO_PENDING; their wait then ends as below.
    bool pending = false;
    bool neverComplete = false;  // the wait times out

    std::vector<WinCall> calls;
    std::vector<WinCall> Calls(const std::string& fn) const;
    // Handles created and not yet closed; device lists not yet destroyed.
    size_t OpenHandles() const { return open_.size(); }
    int LiveLists() const { return liveLists_; }

    static constexpr const char* kInstrumentPath =
        "\\\\?\\usb#vid_1234&pid_5678#0001#{e09f477c-87de-4798-bbae-fe1274de7cf7}";

    // What the table's functions work on.
    static FakeWinDriver* current;
    std::map<HANDLE, KorvinHandle> open_;  // fake handle -> simulator handle
    int liveLists_ = 0;
    uintptr_t nextHandle_ = 0x1000;
    DWORD lastError_ = 0;
};

}  // namespace usblib::test
