// ControlTransfer: the 76-byte request block it hands the driver, and its
// results.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/usblib/fake_port.h"
#include "usblib/korvinusb.h"

namespace {

// Checks the request block that ControlTransfer builds and how the driver's answer becomes its
// result. The table tests open a device on a new FakePort for each row, make one call and compare
// the recorded request or the caller's buffer with the row. The first 12 bytes of the block carry
// the fields and the other 64 the OUT data, filled up with zeros, which is why a length above 64
// is refused. The result is a byte count, or -1 when the driver fails or an argument is refused.
struct BlockRow {
    const char* name;
    int isOut, typeFlag, selector, optionFlag, request, value, index, length;
    std::vector<uint8_t> data;
    std::vector<uint8_t> head;  // expected bytes 0..11
};

TEST(RequestBlock, LayoutOfEveryField) {
    // In byte 0, bit 0 is the direction and bit 1 is set by any nonzero type flag used here: OUT
    // with a flag gives 0x03, IN with a flag 0x02, neither 0x00. The wide row shows the cuts to
    // one byte: selector 0x1FF becomes 0xFF, request 0x1AB becomes 0xAB, and option flag 5 becomes
    // 1.
    const BlockRow rows[] = {
        {"probe", 0, 2, 2, 0, 0, 0, 0, 16, {}, {0x02, 2, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0}},
        {"status", 0, 2, 0, 0, 16, 0, 0, 6, {}, {0x02, 0, 0, 16, 0, 0, 0, 0, 6, 0, 0, 0}},
        {"set setting", 1, 2, 0, 0, 32, 7, 0, 0, {}, {0x03, 0, 0, 32, 0, 7, 0, 0, 0, 0, 0, 0}},
        {"analog out",
         1,
         2,
         0,
         0,
         34,
         0,
         0,
         4,
         {0x41, 0x20, 0x00, 0x00},
         {0x03, 0, 0, 34, 0, 0, 0, 0, 4, 0, 0, 0}},
        {"value and index high byte first, length low byte first",
         1,
         1,
         0x1FF,
         5,
         0x1AB,
         0x1234,
         0xABCD,
         64,
         std::vector<uint8_t>(64, 0x5A),
         {0x03, 0xFF, 1, 0xAB, 0x12, 0x34, 0xAB, 0xCD, 64, 0, 0, 0}},
        {"no flags",
         0,
         0,
         0,
         0,
         6,
         0x0200,
         0,
         9,
         {},
         {0x00, 0, 0, 6, 0x02, 0x00, 0, 0, 9, 0, 0, 0}},
    };
    for (const BlockRow& row : rows) {
        FakePort port;
        ASSERT_EQ(OpenDevice(), 1);
        std::array<uint8_t, 64> data;
        data.fill(0x77);  // an IN transfer must not send what the buffer held
        // Bytes beyond the row's data keep 0x77, so an OUT transfer that sent more than its length
        // would show up as well.
        std::copy(row.data.begin(), row.data.end(), data.begin());
        ControlTransfer(row.isOut, row.typeFlag, row.selector, row.optionFlag, row.request,
                        row.value, row.index, row.length, data.data());
        const auto sent = port.Requests(IOCTL_CONTROL_TRANSFER);
        ASSERT_EQ(sent.size(), 1u) << row.name;
        const std::vector<uint8_t>& block = sent[0].in;
        ASSERT_EQ(block.size(), 76u) << row.name;
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 12), row.head) << row.name;
        for (size_t i = 12; i < 76; ++i) {
            // For the 4-byte OUT row, bytes 12 to 15 are the data and 16 to 75 are zero. The
            // direction and length are tested before the data is indexed, since IN rows have none.
            const uint8_t expected =
                row.isOut != 0 && i - 12 < static_cast<size_t>(row.length) ? row.data[i - 12] : 0;
            EXPECT_EQ(block[i], expected) << row.name << " byte " << i;
        }
        // The output length handed to the driver equals the transfer length for OUT as well as IN.
        EXPECT_EQ(sent[0].outLen, static_cast<uint32_t>(row.length)) << row.name;
    }
}

