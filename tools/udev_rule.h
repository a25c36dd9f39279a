// korvin-probe --install-udev-rule: the udev rule that lets the desktop user
// (uaccess) and the plugdev group open the instrument with one id.  It runs
// as root through pkexec, so it takes an id of exactly four and four
// hexadecimal digits and nothing else, writes only
// <root>/etc/udev/rules.d/70-korvin.rules (anew, mode 644, never through a
// link) and takes another root folder only from a caller with no more
// rights than its own.
#pragma once

#include <string>

namespace korvinprobe {

inline constexpr const char* kRulesFile = "/etc/udev/rules.d/70-korvin.rules";

// The rule's text for an id that ParseExactUsbId takes.
std::string UdevRuleText(const std::string& id);

// True when this process runs with more rights than its caller: started
// through pkexec (PKEXEC_UID set) or set-user-id / set-group-id.
bool RunsElevated();

struct RuleInstall {
    int status = 0;       // 0 written (and udev told), 2 refused or failed
    std::string message;  // what happened, in words, one line or more
};

// Writes the rule for id under root ("" or nullptr: the system itself, and
// udev is reloaded and the device re-triggered; otherwise a folder tests
// write into, never when elevated).
RuleInstall InstallUdevRule(const std::string& id, const char* root, bool elevated);

// The command a user without polkit types for the same rule.
std::string ManualRuleCommand(const std::string& id);

}  // namespace korvinprobe
