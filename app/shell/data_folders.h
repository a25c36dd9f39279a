// The user's data folders of the program and korvin-cli: the application
// data location of TAVELCO/KORVIN (QStandardPaths::AppLocalDataLocation for
// that organisation and name; on Linux ~/.local/share/TAVELCO/KORVIN), with
// the recording journals in "journal" and the files recovered from them in
// "recovered". QtCore only.
#pragma once

#include <string>

namespace korvin {

std::string JournalFolder();
std::string RecoveredFolder();

}  // namespace korvin
