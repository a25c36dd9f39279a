// The two commands that change the instrument itself: setting its clock
// (a small machine whose result stays visible for a few seconds) and
// clearing one of its memories.
#pragma once

#include "app/link/link_context.h"

// Cycles Done and Failed stay before the machine returns to Idle.
inline constexpr int kSyncShowCycles = 500;

class SyncMachine {
public:
    // One step, first in every cycle; posts UWM_TIME_SYNC on every change.
    void Step(LinkContext& ctx);
};

// Clears the Standard (selector 1) or Average (selector 2) memory of the
// instrument; posts UWM_MEM_CLEARED or one UWM_COMM_ERROR.
void RunClearCommand(LinkContext& ctx, int selector);
