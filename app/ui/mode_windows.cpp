/*
 * Holds the window constructors in one array that is built on first use.
 */
#include "app/ui/mode_windows.h"

#include <array>

namespace korvin::ui {
namespace {

// The size must cover every ModeWindow value, since the value itself is the index.
std::array<ModeWindowFactory, 3>& Factories() {
    static std::array<ModeWindowFactory, 3> factories;
    return factories;
}

}  // namespace

void SetModeWindowFactory(ModeWindow which, ModeWindowFactory factory) {
    Factories()[static_cast<std::size_t>(which)] = std::move(factory);
}

const ModeWindowFactory& GetModeWindowFactory(ModeWindow which) {
    return Factories()[static_cast<std::size_t>(which)];
}

}  // namespace korvin::ui
