/*
 * Packs the arguments of a control transfer into the driver's request block and unpacks them
 * again. Both directions must agree on byte order, which differs by field: value and index go high
 * byte first, length low byte first.
 */
#include "usblib/request_block.h"

#include <cstring>

namespace korvinusb {

RequestBlock BuildRequestBlock(int isOut, int typeFlag, int selector, int optionFlag, int request,
                               int value, int index, int length, const uint8_t* data) {
    // Zero-filled, so the reserved bytes and any unused data area stay 0.
    RequestBlock block{};
    block[0] = static_cast<uint8_t>((isOut != 0 ? 0x01 : 0x00) | (typeFlag != 0 ? 0x02 : 0x00));
    block[1] = static_cast<uint8_t>(selector & 0xFF);
    block[2] = optionFlag != 0 ? 1 : 0;
    block[3] = static_cast<uint8_t>(request & 0xFF);
    // A value of 0x1234 is stored as 0x12, 0x34, while a length of 64 becomes 0x40, 0x00.
    block[4] = static_cast<uint8_t>((value >> 8) & 0xFF);
    block[5] = static_cast<uint8_t>(value & 0xFF);
    block[6] = static_cast<uint8_t>((index >> 8) & 0xFF);
    block[7] = static_cast<uint8_t>(index & 0xFF);
    block[8] = static_cast<uint8_t>(length & 0xFF);
    block[9] = static_cast<uint8_t>((length >> 8) & 0xFF);
    if (isOut != 0 && length > 0 && data != nullptr) {
        std::memcpy(block.data() + kBlockDataOffset, data, static_cast<size_t>(length));
    }
    return block;
}

DecodedRequest DecodeRequestBlock(const uint8_t* block) {
    DecodedRequest r{};
    r.isOut = (block[0] & 0x01) != 0;
    r.typeFlag = (block[0] & 0x02) != 0;
    r.selector = block[1];
    r.optionFlag = block[2] != 0;
    r.request = block[3];
    r.value = static_cast<uint16_t>((block[4] << 8) | block[5]);
    r.index = static_cast<uint16_t>((block[6] << 8) | block[7]);
    r.length = static_cast<uint16_t>(block[8] | (block[9] << 8));
    // Points into the caller's block, which must outlive the result.
    r.data = block + kBlockDataOffset;
    return r;
}

}  // namespace korvinusb
