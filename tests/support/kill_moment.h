// When a kill test kills its process: a random moment 1.2 to 5 s into the
// run, from a seed that is printed so that a failure can be repeated with
// KORVIN_KILL_SEED=<n>.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>

namespace korvin::test {

struct KillMoment {
    unsigned seed;
    int afterMs;
};

inline KillMoment ChooseKillMoment() {
    const char* given = std::getenv("KORVIN_KILL_SEED");
    const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                           : std::random_device{}();
    std::printf("KORVIN_KILL_SEED=%u\n", seed);
    std::mt19937 random(seed);
    return {seed, std::uniform_int_distribution<int>(1200, 5000)(random)};
}

}  // namespace korvin::test
