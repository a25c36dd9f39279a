// What the program says of itself: the --help and --version answers, given
// before anything else of the run (no display, no lock, no profile), and
// the names the desktop knows its windows by.
#pragma once

#include <optional>

namespace korvin {

// When the only argument is --help (or -h) or --version, writes the answer
// on standard output and gives the exit status: 0, or 1 with one line on
// standard error when the answer could not be written. Otherwise nothing.
std::optional<int> AnswerInformationOption(int argc, char** argv);

// The application name, its version and the desktop entry's id (the
// application id on Wayland, which takes the icon and the name of the entry
// for the windows).  The About box keeps the catalogue's text.
void SetProgramIdentity();

}  // namespace korvin
