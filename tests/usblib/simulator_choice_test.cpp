// What each KORVIN_SIMULATOR value asks for.
#include "usblib/simulator_choice.h"

#include <gtest/gtest.h>

namespace {

using korvinusb::ParseSimulatorChoice;
using korvinusb::SimulatorChoice;

// Words are matched whole and without regard to case; what matches none of them is taken as a
// scenario file's name. So "offline" is a file although it begins with "off", and "00" and " 0"
// are files because neither numbers nor blanks are normalised.
TEST(SimulatorChoice, OffValuesBuiltInValuesAndFiles) {
    // clang-format off
    const struct {
        // Null stands for a variable that is not set.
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
        // The value is printed on failure, with a readable word in place of null.
        EXPECT_EQ(ParseSimulatorChoice(row.value), row.choice)
            << (row.value ? row.value : "(unset)");
    }
}

}  // namespace
