/* The driver port: everything KORVINUSB needs from the operating system and
 * the instrument's driver, and nothing more.
 *
 * On Windows these are SetupAPI's device-interface enumeration, CreateFile,
 * DeviceIoControl, ReadFile and CloseHandle on the instrument's kernel-mode
 * driver.  Here a backend stands in for all of them; KORVINUSB keeps its own
 * logic (cache, descriptor walk, path rules, request block) above the port
 * and never knows which backend answers.
 *
 * Backends: libusb-1.0 for a real instrument (usblib/backend_libusb.cpp) and
 * the instrument simulator (sim/, korvin_sim_port()).  KORVIN_SIMULATOR in
 * the environment chooses the simulator; there is no silent fallback.
 *
 * The choice is made once per process, by korvin_driver_port() below (the
 * one export of libkorvindriver.so).  KORVINUSB takes its port from there,
 * and so does the program's device-change watch: both always talk to the
 * same backend, and there is one simulator in the process.
 *
 * Every function may be called from one thread at a time only (the library
 * takes no lock), except watch and unwatch, and except where a backend
 * documents more.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An open file on the driver: the device itself or one of its pipes.
 * KORVIN_INVALID_HANDLE is never a valid handle. */
typedef intptr_t KorvinHandle;
#define KORVIN_INVALID_HANDLE ((KorvinHandle)-1)

/* Driver control codes, as the driver defines them. */
#define IOCTL_GET_DESCRIPTORS 0x220000u
#define IOCTL_RESET_DEVICE 0x220004u
#define IOCTL_RESET_PIPE 0x220008u
#define IOCTL_IS_WORKING 0x22000Cu
#define IOCTL_CONTROL_TRANSFER 0x220010u

/* Size of the request block IOCTL_CONTROL_TRANSFER takes as its input. */
#define KORVIN_REQUEST_BLOCK_SIZE 76
/* The largest data stage of a control transfer. */
#define KORVIN_MAX_CONTROL_DATA 64
/* Size of the configuration descriptor set IOCTL_GET_DESCRIPTORS fills. */
#define KORVIN_DESCRIPTOR_SET_SIZE 512

/* Results of enumerate(). */
enum KorvinEnumResult {
    KORVIN_ENUM_OK = 0,     /* member found, path written */
    KORVIN_ENUM_FAILED = 1, /* this member could not be read; go on with the next index */
    KORVIN_ENUM_NO_MORE = 2 /* no member with this index: the list is at its end */
};

typedef struct KorvinDriverPort {
    /* Backend name for diagnostics ("libusb", "simulator"). */
    const char* name;

    /* Member `index` (0, 1, 2, ...) of the present devices that expose the
     * instrument's device interface.  On KORVIN_ENUM_OK writes the member's
     * NUL-terminated device path into path (pathCap bytes, pathCap > 0); a
     * path that does not fit counts as KORVIN_ENUM_FAILED.  The list is taken
     * afresh by every call with index 0.  (SetupDiGetClassDevs,
     * SetupDiEnumDeviceInterfaces, SetupDiGetDeviceInterfaceDetail.) */
    int (*enumerate)(int index, char* path, size_t pathCap);

    /* Opens a device path as enumerate() gave it, or a pipe: the device path
     * followed by a backslash and "PIPE00", "PIPE01" or "PIPE02".  Read and
     * write access, shared.  Returns the handle or KORVIN_INVALID_HANDLE.
     * (CreateFile with OPEN_EXISTING.) */
    KorvinHandle (*open)(const char* path);

    /* One driver request on an open handle: control code, in buffer (inLen
     * bytes, may be NULL when inLen is 0), out buffer (outLen bytes, may be
     * NULL when outLen is 0).  On success returns 1 and stores in *returned
     * the number of bytes written to out (0..outLen); on failure returns 0.
     * IOCTL_RESET_PIPE goes to a pipe handle, every other code to the device
     * handle.  (DeviceIoControl.)
     *
     *  IOCTL_GET_DESCRIPTORS  in, out: 512 bytes.  Out: the configuration
     *                         descriptor set as the instrument reports it,
     *                         zero-filled after its end.
     *  IOCTL_RESET_DEVICE     no data.  Resets the instrument's port.
     *  IOCTL_RESET_PIPE       no data.  Clears a halt on the pipe's endpoint.
     *  IOCTL_IS_WORKING       out: 4 bytes, a 32-bit working indication in
     *                         host order (non-zero: present and answering).
     *  IOCTL_CONTROL_TRANSFER in: the 76-byte request block; out: the data
     *                         stage of an instrument-to-host transfer, at most
     *                         the block's length and 64 bytes.  *returned is
     *                         the number of bytes the instrument sent. */
    int (*request)(KorvinHandle h, uint32_t code, const void* in, uint32_t inLen, void* out,
                   uint32_t outLen, uint32_t* returned);

    /* Reads up to len bytes from an open pipe into buf.  Blocks until the
     * driver completes the read; a backend bounds the wait so that a silent
     * instrument cannot hang its caller forever, and reports a timeout as a
     * failure.  On success returns 1 and stores the number of bytes read in
     * *got (0..len); on failure returns 0.  (ReadFile.) */
    int (*read)(KorvinHandle h, void* buf, uint32_t len, uint32_t* got);

    /* Closes an open handle.  Returns 1 on success, 0 on failure (the handle
     * then stays in use).  (CloseHandle.) */
    int (*close)(KorvinHandle h);

    /* Device-change notification; both NULL when the backend offers none.
     * (RegisterDeviceNotification, WM_DEVICECHANGE.)
     *
     * watch asks to be told whenever devices may have come or gone, so that
     * the caller enumerates again.  The backend notices the changes on its
     * own: nobody has to call the port for a change to be announced.  It
     * calls changed(ctx) once or more per change, on a thread of its
     * choosing: one of its own, or the one that caused or noticed the
     * change (inside a port call, too), also while another port function
     * runs on another thread.  changed should return quickly and may call
     * neither watch nor unwatch.  Returns a subscription id (never 0), or 0
     * when no notices can be had (changed is then never called).  Any
     * thread, at any time. */
    int (*watch)(void (*changed)(void* ctx), void* ctx);

    /* Ends a subscription watch returned (0 and unknown ids are ignored).
     * When it returns, changed is not running for that subscription and is
     * never called for it again, so ctx may go.  Any thread but the one
     * inside changed. */
    void (*unwatch)(int id);
} KorvinDriverPort;

#if defined(_WIN32)
#if defined(KORVIN_DRIVER_BUILDING)
#define KORVIN_DRIVER_API __declspec(dllexport)
#else
#define KORVIN_DRIVER_API __declspec(dllimport)
#endif
#else
#define KORVIN_DRIVER_API __attribute__((visibility("default")))
#endif

/* The driver port of this process: the simulator when KORVIN_SIMULATOR asks
 * for it (usblib/simulator_choice.h), otherwise libusb.  Chosen the first time anyone asks
 * (nothing is opened or initialised before), the same answer ever after;
 * NULL when KORVIN_SIMULATOR is set in a build without the simulator (there
 * is no instrument at all then).  Any thread.  Exported by
 * libkorvindriver.so (usblib/port_select.cpp). */
KORVIN_DRIVER_API const KorvinDriverPort* korvin_driver_port(void);

#ifdef __cplusplus
}
#endif
