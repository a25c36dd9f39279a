// The names of the stale temporaries (stale_temporary_names.h).
#include "app/files/stale_temporary_names.h"

#include "app/files/path_parts.h"
#include "app/files/stale_temporaries.h"

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A size of 0 accepts any length except empty.
bool AllDigits(std::string_view text, std::size_t size = 0) {
    if (text.empty() || (size != 0 && text.size() != size)) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A number as std::to_string writes it: digits, no leading zero.
bool Number(std::string_view text) {
    return AllDigits(text) && (text.size() == 1 || text[0] != '0');
}

// A process id written out: digits, no leading zero, within a pid_t.
long PidOf(std::string_view text) {
    // Nine digits give at most 999999999, which fits a 32-bit long, so the sum below cannot
    // overflow. Refusing a leading zero also refuses pid 0.
    if (!AllDigits(text) || text[0] == '0' || text.size() > 9) return -1;
    long pid = 0;
    for (const char c : text) pid = pid * 10 + (c - '0');
    return pid;
}

// ".<name>.<pid>.<n>.tmp"
long SaveTemporaryPid(std::string_view name, std::string_view target) {
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() < 2 || name[0] != '.' || !EndsWith(name, kEnd)) return -1;
    std::string_view rest = name.substr(1, name.size() - 1 - kEnd.size());
    // Taken apart from the right, because the name itself may contain dots: ".run.csv.412.3.tmp"
    // gives counter 3, pid 412 and name "run.csv".
    const std::size_t counterDot = rest.rfind('.');
    if (counterDot == std::string_view::npos || !Number(rest.substr(counterDot + 1))) return -1;
    rest = rest.substr(0, counterDot);
    const std::size_t pidDot = rest.rfind('.');
    if (pidDot == std::string_view::npos || pidDot == 0) return -1;
    if (!target.empty() && rest.substr(0, pidDot) != target) return -1;
    return PidOf(rest.substr(pidDot + 1));
}

// ".<YYYYMMDD-hhmmss>-<pid>-<block>-<n>.journal.new"
long NewJournalPid(std::string_view name) {
    constexpr std::string_view kEnd = ".journal.new";
    if (name.size() < 2 || name[0] != '.' || !EndsWith(name, kEnd)) return -1;
    std::string_view rest = name.substr(1, name.size() - 1 - kEnd.size());
    std::string_view fields[5];
    for (int i = 0; i < 5; ++i) {
        // The last field takes all that remains, so a surplus dash ends up in it and fails the
        // Number test. ".20300102-030405-412-2-1.journal.new" splits into 20300102, 030405, 412, 2
        // and 1.
        const std::size_t dash = i < 4 ? rest.find('-') : rest.size();
        if (dash == std::string_view::npos) return -1;
        fields[i] = rest.substr(0, dash);
        rest = dash < rest.size() ? rest.substr(dash + 1) : std::string_view();
    }
    // Date and time have fixed widths and may start with zero; only their digits are checked, not
    // whether they form a real date.
    if (!AllDigits(fields[0], 8) || !AllDigits(fields[1], 6) || !Number(fields[3]) ||
        !Number(fields[4]))
        return -1;
    return PidOf(fields[2]);
}

}  // namespace

long StaleTemporaryPid(std::string_view name, std::string_view target) {
    const long pid = SaveTemporaryPid(name, target);
    // With a target the search ends here, so a new journal is never matched beside an operator's
    // file.
    if (pid > 0 || !target.empty()) return pid;
    return NewJournalPid(name);
}

int RemoveStaleTemporaries(const std::string& folder) {
    return RemoveStaleIn(folder, {});
}

int RemoveStaleTemporariesOf(const std::string& target) {
    const std::string name = korvin::NameOf(target);
    // A path ending in '/' has no name. Passing the empty name on would lift the restriction to
    // one target and match every temporary in that folder.
    if (name.empty()) return 0;
    return RemoveStaleIn(korvin::FolderOf(target), name);
}
