// libFuzzer harness: arbitrary bytes through csv_fuzz::CheckRealBlock.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/files/csv_fuzz_targets.h"

// Fixes the time zone once, before the first input, so results do not vary with the machine's
// zone.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    csv_fuzz::PinZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A file the reader rejects passes too; only a broken property traps.
    if (!csv_fuzz::CheckRealBlock(input)) __builtin_trap();
    return 0;
}
