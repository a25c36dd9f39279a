// The instrument's id: its two forms, where it is read from (the
// environment before the profile), and which descriptor shapes look like
// the instrument.
#include "usblib/usb_id.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/usblib/descriptor_bytes.h"
#include "usblib/usb_devices.h"

namespace {

using korvinusb::UsbId;

// The loose form takes one to four hex digits on each side, in either case; the exact form wants
// all four. So "1a2b:c3" passes only the loose one, and a fifth digit fails both even when it is a
// leading zero. Spaces, a newline, a sign or 0x are refused rather than skipped.
TEST(UsbId, FormsTheLibraryAndTheInstallerTake) {
    // clang-format off
    const struct { const char* text; bool loose; bool exact; UsbId id; } rows[] = {
        {"1a2b:00c3",   true,  true,  {0x1a2b, 0x00c3}},
        {"1A2B:00C3",   true,  true,  {0x1a2b, 0x00c3}},
        {"1a2b:c3",     true,  false, {0x1a2b, 0x00c3}},
        {"1:2",         true,  false, {0x0001, 0x0002}},
        {"ffff:0000",   true,  true,  {0xffff, 0x0000}},
        {"01a2b:00c3",  false, false, {}},
        {"1a2b:000c3",  false, false, {}},
        {"1a2b",        false, false, {}},
        {"1a2b:",       false, false, {}},
        {":00c3",       false, false, {}},
        {"",            false, false, {}},
        {" 1a2b:00c3",  false, false, {}},
        {"1a2b:00c3 ",  false, false, {}},
        {"1a2b:00c3\n", false, false, {}},
        {"0x1a:0x2b",   false, false, {}},
        {"zzzz:1234",   false, false, {}},
        {"-1a2:00c3",   false, false, {}},
        {"1a2b:00c3:1", false, false, {}},
        {"1a2b;00c3",   false, false, {}},
    };
    // clang-format on
    for (const auto& row : rows) {
        // The quotes make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE(testing::Message() << '"' << row.text << '"');
        // No row expects 0x7777, so a parser that reports success without writing the id is
        // caught.
        UsbId id{0x7777, 0x7777};
        EXPECT_EQ(korvinusb::ParseUsbId(row.text, &id), row.loose);
        if (row.loose) {
            EXPECT_EQ(id, row.id);
        }
        // A null target asks for the verdict alone.
        EXPECT_EQ(korvinusb::ParseExactUsbId(row.text, nullptr), row.exact);
    }
    // Formatting pads to four digits and writes lower case, so its output is in the exact form.
    EXPECT_EQ(korvinusb::FormatUsbId({0x1a2b, 0x00c3}), "1a2b:00c3");
    EXPECT_EQ(korvinusb::FormatUsbId({0x0001, 0xABCD}), "0001:abcd");
}

// The value counts only inside its own section and under its full key: [APPX], USB_IDX, another
// section or a line before the first header all give an empty string. Carriage returns, blanks
// around the value and enclosing quotes are stripped, and the last line needs no newline.
TEST(UsbId, ReadsTheProfileAsQSettingsWritesIt) {
    // clang-format off
    const struct { const char* text; const char* value; } rows[] = {
        {"[APP]\nUSB_ID=1a2b:00c3\n",                         "1a2b:00c3"},
        {"[APP]\r\nUSB_ID = 1a2b:00c3 \r\n",                  "1a2b:00c3"},
        {"[APP]\nUSB_ID=\"1a2b:00c3\"\n",                     "1a2b:00c3"},
        {"[W_MAIN]\nUSB_ID=1111:2222\n[APP]\nUSB_ID=3333:4444", "3333:4444"},
        {"[APP]\nFILE_SAVE_DIR=/x\n[W_MAIN]\nUSB_ID=1111:2222", ""},
        {"USB_ID=1111:2222\n",                                ""},
        {"[APPX]\nUSB_ID=1111:2222\n",                        ""},
        {"[APP]\nUSB_IDX=1111:2222\n",                        ""},
        {"",                                                  ""},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(korvinusb::IniValue(row.text, "APP", "USB_ID"), row.value);
    }
}

// The environment and the profile file of the test's own.
class ChosenIdTest : public ::testing::Test {
protected:
    // Points the configuration folder at a temporary one, so the user's own profile is neither
    // read nor changed. KORVIN_USB_ID is saved here as well because the test body sets and unsets
    // it.
    void SetUp() override {
        folder_ = ::testing::TempDir() + "chosen-id";
        std::filesystem::create_directories(folder_ + "/TAVELCO");
        for (const char* name : {"XDG_CONFIG_HOME", "KORVIN_USB_ID"}) {
            const char* v = getenv(name);
            // nullopt records that a variable was unset, which is different from set but empty;
            // TearDown restores each case as it was.
            saved_[name] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
        }
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    // Runs after a failed expectation too, so later tests in the process get the original
    // environment.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::filesystem::remove_all(folder_);
    }
    // Replaces the profile, or removes it for null; removing a file that is not there is no error.
    // The temporary stream is closed at the end of its statement, so the text is on disk before
    // ChosenUsbId reads it.
    void Profile(const char* text) {
        const std::string file = folder_ + "/TAVELCO/KORVIN.conf";
        if (text == nullptr) {
            std::filesystem::remove(file);
        } else {
            std::ofstream(file) << text;
        }
    }
    std::string folder_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// The variable wins whenever it holds text, even text that is no id: "bad" is returned as it
// stands, with the environment as its source, and does not fall back to the profile. An empty
// variable counts as unset, and an empty USB_ID in the profile counts as no choice.
TEST_F(ChosenIdTest, EnvironmentOverridesTheProfile) {
    using korvinusb::UsbIdSource;
    // clang-format off
    const struct { const char* env; const char* profile; UsbIdSource source; const char* text; } rows[] = {
        {nullptr,     nullptr,                       UsbIdSource::kNone,        ""},
        {nullptr,     "[APP]\nUSB_ID=1a2b:00c3\n",   UsbIdSource::kProfile,     "1a2b:00c3"},
        {"1234:5678", "[APP]\nUSB_ID=1a2b:00c3\n",   UsbIdSource::kEnvironment, "1234:5678"},
        {"",          "[APP]\nUSB_ID=1a2b:00c3\n",   UsbIdSource::kProfile,     "1a2b:00c3"},
        {"bad",       "[APP]\nUSB_ID=1a2b:00c3\n",   UsbIdSource::kEnvironment, "bad"},
        {nullptr,     "[APP]\nUSB_ID=\n",            UsbIdSource::kNone,        ""},
        {nullptr,     "[APP]\nFILE_SAVE_DIR=/tmp\n", UsbIdSource::kNone,        ""},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.env ? row.env : "(unset)") << " / "
                                        << (row.profile ? row.profile : "(no profile)"));
        if (row.env) {
            setenv("KORVIN_USB_ID", row.env, 1);
        } else {
            // Rows share one process environment, so a value set by an earlier row must be cleared
            // or it would hide this row's profile.
            unsetenv("KORVIN_USB_ID");
        }
        Profile(row.profile);
        const korvinusb::UsbIdChoice choice = korvinusb::ChosenUsbId();
        EXPECT_EQ(choice.source, row.source);
        EXPECT_EQ(choice.text, row.text);
    }
}

