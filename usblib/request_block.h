// The 76-byte request block IOCTL_CONTROL_TRANSFER takes as its input.
//
//  offset size content
//   0     1    bit 0: data flows host to instrument; bit 1: typeFlag non-zero
//   1     1    selector, low 8 bits
//   2     1    1 if optionFlag is non-zero
//   3     1    request code, low 8 bits
//   4     2    value, high byte first
//   6     2    index, high byte first
//   8     2    length, low byte first
//  10     2    0
//  12    64    host-to-instrument: the data to send (length bytes); else 0
#pragma once

#include <array>
#include <cstdint>

#include "usblib/driver_port.h"

namespace korvinusb {

using RequestBlock = std::array<uint8_t, KORVIN_REQUEST_BLOCK_SIZE>;

constexpr int kBlockDataOffset = 12;

// Builds the block; length must be 0..64 and data must hold length bytes
// when isOut is non-zero (data may be null when length is 0).
RequestBlock BuildRequestBlock(int isOut, int typeFlag, int selector, int optionFlag, int request,
                               int value, int index, int length, const uint8_t* data);

// The fields of a block as the driver reads them back.
struct DecodedRequest {
    bool isOut;
    bool typeFlag;
    uint8_t selector;
    bool optionFlag;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
    const uint8_t* data;  // inside the block, at kBlockDataOffset
};

DecodedRequest DecodeRequestBlock(const uint8_t* block);

}  // namespace korvinusb
