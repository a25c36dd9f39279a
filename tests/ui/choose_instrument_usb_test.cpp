// Choose Instrument as an operator meets it on the emulated bus (umockdev,
// libusb): the instrument, a second device with its descriptors, a mouse and
// a storage stick listed from the system's own list, a device plugged in and
// out while the dialog is open (the driver port's watch), and Test running
// the real korvin-probe's handshake on the instrument the operator picked
// (and on nothing else).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QPushButton>
#include <QTreeWidget>

#include "app/shell/catalogue.h"
#include "app/shell/profile.h"
#include "app/shell/text_format.h"
#include "app/ui/choose_instrument_dlg.h"
#include "tests/ui/wait_for.h"
#include "tests/usblib/usb_emulator.h"
#include "usblib/vendor_requests.h"

namespace korvin::ui {
namespace {

bool Listed(ChooseInstrumentDialog& d, const QString& id) {
    return !d.List().findItems(id, Qt::MatchExactly, 0).isEmpty();
}

TEST(ChooseInstrumentOnTheBus, ListsFollowsAndTestsThePickedDevice) {
    UsbEmulator& bus = UsbEmulator::Instance();
    bus.Reset();
    // The instrument answers the handshake as a KORVIN does.
    bus.SetReply(0xC0 | kProbeSelector, REQ_CONNECT_PROBE,
                 std::vector<uint8_t>(kProbeReplySize, 1));
    bus.SetReply(0xC0, REQ_CONNECT_QUERY, std::vector<uint8_t>(kQueryReplySize, 1));
    bus.SetReply(0xC0, REQ_GET_STATUS, {0, 1, 0, 0, 3, 0});
    unsetenv("KORVIN_SIMULATOR");
    unsetenv("KORVIN_USB_ID");
    ClearProfile();

    ChooseInstrumentDialog d;
    d.SetProbeProgram(QStringLiteral(KORVIN_PROBE_PATH));
    for (const char* id : {"1234:5678", "1234:9999", "046d:c077", "0781:5567"}) {
        EXPECT_TRUE(Listed(d, QString::fromLatin1(id))) << id;
    }
    EXPECT_FALSE(Listed(d, QStringLiteral("1234:4242")));
    const auto marks =
        d.List().findItems(QStringLiteral("looks like the instrument"), Qt::MatchStartsWith, 3);
    EXPECT_EQ(marks.size(), 2);  // the instrument and its sibling, not the mouse or the stick
    EXPECT_EQ(d.List().currentItem()->text(0), QStringLiteral("1234:5678"));

    // Plugged in and out while the dialog is open.
    bus.PlugPassingDevice();
    EXPECT_TRUE(test::WaitFor([&] { return Listed(d, QStringLiteral("1234:4242")); }));
    bus.UnplugPassingDevice();
    EXPECT_TRUE(test::WaitFor([&] { return !Listed(d, QStringLiteral("1234:4242")); }));
    EXPECT_EQ(d.List().currentItem()->text(0), QStringLiteral("1234:5678"));
    EXPECT_TRUE(bus.Setups().empty()) << "looking sent requests";

    bool finished = false;
    QObject::connect(&d, &ChooseInstrumentDialog::testFinished, [&] { finished = true; });
    d.TestButton().click();
    EXPECT_TRUE(test::WaitFor([&] { return finished; }, 60000));
    EXPECT_EQ(d.Verdict(), FormatAppText(TextId::W_CHOOSE_PASSED,
                                         {QStringLiteral("1234:5678 TAVELCO KORVIN tachometer")}))
        << d.Verdict().toStdString();
    bool probed = false;
    for (const SeenSetup& s : bus.VendorSetups()) probed = probed || s.request == REQ_CONNECT;
    EXPECT_TRUE(probed);
}

}  // namespace
}  // namespace korvin::ui
