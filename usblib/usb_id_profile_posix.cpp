// The profile's id on Linux and other Unix systems: the INI file QSettings
// keeps the user's profile in.
#include <cstdlib>
#include <fstream>
#include <string>

#include "usblib/usb_id.h"

namespace korvinusb {

std::string ProfileUsbId() {
    std::string folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') return {};
        folder = std::string(home) + "/.config";
    }
    std::ifstream in(folder + "/TAVELCO/KORVIN.conf");
    if (!in) return {};
    // The profile is small; a file of more than 1 MiB is read only that far.
    constexpr std::streamsize kLimit = 1 << 20;
    std::string buffer(static_cast<std::size_t>(kLimit), '\0');
    in.read(buffer.data(), kLimit);
    buffer.resize(static_cast<std::size_t>(in.gcount()));
    return IniValue(buffer, kUsbIdSection, kUsbIdKey);
}

}  // namespace korvinusb
