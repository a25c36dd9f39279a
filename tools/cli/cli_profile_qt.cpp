// The profile through the shell's QtCore settings.
#include "app/shell/settings.h"
#include "tools/cli/cli_profile.h"

namespace korvincli {

int LoadDefaultTimeLimit() {
    korvin::LoadSettings(korvin::SystemColours{});
    return korvin::AppNumber(korvin::NumberId::APP_DEF_LIMIT);
}

}  // namespace korvincli
