// Access to the per-user settings profile, in the style of an application
// profile: (section, key) values with a default for a missing one.
//
// The profile is QSettings(NativeFormat, UserScope, "TAVELCO", "KORVIN"): on
// Linux ~/.config/TAVELCO/KORVIN.conf, on Windows the registry key
// HKEY_CURRENT_USER\Software\TAVELCO\KORVIN.  A value of the wrong kind reads
// as missing.
#pragma once

#include <QString>

namespace korvin {

inline constexpr const char* kProfileOrganisation = "TAVELCO";
inline constexpr const char* kProfileApplication = "KORVIN";

// The integer at (section, key); def when it is missing or not a number.
int ReadProfileInt(const QString& section, const QString& key, int def);
// The text at (section, key); def when it is missing.  A stored empty text
// is returned as empty.
QString ReadProfileString(const QString& section, const QString& key, const QString& def);
// Write one value; failures are ignored (they show at the next start).
void WriteProfileInt(const QString& section, const QString& key, int value);
void WriteProfileString(const QString& section, const QString& key, const QString& value);
// Pushes pending writes to the backing store.
void FlushProfile();
// Removes every value (tests).
void ClearProfile();

}  // namespace korvin
