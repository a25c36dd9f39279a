// On Windows the instrument's own driver gives access to it: there are no
// udev rules to write, and --install-udev-rule says so.
#include "tools/udev_rule.h"

namespace korvinprobe {

bool RunsElevated() {
    return false;
}

RuleInstall InstallUdevRule(const std::string&, const char*, bool) {
    return {2,
            "there are no udev rules on Windows: the instrument's installed driver gives "
            "access to it"};
}

std::string ManualRuleCommand(const std::string&) {
    return "(none on Windows: the instrument's installed driver gives access)";
}

}  // namespace korvinprobe
