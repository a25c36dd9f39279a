/* KORVINUSB: access to the KORVIN instrument over USB.
 *
 * Twelve plain C functions; handles never cross, results are 32-bit
 * integers (0 or -1 on failure, see each function).  The library keeps
 * process-wide state and takes no lock: call it from one thread at a time.
 */
#pragma once

#if defined(_WIN32)
/* Exported by the DLL; a caller declares them plainly, so that its calls
 * reach the DLL through the import library's stubs or the same functions
 * linked in (korvin-cli.exe). */
#if defined(KORVINUSB_BUILDING)
#define KORVINUSB_API __declspec(dllexport)
#else
#define KORVINUSB_API
#endif
#else
#define KORVINUSB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

KORVINUSB_API int OpenDevice(void);
KORVINUSB_API int CloseDevice(void);
KORVINUSB_API int IsWorkingDevice(void);
KORVINUSB_API int ResetDevice(void);
KORVINUSB_API int OpenPipe(int pipe);
KORVINUSB_API int ClosePipe(void);
KORVINUSB_API int ResetPipe(void);
KORVINUSB_API int ReadPipe(int length, void* buffer);
KORVINUSB_API int ControlTransfer(int isOut, int typeFlag, int selector, int optionFlag,
                                  int request, int value, int index, int length,
                                  unsigned char* data);
KORVINUSB_API int GetConfigurationDescriptor(int kind);
KORVINUSB_API int GetInterfaceDescriptor(int interfaceNumber, int kind);
KORVINUSB_API int GetEndpointDescriptor(int interfaceNumber, int endpointNumber, int kind);

#ifdef __cplusplus
}
#endif
