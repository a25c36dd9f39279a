// Fuzzes the memory-dump decoder with what pipe 1 could carry: a first byte
// choosing the memory (even: Standard, odd: Average), then the 2-byte
// big-endian count and the records.  The decoder must never read past the
// records that arrived, and the images must keep their capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/link/mem_decode.h"
#include "app/link/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + kCountSize) return 0;
    const bool standard = (data[0] & 1) == 0;
    const std::size_t count = U16FromBE(data + 1);
    const std::uint8_t* records = data + 1 + kCountSize;
    const std::size_t available = size - 1 - kCountSize;
    const std::size_t recordSize = standard ? kStdRecordSize : kAveRecordSize;
    // The worker decodes only a dump whose record read delivered all
    // count * size bytes; here as many whole records as arrived.
    const std::size_t n = count < available / recordSize ? count : available / recordSize;
    if (standard) {
        static StdMemImage image;
        DecodeStdImage(records, n, image);
        if (StdBlockCount(image) > kStdBlocks) std::abort();
        for (int b = 0; b < kStdBlocks; ++b) {
            if (StdRecordCount(image, b) > kStdRecordsPerBlock) std::abort();
        }
    } else {
        static AveMemImage image;
        DecodeAveImage(records, n, image);
        if (AveRecordCount(image) > kAveRecords) std::abort();
    }
    return 0;
}
