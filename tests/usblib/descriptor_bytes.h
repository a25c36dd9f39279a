// Builds configuration descriptor sets for the tests.
#pragma once

#include <cstdint>
#include <vector>

struct TestEndpoint {
    uint8_t address;
    uint8_t attributes;  // transfer type in bits 0..1
    uint16_t maxPacket;
    uint8_t interval;
};

struct TestInterface {
    uint8_t cls, subclass, protocol;
    std::vector<TestEndpoint> endpoints;
};

// Configuration descriptor (9 bytes, wTotalLength filled in) followed by each
// interface descriptor (9 bytes) and its endpoint descriptors (7 bytes).
inline std::vector<uint8_t> MakeConfigurationSet(const std::vector<TestInterface>& interfaces,
                                                 uint8_t attributes = 0x80, uint8_t maxPower = 50) {
    std::vector<uint8_t> set = {9, 2, 0,          0,       static_cast<uint8_t>(interfaces.size()),
                                1, 0, attributes, maxPower};
    uint8_t number = 0;
    for (const TestInterface& itf : interfaces) {
        const uint8_t n = static_cast<uint8_t>(itf.endpoints.size());
        set.insert(set.end(), {9, 4, number++, 0, n, itf.cls, itf.subclass, itf.protocol, 0});
        for (const TestEndpoint& e : itf.endpoints) {
            set.insert(set.end(),
                       {7, 5, e.address, e.attributes, static_cast<uint8_t>(e.maxPacket & 0xFF),
                        static_cast<uint8_t>(e.maxPacket >> 8), e.interval});
        }
    }
    set[2] = static_cast<uint8_t>(set.size() & 0xFF);
    set[3] = static_cast<uint8_t>(set.size() >> 8);
    return set;
}
