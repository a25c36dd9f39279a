// The user's runtime folder: where the single-instance lock and socket live.
// The system's (XDG_RUNTIME_DIR) when it is set; otherwise a private folder
// of the user's, made here with mode 0700, without the warning Qt prints
// when the variable is missing: <temporary folder>/runtime-<uid>, or, when
// another user took that name first (or it is a link), one in the user's
// cache folder. Never a folder others can write. runtime_folder_posix.cpp
// on POSIX systems.
#pragma once

#include <QString>

namespace korvin {

// The folder, without a trailing separator. Empty when no private folder
// can be had (each name is taken by something that is not the user's own
// folder, or none can be made).
QString RuntimeFolder();

// When XDG_RUNTIME_DIR is unset or empty, points it at the private folder
// RuntimeFolder gives, so that Qt's own look-ups (the GUI application object
// makes some) find that folder too and print no warning. Call before the
// application object exists.
void ProvideRuntimeFolder();

}  // namespace korvin
