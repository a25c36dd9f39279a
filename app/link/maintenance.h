// The two commands that change the instrument itself: setting its clock
// (a small machine whose result stays visible for a few seconds) and
// clearing one of its memories.
#pragma once

#include "app/link/link_context.h"
#include "app/link/next_step.h"

// How long Done or Failed shows before the machine returns to Idle, and the
// same in steps of the former 10 ms cycle (the countdown in LinkStatus).
inline constexpr int kSyncShowMs = 5000;
inline constexpr int kSyncShowCycles = kSyncShowMs / kCycleMs;

class SyncMachine {
public:
    // One step, first in every cycle; posts UWM_TIME_SYNC on every change.
    void Step(LinkContext& ctx);
    // After a cycle: a request waiting in Idle, the send, or the end of the
    // shown result.
    NextStep Next() const;

private:
    LinkTime showUntil_;
};

// Clears the Standard (selector 1) or Average (selector 2) memory of the
// instrument; posts UWM_MEM_CLEARED or one UWM_COMM_ERROR.
void RunClearCommand(LinkContext& ctx, int selector);
