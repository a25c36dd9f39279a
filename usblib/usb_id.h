// The instrument's USB id ("vvvv:pppp"): how it is written, and where it is
// kept.  The profile's APP/USB_ID holds it for every run; KORVIN_USB_ID in
// the environment overrides it for one run.  KORVIN, korvin-cli,
// korvin-probe and the libusb backend all take it from ChosenUsbId(), so
// they never disagree about which device is the instrument.
//
// The profile is read here without Qt, as the file or registry key the
// program's QSettings profile keeps (app/shell/profile.h): on Linux
// $XDG_CONFIG_HOME/TAVELCO/KORVIN.conf (~/.config when unset), on Windows
// HKEY_CURRENT_USER\Software\TAVELCO\KORVIN\APP.  It is read afresh by every
// call, so an id stored by the program counts from the next look on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvinusb {

struct UsbId {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    friend bool operator==(const UsbId&, const UsbId&) = default;
};

// vvvv:pppp with one to four hexadecimal digits each, nothing before, after
// or between (no 0x, no blanks): what the library looks for.
bool ParseUsbId(std::string_view text, UsbId* id);
// Exactly four and four hexadecimal digits: what the access-rule installer
// takes, and nothing else.
bool ParseExactUsbId(std::string_view text, UsbId* id);
// "1a2b:00c3": four lower-case digits each, as lsusb shows it.
std::string FormatUsbId(const UsbId& id);

enum class UsbIdSource {
    kNone,         // neither the environment nor the profile has one
    kEnvironment,  // KORVIN_USB_ID, set and not empty
    kProfile,      // the profile's APP/USB_ID
};

struct UsbIdChoice {
    UsbIdSource source = UsbIdSource::kNone;
    std::string text;  // as written there (it may not be a valid id); empty for kNone
};

// The profile section and key of the id.
inline constexpr const char* kUsbIdSection = "APP";
inline constexpr const char* kUsbIdKey = "USB_ID";

// The id of this run: KORVIN_USB_ID when it is set and not empty, else the
// profile's.
UsbIdChoice ChosenUsbId();

// The profile's id text, empty when there is none (profile port file).
std::string ProfileUsbId();

// The value of key in [section] of an INI text as QSettings writes it (one
// level of double quotes taken off); empty when it is not there.
std::string IniValue(std::string_view text, std::string_view section, std::string_view key);

}  // namespace korvinusb
