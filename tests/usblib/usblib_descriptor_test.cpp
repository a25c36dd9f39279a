// The descriptor queries over the cached configuration descriptor set.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "tests/usblib/descriptor_bytes.h"
#include "tests/usblib/fake_port.h"
#include "usblib/descriptor_set.h"
#include "usblib/korvinusb.h"

namespace {

void OpenWithSet(FakePort& port, std::vector<uint8_t> set) {
    set.resize(512, 0);
    port.reply[IOCTL_GET_DESCRIPTORS] = set;
    ASSERT_EQ(OpenDevice(), 1);
}

// Interface 0 with two endpoints, interface 1 with two more.
std::vector<uint8_t> TwoInterfaces() {
    return MakeConfigurationSet({{0xFF, 0x01, 0x02, {{0x81, 2, 64, 0}, {0x02, 2, 512, 0}}},
                                 {0x0A, 0x00, 0x00, {{0x83, 3, 8, 10}, {0x84, 1, 1023, 1}}}},
                                0xC0, 250);
}

TEST(Descriptors, ConfigurationQueries) {
    FakePort port;
    OpenWithSet(port, TwoInterfaces());
    const struct {
        int kind, expected;
    } rows[] = {
        // clang-format off
        {0, 2},
        {1, 9},
        {2, 250},
        {3, 0},
        {-1, 0},
        // clang-format on
    };
    for (const auto& row : rows) EXPECT_EQ(GetConfigurationDescriptor(row.kind), row.expected);
}

TEST(Descriptors, PowerCodeFromTheAttributeBits) {
    const struct {
        uint8_t attributes;
        int expected;
    } rows[] = {
        // clang-format off
        {0x40, 1},
        {0x60, 1},
        {0x80, 0},
        {0xA0, 0},
        {0x00, 9},
        {0xC0, 9},
        {0xE0, 9},
        // clang-format on
    };
    for (const auto& row : rows) {
        FakePort port;
        OpenWithSet(port, MakeConfigurationSet({{0xFF, 0, 0, {}}}, row.attributes));
        EXPECT_EQ(GetConfigurationDescriptor(1), row.expected) << int(row.attributes);
    }
}

TEST(Descriptors, InterfaceQueries) {
    FakePort port;
    OpenWithSet(port, TwoInterfaces());
    const struct {
        int interfaceNumber, kind, expected;
    } rows[] = {
        // clang-format off
        {0, 0, 0},
        {0, 1, 2},
        {0, 2, 0xFF},
        {0, 3, 0x01},
        {0, 4, 0x02},
        {0, 5, 0},
        {1, 0, 1},
        {1, 1, 2},
        {1, 2, 0x0A},
        {1, 3, 0},
        {1, 4, 0},
        {1, -1, 0},
        {2, 0, 0},
        {2, 1, 0},
        {-1, 1, 0},
        {100, 1, 0},
        // clang-format on
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GetInterfaceDescriptor(row.interfaceNumber, row.kind), row.expected)
            << row.interfaceNumber << "/" << row.kind;
    }
}

TEST(Descriptors, EndpointQueries) {
    FakePort port;
    OpenWithSet(port, TwoInterfaces());
    const struct {
        int interfaceNumber, endpoint, kind, expected;
    } rows[] = {
        // kind 0: pipe numbers count on across the interfaces
        {0, 0, 0, 0},
        {0, 1, 0, 1},
        {1, 0, 0, 2},
        {1, 1, 0, 3},
        // kind 1: bulk 1, control 3, interrupt 0, isochronous 2
        {0, 0, 1, 1},
        {1, 0, 1, 0},
        {1, 1, 1, 2},
        // kind 2: 16-bit maximum packet size, low byte first
        {0, 1, 2, 512},
        {1, 1, 2, 1023},
        // kind 3: interval
        {1, 0, 3, 10},
        {0, 0, 3, 0},
        {0, 0, 4, 0},
        // not there
        {0, -1, 0, 0},
        {2, 0, 0, 0},
        {-1, 0, 2, 0},
        {1, 2, 2, 0},  // past the last endpoint: the zero fill
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GetEndpointDescriptor(row.interfaceNumber, row.endpoint, row.kind), row.expected)
            << row.interfaceNumber << "/" << row.endpoint << "/" << row.kind;
    }
}

TEST(Descriptors, ControlEndpointType) {
    FakePort port;
    OpenWithSet(port, MakeConfigurationSet({{0xFF, 0, 0, {{0x00, 0, 64, 0}}}}));
    EXPECT_EQ(GetEndpointDescriptor(0, 0, 1), 3);
}

// The walk takes every interface to be shaped like the first: with interface
// 0 longer than the rest, later interfaces are looked for where interface 0's
// shape says they are.
TEST(Descriptors, WalkUsesTheFirstInterfacesShape) {
    FakePort port;
    OpenWithSet(port, MakeConfigurationSet({{0xFF, 0, 0, {{0x81, 2, 64, 0}, {0x82, 2, 64, 0}}},
                                            {0xFE, 0, 0, {{0x83, 2, 64, 0}}},
                                            {0xFD, 0, 0, {{0x84, 2, 64, 0}}}}));
    EXPECT_EQ(GetConfigurationDescriptor(0), 3);
    EXPECT_EQ(GetInterfaceDescriptor(1, 2), 0xFE);
    // Interface 2 is looked for 23 bytes after interface 1 (9 + 2 x 7), but it
    // lies 16 bytes after it: the walk lands on a zero byte and finds nothing.
    EXPECT_EQ(GetInterfaceDescriptor(2, 1), 0);
    EXPECT_EQ(GetEndpointDescriptor(2, 0, 2), 0);
}

// A damaged set never makes a query read outside its 512 bytes (the set
// lies in a heap block of exactly that size, so the address sanitizer sees
// any stray read).
TEST(Descriptors, DamagedSetsStayInsideTheSet) {
    const struct {
        const char* name;
        std::vector<uint8_t> head;
    } rows[] = {
        {"configuration length 255", {255, 2, 0, 0, 1, 1, 0, 0x80, 50}},
        {"configuration length points at the last byte", {255, 2}},
        {"interface length 0", {9, 2, 0, 0, 1, 1, 0, 0x80, 50, 0, 4, 0, 0, 2}},
        {"255 endpoints of 255 bytes",
         {9, 2, 0, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 255, 0, 0, 0, 0, 255}},
    };
    for (const auto& row : rows) {
        auto set = std::make_unique<korvinusb::DescriptorSet[]>(1);
        std::fill(std::begin(set[0]), std::end(set[0]), uint8_t{0xFF});
        std::copy(row.head.begin(), row.head.end(), std::begin(set[0]));
        for (int itf : {0, 1, 2, 1000, 0x7FFFFFFF}) {
            for (int kind = 0; kind <= 4; ++kind) korvinusb::InterfaceQuery(set[0], itf, kind);
            for (int e : {0, 1, 100, 0x7FFFFFFF}) {
                for (int kind = 0; kind <= 3; ++kind) {
                    korvinusb::EndpointQuery(set[0], itf, e, kind);
                }
            }
        }
        EXPECT_EQ(korvinusb::FindInterfaceDescriptor(set[0], 0x7FFFFFFF), -1) << row.name;
    }
}

}  // namespace
