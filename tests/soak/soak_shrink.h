// Shrinking a failing list of soak steps: delta debugging (ddmin) over the
// list, each candidate replayed in a fresh program, until no single chunk
// can be left out and the run still fails, or the replays run out.
#pragma once

#include <functional>
#include <vector>

#include "tests/soak/soak_actions.h"

namespace korvin::soak {

// fails(list) replays list and says whether it still fails; at most
// maxReplays replays.  Returns the shortest failing list found.
std::vector<Action> Shrink(std::vector<Action> failing,
                           const std::function<bool(const std::vector<Action>&)>& fails,
                           int maxReplays);

}  // namespace korvin::soak
