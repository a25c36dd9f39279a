/*
 * Answers descriptor queries from the cached bytes alone, without a driver request. Interface and
 * endpoint queries first let FindInterfaceDescriptor walk to the interface, then read fields
 * relative to that offset through ByteAt. A position outside the set yields 0 in their results, so
 * a caller cannot tell a missing field from one that holds 0.
 */
#include "usblib/descriptor_set.h"

#include <cstdint>
#include <cstring>

namespace korvinusb {
namespace {

constexpr int kSetSize = KORVIN_DESCRIPTOR_SET_SIZE;

// Byte at offset pos, or -1 when pos lies outside the set.  Offsets are
// 64-bit: an endpoint number times a length does not fit in 32 bits, which
// is all a long has on Windows.
int ByteAt(const DescriptorSet& set, int64_t pos) {
    if (pos < 0 || pos >= kSetSize) return -1;
    return set[pos];
}

}  // namespace

bool DescriptorSetValid(const DescriptorSet& set) {
    uint32_t first = 0;
    std::memcpy(&first, set, sizeof first);
    return first != 0;
}

int FindInterfaceDescriptor(const DescriptorSet& set, int n) {
    if (n < 0 || !DescriptorSetValid(set)) return -1;
    int64_t pos = set[0];
    const int interfaceLength = ByteAt(set, pos);
    const int endpointCount = ByteAt(set, pos + 4);
    // A zero length can never step anywhere: the walk would stand still.
    if (interfaceLength <= 0 || endpointCount < 0) return -1;
    for (int i = 0; i < n; ++i) {
        // With a 9-byte configuration, 9-byte interfaces and two 7-byte endpoints, interface 1 is
        // at 9 + 9 + 2 * 7 = 32. With no endpoints, the byte read as endpointLength belongs to
        // whatever follows, and the product drops it.
        pos += interfaceLength;
        const int endpointLength = ByteAt(set, pos);
        if (endpointLength < 0) return -1;
        pos += static_cast<int64_t>(endpointCount) * endpointLength;
        // Each round adds at least 1, so even a huge n ends within 512 rounds.
        if (pos >= kSetSize) return -1;
    }
    if (ByteAt(set, pos) <= 0) return -1;
    return static_cast<int>(pos);
}

int ConfigurationQuery(const DescriptorSet& set, int kind) {
    if (!DescriptorSetValid(set)) return 0;
    switch (kind) {
        case 0:
            return set[4];
        case 1:
            // Only the top two bits decide: 0x60 gives 1, 0xA0 gives 0, and both or neither set
            // gives 9.
            switch (set[7] & 0xC0) {
                case 0x40:
                    return 1;
                case 0x80:
                    return 0;
                default:
                    return 9;
            }
        case 2:
            return set[8];
        default:
            return 0;
    }
}

int InterfaceQuery(const DescriptorSet& set, int interfaceNumber, int kind) {
    const int pos = FindInterfaceDescriptor(set, interfaceNumber);
    if (pos < 0) return 0;
    static constexpr int kFieldOffset[] = {2, 4, 5, 6, 7};
    if (kind < 0 || kind > 4) return 0;
    const int value = ByteAt(set, pos + kFieldOffset[kind]);
    return value < 0 ? 0 : value;
}

int EndpointQuery(const DescriptorSet& set, int interfaceNumber, int endpointNumber, int kind) {
    if (endpointNumber < 0) return 0;
    const int pos = FindInterfaceDescriptor(set, interfaceNumber);
    if (pos < 0) return 0;
    const int64_t first = pos + static_cast<int64_t>(set[pos]);
    const int endpointLength = ByteAt(set, first);
    if (endpointLength < 0) return 0;
    const int64_t at = first + static_cast<int64_t>(endpointNumber) * endpointLength;
    if (ByteAt(set, at) <= 0) return 0;
    switch (kind) {
        case 0: {
            int pipe = endpointNumber;
            // Pipes are numbered across interfaces: endpoint 1 of interface 1, behind an interface
            // with two endpoints, is pipe 3.
            for (int i = 0; i < interfaceNumber; ++i) pipe += InterfaceQuery(set, i, 1);
            return pipe;
        }
        case 1: {
            const int type = ByteAt(set, at + 3);
            // The type bits count backwards here: interrupt (3) gives 0, bulk (2) gives 1, control
            // (0) gives 3.
            return type < 0 ? 0 : 3 - (type & 3);
        }
        case 2: {
            const int low = ByteAt(set, at + 4);
            const int high = ByteAt(set, at + 5);
            return (low < 0 || high < 0) ? 0 : low | (high << 8);
        }
        case 3: {
            const int interval = ByteAt(set, at + 6);
            return interval < 0 ? 0 : interval;
        }
        default:
            return 0;
    }
}

}  // namespace korvinusb