// Reduces test descriptors to the interface class and the endpoints in their order; subclass and
// protocol are dropped, so the result cannot depend on them.
std::vector<korvinusb::InterfaceShape> Shapes(const std::vector<TestInterface>& interfaces) {
    std::vector<korvinusb::InterfaceShape> shapes;
    for (const TestInterface& itf : interfaces) {
        korvinusb::InterfaceShape shape;
        shape.interfaceClass = itf.cls;
        for (const TestEndpoint& e : itf.endpoints) {
            // The low two bits of the attributes are the transfer type: 1 isochronous, 2 bulk, 3
            // interrupt.
            shape.endpoints.push_back({e.address, static_cast<uint8_t>(e.attributes & 3)});
        }
        shapes.push_back(shape);
    }
    return shapes;
}

// To match, interface 0 must have the vendor class 0xFF and the first two endpoints, counted
// across interfaces, must be IN. The second may be bulk or interrupt but not isochronous. Order
// matters: "OUT first" has the same three pipes as the simulator's set and is still refused.
TEST(InstrumentLook, RestsOnInterfaceZeroAndTheTwoInPipes) {
    const TestEndpoint bulkIn1{0x81, 2, 64, 0}, bulkIn2{0x82, 2, 64, 0}, bulkOut{0x03, 2, 64, 0};
    const TestEndpoint intIn{0x83, 3, 8, 10}, intIn1{0x81, 3, 4, 10}, iso{0x82, 1, 64, 1};
    const struct {
        const char* name;
        std::vector<TestInterface> interfaces;
        bool looks;
    } rows[] = {
        {"the simulator's set", {{0xFF, 0, 0, {bulkIn1, bulkIn2, bulkOut}}}, true},
        {"pipes over two interfaces",
         {{0xFF, 0, 0, {bulkIn1}}, {0xFF, 0, 0, {bulkIn2, bulkOut}}},
         true},
        {"interrupt memory pipe", {{0xFF, 0, 0, {bulkIn1, intIn}}}, true},
        {"mouse", {{3, 1, 2, {intIn1}}}, false},
        {"storage", {{8, 6, 0x50, {bulkIn1, {0x02, 2, 512, 0}}}}, false},
        {"storage-shaped but vendor class", {{0xFF, 0, 0, {bulkIn1, {0x02, 2, 512, 0}}}}, false},
        {"right pipes, not vendor class", {{0x0A, 0, 0, {bulkIn1, bulkIn2}}}, false},
        {"only one pipe", {{0xFF, 0, 0, {bulkIn1}}}, false},
        {"no interfaces", {}, false},
        {"isochronous pipe 1", {{0xFF, 0, 0, {bulkIn1, iso}}}, false},
        {"OUT first", {{0xFF, 0, 0, {bulkOut, bulkIn1, bulkIn2}}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(korvinusb::LooksLikeInstrument(Shapes(row.interfaces)), row.looks);
    }
}

// Each row leads to a different stage of the search: no usable id, no device with that id, a
// device that cannot be opened, and one that can. A text that does not parse, such as "korvin", is
// treated like no id at all.
TEST(InstrumentLook, WhyTheChosenOneIsNotThere) {
    using korvinusb::InstrumentLook;
    using korvinusb::UsbIdSource;
    korvinusb::UsbDeviceEntry open, closed;
    open.id = {0x1234, 0x5678};
    open.accessible = true;
    open.path = "usb:1-1";
    // accessible is left at its default here, and the kNoAccess row depends on that being false.
    closed.id = {0x0781, 0x5567};
    closed.path = "usb:1-5";
    const std::vector<korvinusb::UsbDeviceEntry> devices = {open, closed};
    const struct {
        korvinusb::UsbIdChoice id;
        InstrumentLook look;
        const char* words;
    } rows[] = {
        {{UsbIdSource::kNone, ""}, InstrumentLook::kIdNotSet, "id not set"},
        {{UsbIdSource::kEnvironment, "korvin"}, InstrumentLook::kIdNotSet, "id not set"},
        {{UsbIdSource::kProfile, "1234:9999"}, InstrumentLook::kNotAttached, "device not attached"},
        {{UsbIdSource::kProfile, "0781:5567"}, InstrumentLook::kNoAccess, "no access"},
        {{UsbIdSource::kEnvironment, "1234:5678"},
         InstrumentLook::kAttached,
         "attached but the handshake failed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id.text);
        const korvinusb::InstrumentLookResult r = korvinusb::LookForInstrument(row.id, devices);
        EXPECT_EQ(r.look, row.look);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(korvinusb::InstrumentLookWords(r.look), row.words);
    }
}

}  // namespace
