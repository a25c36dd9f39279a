#include "usblib/usb_id.h"

#include <cstdio>
#include <cstdlib>

namespace korvinusb {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One to four digits (exactly four when exact) from text, advanced past them.
bool TakeHex(std::string_view* text, bool exact, std::uint16_t* value) {
    unsigned v = 0;
    std::size_t n = 0;
    while (n < text->size() && HexDigit((*text)[n]) >= 0) {
        if (n == 4) return false;
        v = v * 16 + static_cast<unsigned>(HexDigit((*text)[n]));
        ++n;
    }
    if (n == 0 || (exact && n != 4)) return false;
    *value = static_cast<std::uint16_t>(v);
    text->remove_prefix(n);
    return true;
}

bool Parse(std::string_view text, bool exact, UsbId* id) {
    UsbId parsed;
    if (!TakeHex(&text, exact, &parsed.vendor) || text.empty() || text[0] != ':') return false;
    text.remove_prefix(1);
    if (!TakeHex(&text, exact, &parsed.product) || !text.empty()) return false;
    if (id != nullptr) *id = parsed;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

bool ParseUsbId(std::string_view text, UsbId* id) {
    return Parse(text, false, id);
}

bool ParseExactUsbId(std::string_view text, UsbId* id) {
    return Parse(text, true, id);
}

std::string FormatUsbId(const UsbId& id) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", id.vendor, id.product);
    return text;
}

UsbIdChoice ChosenUsbId() {
    UsbIdChoice choice;
    const char* env = std::getenv("KORVIN_USB_ID");
    if (env != nullptr && env[0] != '\0') {
        choice.source = UsbIdSource::kEnvironment;
        choice.text = env;
        return choice;
    }
    choice.text = ProfileUsbId();
    if (!choice.text.empty()) choice.source = UsbIdSource::kProfile;
    return choice;
}

std::string IniValue(std::string_view text, std::string_view section, std::string_view key) {
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.front() == '[') {
            inSection = line.size() == section.size() + 2 && line.back() == ']' &&
                        line.substr(1, section.size()) == section;
            continue;
        }
        if (!inSection) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || Trim(line.substr(0, eq)) != key) continue;
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return {};
}

}  // namespace korvinusb
