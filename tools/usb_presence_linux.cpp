#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/usb_presence.h"
#include "usblib/usb_id.h"

namespace korvinprobe {
namespace {

std::string ReadLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// vvvv:pppp under the same rules as the library's libusb backend, so that
// the diagnosis never looks for an id the library would not.
bool ParseId(const char* text, unsigned* vendor, unsigned* product) {
    korvinusb::UsbId id;
    if (text == nullptr || !korvinusb::ParseUsbId(text, &id)) return false;
    *vendor = id.vendor;
    *product = id.product;
    return true;
}

unsigned HexOf(const std::string& s) {
    return static_cast<unsigned>(std::strtoul(s.c_str(), nullptr, 16));
}

}  // namespace

PresenceReport CheckPresence(const char* usbId, const std::string& sysRoot,
                             const std::string& devRoot) {
    PresenceReport report;
    unsigned vendor = 0;
    unsigned product = 0;
    if (usbId == nullptr || usbId[0] == '\0') {
        report.presence = Presence::kNoId;
        return report;
    }
    if (!ParseId(usbId, &vendor, &product)) {
        report.presence = Presence::kBadId;
        return report;
    }
    struct stat nodes {};
    if (stat((devRoot + "/bus/usb").c_str(), &nodes) != 0 || !S_ISDIR(nodes.st_mode)) {
        report.presence = Presence::kNoUsbNodes;
        return report;
    }
    const std::string devices = sysRoot + "/bus/usb/devices";
    DIR* dir = opendir(devices.c_str());
    if (dir == nullptr) return report;
    report.presence = Presence::kAbsent;
    while (const dirent* entry = readdir(dir)) {
        const std::string base = devices + "/" + entry->d_name;
        const std::string v = ReadLine(base + "/idVendor");
        const std::string p = ReadLine(base + "/idProduct");
        if (v.empty() || p.empty() || HexOf(v) != vendor || HexOf(p) != product) continue;
        const std::string bus = ReadLine(base + "/busnum");
        const std::string dev = ReadLine(base + "/devnum");
        char node[64];
        std::snprintf(node, sizeof node, "/bus/usb/%03d/%03d", std::atoi(bus.c_str()),
                      std::atoi(dev.c_str()));
        report.node = devRoot + node;
        if (access(report.node.c_str(), R_OK | W_OK) == 0) {
            report.presence = Presence::kAccessible;
        } else if (errno == EACCES || errno == EPERM) {
            report.presence = Presence::kNoPermission;
            break;
        } else {
            report.presence = Presence::kUnknown;
        }
    }
    closedir(dir);
    return report;
}

}  // namespace korvinprobe
