// Setting and clearing one variable of the process's environment alike on
// every system: Windows has no setenv, and there an empty value clears it.
#pragma once

#include <cstdlib>

namespace korvinusb {

// Sets name to value, or clears it for nullptr.
inline void SetOrClearVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

}  // namespace korvinusb
