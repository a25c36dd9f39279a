// The user's runtime folder: where the single-instance lock and socket live.
// The system's (XDG_RUNTIME_DIR) when it is set; otherwise a private folder
// of the user's, made here with mode 0700, without the warning Qt prints
// when the variable is missing. runtime_folder_posix.cpp on POSIX systems.
#pragma once

#include <QString>

namespace korvin {

// The folder, without a trailing separator. When no private folder can be
// had (the name is taken by something that is not the user's own folder),
// the temporary folder.
QString RuntimeFolder();

// When XDG_RUNTIME_DIR is unset or empty, points it at the private folder
// RuntimeFolder gives, so that Qt's own look-ups (the GUI application object
// makes some) find that folder too and print no warning. Call before the
// application object exists.
void ProvideRuntimeFolder();

}  // namespace korvin
