// Scenario files: "key = value" lines that set the simulated instrument up.
// The keys are listed in sim/README.md.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "sim/sim_state.h"

namespace korvin::sim::detail {
namespace {

// Longest part of a refused line that its error message repeats.
constexpr size_t kShownLineBytes = 80;

// Strips spaces, tabs and carriage returns from both ends; a blank string gives an empty one. The
// carriage return matters because lines are split at the newline alone, so a file with CRLF line
// ends leaves one on each line.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Whole-string numbers only.
bool ToInt(const std::string& t, long long lo, long long hi, long long* out) {
    std::istringstream in(t);
    long long v = 0;
    // "12x" stops at the x, short of the end, and is refused. A number too large for long long
    // sets the fail bit and is refused too. *out is written only on success.
    if (!(in >> v) || !(in >> std::ws).eof() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The same whole-string test as in ToInt but without a range: a caller that needs one checks it
// itself, as the model keys do with d < 0.
bool ToDouble(const std::string& t, double* out) {
    std::istringstream in(t);
    double v = 0;
    if (!(in >> v) || !(in >> std::ws).eof()) return false;
    *out = v;
    return true;
}

// Follows std::getline: "a;;b" gives three parts with an empty one in the middle, "a;b;" gives
// two, and an empty string gives none. The callers that split at spaces skip empty parts, so a run
// of spaces counts as one.
std::vector<std::string> Split(const std::string& v, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    std::istringstream in(v);
    while (std::getline(in, cur, sep)) parts.push_back(Trim(cur));
    return parts;
}

// "2006-12-31 23:59:58" or "none".
bool ToDateTime(const std::string& t, DateTime* out) {
    if (t == "none") {
        *out = DateTime{};
        return true;
    }
    DateTime d;
    char tail = 0;
    // The final %c catches whatever follows the seconds: "23:59:58x" converts seven items, a
    // cut-off time fewer than six, and only exactly six pass.
    if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d%c", &d.year, &d.month, &d.day, &d.hour, &d.minute,
                    &d.second, &tail) != 6)
        return false;
    // %d takes numbers no calendar has, so the date must also come back unchanged from its BCD
    // form.
    auto bcd = EncodeBcdDateTime(d);
    DateTime back;
    if (d.year < 2000 || d.year > 2099 || !DecodeBcdDateTime(bcd.data(), &back) || !(back == d))
        return false;
    *out = d;
    return true;
}

// Empty text gives an empty list and counts as success. After a bad number *out still holds the
// ones read before it.
bool ToFloats(const std::string& t, std::vector<float>* out) {
    out->clear();
    for (const std::string& p : Split(t, ' ')) {
        if (p.empty()) continue;
        double d = 0;
        if (!ToDouble(p, &d)) return false;
        out->push_back(static_cast<float>(d));
    }
    return true;
}

// "<setting>; <start>; <v1> <v2> ..."
bool ToRecord(const std::string& t, int* setting, DateTime* start, std::vector<float>* values) {
    auto parts = Split(t, ';');
    long long s = 0;
    // The checks run left to right, so *start and *values may already be written when a later part
    // is refused; *setting is written last.
    if (parts.size() != 3 || !ToInt(parts[0], 0, 9, &s) || !ToDateTime(parts[1], start) ||
        !ToFloats(parts[2], values))
        return false;
    *setting = static_cast<int>(s);
    return true;
}

bool ToBytes(const std::string& t, std::vector<uint8_t>* out) {
    out->clear();
    for (const std::string& p : Split(t, ' ')) {
        if (p.empty()) continue;
        long long v = 0;
        // Hexadecimal: "1F" is 31. Reading into a uint8_t would take a single character, and the
        // wide type lets "100", which is 256, be refused instead of wrapping to 0.
        std::istringstream in(p);
        if (!(in >> std::hex >> v) || !(in >> std::ws).eof() || v < 0 || v > 255) return false;
        out->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// A fault line: numbers separated by spaces.
bool ToInts(const std::string& t, size_t minCount, size_t maxCount, std::vector<long long>* out) {
    out->clear();
    for (const std::string& p : Split(t, ' ')) {
        if (p.empty()) continue;
        long long v = 0;
        // The upper bound lets callers cast each number to int without loss.
        if (!ToInt(p, 0, std::numeric_limits<int>::max(), &v)) return false;
        out->push_back(v);
    }
    // Callers index up to minCount - 1 without asking, and test the size before they use an
    // optional number.
    return out->size() >= minCount && out->size() <= maxCount;
}

enum class LineResult { kApplied, kUnknownKey, kBadValue };

// Checks one value and stores it in the simulator, whose lock the caller holds. Lines take effect
// in file order, and some keys read what earlier ones set. The two flags outlive the call: they
// tell whether this load has already emptied the memory in question.
LineResult ApplyLine(Sim& s, const std::string& key, const std::string& v, bool* stdCleared,
                     bool* aveCleared) {
    long long n = 0;
    double d = 0;
    std::vector<long long> ints;
    if (key == "present") {
        if (!ToInt(v, 0, 1, &n)) return LineResult::kBadValue;
        SetPresentLocked(s, n != 0);
    } else if (key == "low_battery") {
        if (!ToInt(v, 0, 1, &n)) return LineResult::kBadValue;
        s.lowBattery = n != 0;
    } else if (key == "selected_memory") {
        if (!ToInt(v, 1, 2, &n)) return LineResult::kBadValue;
        s.selectedMemory = static_cast<uint8_t>(n);
    } else if (key == "setting") {
        if (!ToInt(v, 0, 9, &n)) return LineResult::kBadValue;
        s.setting = static_cast<int>(n);
    } else if (key == "interval") {
        // This range also bounds the index into kSimIntervalsMs when a "streaming" line follows.
        if (!ToInt(v, 0, 4, &n)) return LineResult::kBadValue;
        s.interval = static_cast<int>(n);
    } else if (key == "streaming") {
        if (!ToInt(v, 0, 1, &n)) return LineResult::kBadValue;
        s.streaming = n != 0;
        s.streamStartMs = s.clock->NowMs();
        // The run copies the setting and interval as they stand now, so "setting" and "interval"
        // lines count for it only when they come before "streaming".
        s.runSetting = s.setting;
        s.runIntervalMs = kSimIntervalsMs[static_cast<size_t>(s.interval)];
        s.samplesSent = 0;
    } else if (key == "clock") {
        DateTime t;
        if (!ToDateTime(v, &t)) return LineResult::kBadValue;
        // "none" becomes -1 because 0 is a real time, the first second of 2000.
        s.calSeconds = t == DateTime{} ? -1 : CivilToSeconds(t);
        s.calSetAtMs = s.clock->NowMs();
    } else if (key == "stall_timeout_ms") {
        if (!ToInt(v, 0, 1LL << 40, &n)) return LineResult::kBadValue;
        s.stallTimeoutMs = n;
    } else if (key == "std_memory" || key == "ave_memory") {
        if (v != "empty") return LineResult::kBadValue;
        (key == "std_memory" ? s.stdMem.clear() : s.aveMem.clear());
        (key == "std_memory" ? *stdCleared : *aveCleared) = true;
    } else if (key == "std_block" || key == "ave_record") {
        int setting = 0;
        DateTime start;
        std::vector<float> values;
        if (!ToRecord(v, &setting, &start, &values)) return LineResult::kBadValue;
        bool isStd = key == "std_block";
        if (isStd && values.size() > 10) return LineResult::kBadValue;
        // The first block or record of a load replaces what the memory held and later ones append,
        // so two std_block lines leave exactly two blocks. "std_memory = empty" sets the same
        // flag.
        if (isStd ? !*stdCleared : !*aveCleared) {
            (isStd ? s.stdMem.clear() : s.aveMem.clear());
            (isStd ? *stdCleared : *aveCleared) = true;
        }
        // A memory holds at most 255 entries; a further line still counts as applied but adds
        // nothing.
        if (isStd && s.stdMem.size() < 255)
            s.stdMem.push_back(MakeStdBlock(setting, start, values));
        if (!isStd && s.aveMem.size() < 255)
            s.aveMem.push_back(MakeAveRecord(setting, start, values));
    } else if (key == "model_target" || key == "model_run_up_ms" || key == "model_noise" ||
               key == "model_length_rate") {
        if (!ToDouble(v, &d) || d < 0) return LineResult::kBadValue;
        if (key == "model_target") s.model.target = d;
        if (key == "model_run_up_ms") s.model.runUpMs = d;
        if (key == "model_noise") s.model.noise = d;
        if (key == "model_length_rate") s.model.lengthRate = d;
    } else if (key == "model_seed") {
        if (!ToInt(v, 0, 0xFFFFFFFFLL, &n)) return LineResult::kBadValue;
        s.model.seed = static_cast<uint32_t>(n);
    } else if (key == "samples") {
        if (!ToFloats(v, &s.model.sequence)) return LineResult::kBadValue;
    } else if (key == "descriptors") {
        // Parsed into a local first, so a refused list leaves the old descriptors in place.
        std::vector<uint8_t> bytes;
        if (!ToBytes(v, &bytes) || bytes.size() > KORVIN_DESCRIPTOR_SET_SIZE)
            return LineResult::kBadValue;
        s.descriptors = bytes;
    } else if (key == "fail_request") {
        if (!ToInts(v, 1, 2, &ints) || ints[0] > 255) return LineResult::kBadValue;
        // "fail_request = 5 2" stores key 5 and nth 2; without the second number nth is 0, which
        // means every occurrence.
        s.faults.push_back({FaultKind::kFailRequest, static_cast<int>(ints[0]), 0,
                            ints.size() > 1 ? static_cast<int>(ints[1]) : 0});
    } else if (key == "short_reply" || key == "short_read") {
        // "short_read = 1 16 3" is pipe 1, 16 bytes, third occurrence. For short_reply the first
        // number is a request code up to 255, for short_read a pipe from 0 to 2, hence the second
        // check.
        if (!ToInts(v, 2, 3, &ints) || ints[0] > 255 || ints[1] > 64 * 1024)
            return LineResult::kBadValue;
        if (key == "short_read" && ints[0] > 2) return LineResult::kBadValue;
        s.faults.push_back({key == "short_reply" ? FaultKind::kShortReply : FaultKind::kShortRead,
                            static_cast<int>(ints[0]), static_cast<uint32_t>(ints[1]),
                            ints.size() > 2 ? static_cast<int>(ints[2]) : 0});
    } else if (key == "stall_read") {
        if (!ToInts(v, 1, 2, &ints) || ints[0] > 2) return LineResult::kBadValue;
        s.faults.push_back({FaultKind::kStall, static_cast<int>(ints[0]), 0,
                            ints.size() > 1 ? static_cast<int>(ints[1]) : 0});
    } else if (key == "vanish_after") {
        if (!ToInts(v, 1, 2, &ints) || ints[0] > 255) return LineResult::kBadValue;
        // An nth of 0 would mean every occurrence, so a missing number or a 0 becomes 1, the
        // first.
        s.faults.push_back({FaultKind::kVanishAfter, static_cast<int>(ints[0]), 0,
                            ints.size() > 1 ? std::max(1, static_cast<int>(ints[1])) : 1});
    } else if (key == "vanish_at_ms") {
        // Counted from the load: the real clock's zero is no moment a
        // scenario author can name.
        if (!ToInt(v, 0, 1LL << 50, &n)) return LineResult::kBadValue;
        s.vanishAtMs = s.clock->NowMs() + n;
    } else {
        return LineResult::kUnknownKey;
    }
    return LineResult::kApplied;
}

// A line as an error message shows it: at most kShownLineBytes bytes, cut
// before a UTF-8 continuation byte, "..." where it was cut.
std::string Shown(const std::string& line) {
    if (line.size() <= kShownLineBytes) return line;
    // If a three-byte character fills bytes 79 to 81, byte 80 is a continuation byte and the cut
    // moves back to 79, which drops the character whole.
    size_t cut = kShownLineBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return line.substr(0, cut) + "...";
}

}  // namespace

// Stops at the first refused line; the lines before it stay applied. The cleared flags start
// afresh with each call, so each text replaces the memories it gives entries for.
bool ApplyScenarioLocked(Sim& s, const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool stdCleared = false, aveCleared = false;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = Trim(line);
        if (line.empty()) continue;
        // Only the first '=' separates, so a value may contain more of them.
        size_t eq = line.find('=');
        std::string why;
        if (eq == std::string::npos) {
            why = "not a \"key = value\" line: ";
        } else {
            const std::string key = Trim(line.substr(0, eq));
            switch (ApplyLine(s, key, Trim(line.substr(eq + 1)), &stdCleared, &aveCleared)) {
                case LineResult::kApplied:
                    // Goes on with the while loop, past the error report below the switch.
                    continue;
                case LineResult::kUnknownKey:
                    why = "unknown key \"" + Shown(key) + "\": ";
                    break;
                case LineResult::kBadValue:
                    why = "bad value for " + key + ": ";
                    break;
            }
        }
        if (error) *error = "line " + std::to_string(number) + ": " + why + Shown(line);
        return false;
    }
    return true;
}

bool ReadScenarioFile(const std::string& path, std::string* text, std::string* reason) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *reason = std::strerror(errno);
        return false;
    }
    text->clear();
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    // fread returns 0 at the end and on an error alike; only ferror tells them apart.
    const bool failed = std::ferror(f) != 0;
    // Kept before fclose, which may change errno.
    const int readErrno = errno;
    std::fclose(f);
    if (failed) *reason = std::strerror(readErrno);
    return !failed;
}

}  // namespace korvin::sim::detail
