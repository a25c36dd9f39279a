// What KORVIN_SIMULATOR asks for, read by one function for the backend
// choice, the simulator's first load, korvin-probe and korvin-cli: unset,
// empty, "0", "off", "no" or "false" (in any case) mean the real
// instrument; "1", "on", "yes" or "true" the simulator's built-in scenario;
// anything else names a scenario file.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace korvinusb {

enum class SimulatorChoice { kOff, kBuiltIn, kScenarioFile };

inline bool SameWordIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
    }
    return true;
}

inline SimulatorChoice ParseSimulatorChoice(const char* value) {
    if (value == nullptr) return SimulatorChoice::kOff;
    const std::string_view text(value);
    for (std::string_view off : {"", "0", "off", "no", "false"}) {
        if (SameWordIgnoringCase(text, off)) return SimulatorChoice::kOff;
    }
    for (std::string_view on : {"1", "on", "yes", "true"}) {
        if (SameWordIgnoringCase(text, on)) return SimulatorChoice::kBuiltIn;
    }
    return SimulatorChoice::kScenarioFile;
}

// KORVIN_SIMULATOR as the environment has it now.
struct SimulatorSetting {
    SimulatorChoice choice = SimulatorChoice::kOff;
    std::string value;  // the variable's text; empty when it is unset
};

// The one place that reads KORVIN_SIMULATOR.
inline SimulatorSetting SimulatorSettingFromEnvironment() {
    const char* value = std::getenv("KORVIN_SIMULATOR");
    return {ParseSimulatorChoice(value), value != nullptr ? value : ""};
}

}  // namespace korvinusb
