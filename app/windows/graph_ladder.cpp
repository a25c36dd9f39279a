/*
 * Keeps one ladder row as a program-wide copy; each load overwrites it in place, so references
 * already handed out show the new row.
 */
#include "app/windows/graph_ladder.h"

namespace korvin::ui {
namespace {

GraphScaleLadder g_ladder = kGraphScaleLadders[0];

}  // namespace

void LoadGraphScaleLadder(int setting) {
    if (setting < 0 || setting >= kSettingCount) setting = 0;
    g_ladder = kGraphScaleLadders[static_cast<std::size_t>(setting)];
}

const GraphScaleLadder& CurrentGraphScaleLadder() {
    return g_ladder;
}

}  // namespace korvin::ui
