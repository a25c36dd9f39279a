// The Windows backend of the driver port: the instrument's own kernel-mode
// driver, reached through SetupAPI, CreateFile, DeviceIoControl and ReadFile.
//
// Finding the instrument.  The present members of the driver's device
// interface class {E09F477C-87DE-4798-BBAE-FE1274DE7CF7}
// (SetupDiGetClassDevs with DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, taken
// afresh for every member asked for and destroyed before the answer, so no
// list outlives a call; none to be had means no members); a member's device
// path is its interface detail's DevicePath (the
// ANSI form).  A pipe path is the device path followed by "\PIPE00",
// "\PIPE01" or "\PIPE02", as the driver names its pipes.
//
// Opening.  CreateFile with read and write access, read and write sharing
// and OPEN_EXISTING.  Every handle is opened for overlapped I/O, so that no
// request and no read can wait for ever: each one waits for the driver at
// most a bound (kWinPipeReadTimeoutMs for pipe reads, kWinRequestTimeoutMs
// for control codes), is then cancelled (CancelIoEx, and the cancellation
// waited for) and fails.
//
// Driver requests.  DeviceIoControl with the code and the caller's in and out
// buffers as they are (the request block of 76 bytes, the descriptor set of
// 512 bytes in and out, the 4-byte working indication, no data for the
// resets); the number of bytes the driver returned is the transfer's count.
// Pipe reads are one ReadFile each.
//
// No device-change watch: a notice needs a window of the caller's
// (RegisterDeviceNotification); watch and unwatch are NULL.
//
// Every Win32 function the backend uses goes through a table (WinApi) that a
// test may replace with a fake driver.
#pragma once

// windows.h first: SetupAPI's header needs its types.
// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include "usblib/driver_port.h"

namespace korvinusb {

// The Win32 functions the backend calls, in the forms it calls them.
struct WinApi {
    HDEVINFO(WINAPI* getClassDevs)
    (const GUID* classGuid, PCSTR enumerator, HWND parent, DWORD flags);
    BOOL(WINAPI* enumDeviceInterfaces)
    (HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* classGuid, DWORD member,
     PSP_DEVICE_INTERFACE_DATA data);
    BOOL(WINAPI* getDeviceInterfaceDetail)
    (HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data, PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
     DWORD detailSize, PDWORD requiredSize, PSP_DEVINFO_DATA device);
    BOOL(WINAPI* destroyDeviceInfoList)(HDEVINFO set);
    HANDLE(WINAPI* createFile)
    (LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
     DWORD flags, HANDLE templateFile);
    BOOL(WINAPI* deviceIoControl)
    (HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
     LPOVERLAPPED overlapped);
    BOOL(WINAPI* readFile)
    (HANDLE h, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped);
    BOOL(WINAPI* getOverlappedResult)
    (HANDLE h, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);
    DWORD(WINAPI* waitForSingleObject)(HANDLE object, DWORD ms);
    BOOL(WINAPI* cancelIoEx)(HANDLE h, LPOVERLAPPED overlapped);
    BOOL(WINAPI* closeHandle)(HANDLE h);
    DWORD(WINAPI* getLastError)();
};

// The driver's device interface class.
extern const GUID kKorvinInterfaceClass;

// The bounds of one pipe read and one driver request.
constexpr DWORD kWinPipeReadTimeoutMs = 6000;
constexpr DWORD kWinRequestTimeoutMs = 6000;

// The system's own functions.
const WinApi& SystemWinApi();

// The backend over api from now on (tests; the table must outlive its use).
void SetWinApi(const WinApi& api);

}  // namespace korvinusb

extern "C" const KorvinDriverPort* korvin_win_port(void);
