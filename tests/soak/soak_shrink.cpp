/*
 * Drops one chunk at a time from the failing list and keeps the shorter list whenever it still
 * fails, going from coarse chunks towards single steps.
 */
#include "tests/soak/soak_shrink.h"

#include <algorithm>

namespace korvin::soak {

std::vector<Action> Shrink(std::vector<Action> failing,
                           const std::function<bool(const std::vector<Action>&)>& fails,
                           int maxReplays) {
    int replays = 0;
    std::size_t chunks = 2;
    while (failing.size() >= 2 && replays < maxReplays) {
        const std::size_t size = failing.size();
        chunks = std::min(chunks, size);
        bool reduced = false;
        for (std::size_t c = 0; c < chunks && replays < maxReplays; ++c) {
            // The list without chunk c.
            const std::size_t from = c * size / chunks;
            // Chunks may differ in length but leave no gap: 5 steps in 2 chunks give 0 to 2 and 2
            // to 5.
            const std::size_t to = (c + 1) * size / chunks;
            std::vector<Action> rest(failing.begin(), failing.begin() + std::ptrdiff_t(from));
            rest.insert(rest.end(), failing.begin() + std::ptrdiff_t(to), failing.end());
            ++replays;
            if (fails(rest)) {
                failing = std::move(rest);
                chunks = std::max<std::size_t>(chunks - 1, 2);
                reduced = true;
                break;
            }
        }
        if (reduced) continue;
        // With as many chunks as steps, a chunk is one step and cannot be split further.
        if (chunks >= size) break;
        chunks = std::min(chunks * 2, size);
    }
    return failing;
}

}  // namespace korvin::soak