TEST(ControlTransfer, Results) {
    // An IN transfer answers the number of bytes the driver returned, so 3 of 16 gives 3. An OUT
    // transfer answers its own length, 4 here, although the driver returns nothing.
    const struct {
        const char* name;
        int isOut;
        int length;
        std::vector<uint8_t> reply;  // what the driver answers
        bool fail;
        int expected;
        bool driverCalled;
    } rows[] = {
        {"IN full", 0, 6, {0, 1, 0, 0, 3, 4}, false, 6, true},
        {"IN short", 0, 16, {1, 2, 3}, false, 3, true},
        {"IN nothing", 0, 3, {}, false, 0, true},
        {"OUT with data", 1, 4, {}, false, 4, true},
        {"OUT without data", 1, 0, {}, false, 0, true},
        {"IN largest", 0, 64, std::vector<uint8_t>(64, 9), false, 64, true},
        {"driver fails IN", 0, 6, {}, true, -1, true},
        {"driver fails OUT", 1, 0, {}, true, -1, true},
        {"length 65", 0, 65, {}, false, -1, false},
        {"length -1", 1, -1, {}, false, -1, false},
    };
    for (const auto& row : rows) {
        FakePort port;
        ASSERT_EQ(OpenDevice(), 1);
        port.reply[IOCTL_CONTROL_TRANSFER] = row.reply;
        port.failCode[IOCTL_CONTROL_TRANSFER] = row.fail;
        // The buffer is larger than 65 bytes, so the refusal of that length rests on the limit and
        // not on the buffer.
        std::array<uint8_t, 80> data;
        data.fill(0xEE);
        EXPECT_EQ(ControlTransfer(row.isOut, 2, 0, 0, 16, 0, 0, row.length, data.data()),
                  row.expected)
            << row.name;
        EXPECT_EQ(port.Requests(IOCTL_CONTROL_TRANSFER).size(), row.driverCalled ? 1u : 0u)
            << row.name;
        // Only the bytes received land in the caller's buffer.
        const size_t copied = row.isOut == 0 && row.expected > 0 ? row.reply.size() : 0;
        for (size_t i = 0; i < data.size(); ++i) {
            EXPECT_EQ(data[i], i < copied ? row.reply[i] : 0xEE) << row.name << " byte " << i;
        }
    }
}

// A driver that claims more bytes than the buffer it was given cannot make
// the library copy past the caller's length.
TEST(ControlTransfer, OverlongDriverAnswerIsCutToTheLength) {
    FakePort port;
    ASSERT_EQ(OpenDevice(), 1);
    port.reply[IOCTL_CONTROL_TRANSFER] = std::vector<uint8_t>(64, 1);
    // The driver claims 1000 bytes where 6 were asked for; both the result and the copy must stop
    // at 6.
    port.returnedOverride[IOCTL_CONTROL_TRANSFER] = 1000;
    std::array<uint8_t, 8> data;
    data.fill(0xEE);
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, 16, 0, 0, 6, data.data()), 6);
    EXPECT_EQ(data[5], 1);
    // Byte 6 is the first one past the caller's length and must keep its filler.
    EXPECT_EQ(data[6], 0xEE);
}

TEST(ControlTransfer, MissingBufferIsRefused) {
    FakePort port;
    ASSERT_EQ(OpenDevice(), 1);
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, 16, 0, 0, 6, nullptr), -1);
    EXPECT_EQ(ControlTransfer(1, 2, 0, 0, 34, 0, 0, 4, nullptr), -1);
    // A transfer without data needs no buffer, so this is the one call of the three that reaches
    // the driver.
    EXPECT_EQ(ControlTransfer(1, 2, 0, 0, 67, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(port.Requests(IOCTL_CONTROL_TRANSFER).size(), 1u);
}

}  // namespace
