// What the Windows file code shares: paths (UTF-8, '/' or '\' separators)
// as the wide strings the system takes, Win32 errors as the errno values
// the portable headers report, and the save temporary beside a target.
#pragma once

#include <windows.h>

#include <string>

namespace korvin {

// The path as UTF-16 for the system's wide functions.
std::wstring WidePath(const std::string& path);
// A name the system gave back, as UTF-8.
std::string Utf8Name(const wchar_t* name);
// The errno value closest to a Win32 error (EIO for those without one).
int ErrnoOf(DWORD error);
// Opens a path with CreateFileW for the access given, shared for reading,
// writing and deleting (so that a journal may be renamed and removed while
// open); INVALID_HANDLE_VALUE with *error (an errno) set otherwise.
HANDLE OpenShared(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                  int* error);
// A C runtime descriptor over an open handle (which it then owns), for
// flags such as _O_RDONLY, _O_WRONLY; -1 and the handle closed on failure.
int DescriptorOf(HANDLE h, int flags);

// Creates ".<name>.<pid>.<n>.tmp" in the target's folder, new; the
// descriptor (binary, for writing), or -1 with errno set. tempPath gets the
// name tried last.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath);

}  // namespace korvin
