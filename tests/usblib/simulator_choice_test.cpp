// What each KORVIN_SIMULATOR value asks for.
#include "usblib/simulator_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "usblib/environment_variable.h"

namespace {

using korvinusb::ParseSimulatorChoice;
using korvinusb::SimulatorChoice;
using korvinusb::SimulatorSettingFromEnvironment;

// Sets KORVIN_SIMULATOR, or unsets it for nullptr.
void SetSimulatorVariable(const char* value) {
    korvinusb::SetOrClearVariable("KORVIN_SIMULATOR", value);
}

// The rows go straight to the parser, so the environment is not touched here. The last three show
// that the whole text has to match an off or on word: "00", " 0" and "offline" each resemble an
// off value, yet count as scenario files, while a change of case, as in "OFF" or "Yes", makes no
// difference.
TEST(SimulatorChoice, OffValuesBuiltInValuesAndFiles) {
    // clang-format off
    const struct {
        const char* value;
        SimulatorChoice choice;
    } rows[] = {
        {nullptr,          SimulatorChoice::kOff},
        {"",               SimulatorChoice::kOff},
        {"0",              SimulatorChoice::kOff},
        {"off",            SimulatorChoice::kOff},
        {"OFF",            SimulatorChoice::kOff},
        {"no",             SimulatorChoice::kOff},
        {"false",          SimulatorChoice::kOff},
        {"False",          SimulatorChoice::kOff},
        {"1",              SimulatorChoice::kBuiltIn},
        {"on",             SimulatorChoice::kBuiltIn},
        {"Yes",            SimulatorChoice::kBuiltIn},
        {"true",           SimulatorChoice::kBuiltIn},
        {"/tmp/a.scn",     SimulatorChoice::kScenarioFile},
        {"00",             SimulatorChoice::kScenarioFile},
        {" 0",             SimulatorChoice::kScenarioFile},
        {"offline",        SimulatorChoice::kScenarioFile},
    };
    // clang-format on
    for (const auto& row : rows) {
        EXPECT_EQ(ParseSimulatorChoice(row.value), row.choice)
            << (row.value ? row.value : "(unset)");
    }
}

// The environment's text comes with the choice, unset as empty; every reader
// of the variable goes through this one function.
TEST(SimulatorChoice, SettingFromEnvironmentKeepsTheText) {
    const char* before = std::getenv("KORVIN_SIMULATOR");
    // Copied before the loop, because setting or clearing the variable may invalidate the pointer
    // getenv returned. The optional keeps an unset variable (nullopt) apart from one set to an
    // empty string.
    const std::optional<std::string> saved =
        before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    // clang-format off
    const struct {
        const char* value;
        SimulatorChoice choice;
        const char* text;
    } rows[] = {
        {nullptr,      SimulatorChoice::kOff,          ""},
        {"",           SimulatorChoice::kOff,          ""},
        {"Off",        SimulatorChoice::kOff,          "Off"},
        {"1",          SimulatorChoice::kBuiltIn,      "1"},
        {"/tmp/a.scn", SimulatorChoice::kScenarioFile, "/tmp/a.scn"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        // Has to come before the read below; each row replaces what the previous one left in the
        // environment.
        SetSimulatorVariable(row.value);
        const korvinusb::SimulatorSetting setting = SimulatorSettingFromEnvironment();
        EXPECT_EQ(setting.choice, row.choice);
        // The text keeps its spelling: "Off" is read as kOff but comes back as "Off", not in lower
        // case.
        EXPECT_EQ(setting.value, row.text);
    }
    // Puts back the value found at the start, or unsets the variable again, for later tests in
    // this process. The checks in the loop are EXPECTs, so a failed row does not return before
    // this line.
    SetSimulatorVariable(saved ? saved->c_str() : nullptr);
}

}  // namespace
