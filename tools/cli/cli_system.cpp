// What cli_system.h holds that is the same on every system.
#include "tools/cli/cli_system.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace korvincli {

// Reads the terminal's name and the user's typed answer with standard C calls alone, so one
// version serves every system.
bool TerminalTakesEscapes() {
    const char* term = std::getenv("TERM");
    return term != nullptr && term[0] != '\0' && std::string_view(term) != "dumb";
}

std::optional<std::string> ReadAnswer(std::FILE* in) {
    std::string line;
    for (;;) {
        const int c = std::fgetc(in);
        if (c == EOF) {
            // An unfinished last line still counts: "y" without a line break gives "y".
            if (line.empty()) return std::nullopt;
            return line;
        }
        if (c == '\n') return line;
        if (c != '\r') line.push_back(static_cast<char>(c));
    }
}

}  // namespace korvincli
