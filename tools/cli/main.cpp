// korvin-cli: the KORVIN instrument from scripts and headless machines.
#include <string>
#include <vector>

#include "tools/cli/cli_system.h"
#include "tools/cli/commands.h"
#include "tools/cli/stdout_guard.h"

int main(int argc, char** argv) {
    // Until this has run, standard output can still lead to the null device, and the flush inside
    // it sends there whatever is buffered by then, so nothing meant for the reader may be printed
    // earlier.
    korvincli::RestoreStandardOutput();
    korvincli::IgnoreFileSizeLimit();
    std::vector<std::string> args(argv + 1, argv + argc);
    korvincli::CliIo io;
    io.errTerminal = korvincli::IsTerminal(stderr);
    io.errEscapes = io.errTerminal && korvincli::TerminalTakesEscapes();
    io.inTerminal = korvincli::IsTerminal(stdin);
    io.closeOut = true;
    return korvincli::RunCli(args, io);
}
