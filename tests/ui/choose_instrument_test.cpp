// Choose Instrument offscreen, on a device list and a device watch of the
// test's own and a stand-in for korvin-probe: what it lists and marks, the
// verdict of Test in words for each outcome (and no test of a device the
// operator did not pick, or may not open), the list following devices that
// come and go, and OK keeping the id where the libusb backend and the tools
// read it.  And the main window's reason line on a machine without an
// instrument.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <string>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/shell/catalogue.h"
#include "app/shell/profile.h"
#include "app/shell/text_format.h"
#include "app/ui/access_offer.h"
#include "app/ui/choose_instrument_dlg.h"
#include "app/ui/device_watch.h"
#include "app/ui/main_dlg.h"
#include "tests/ui/wait_for.h"
#include "usblib/usb_id.h"

namespace korvin::ui {
namespace {

korvinusb::UsbDeviceEntry Device(uint16_t vendor, uint16_t product, const std::string& port,
                                 const char* maker, const char* name, bool instrument,
                                 bool accessible = true) {
    korvinusb::UsbDeviceEntry d;
    d.id = {vendor, product};
    d.port = port;
    d.path = "usb:" + port;
    d.bus = 1;
    d.address = port.back() - '0' + 1;
    d.manufacturer = maker;
    d.product = name;
    d.instrument = instrument;
    d.accessible = accessible;
    return d;
}

class ChooseInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearProfile();
        unsetenv("KORVIN_USB_ID");
        ResetLinkWords();
        devices = {Device(0x046d, 0xc077, "1-4", "Logitech", "USB Optical Mouse", false),
                   Device(0x1234, 0x5678, "1-1", "TAVELCO", "KORVIN tachometer", true),
                   Device(0x1111, 0x2222, "1-2", "", "", true),
                   Device(0x0781, 0x5567, "1-5", "SanDisk", "Cruzer Blade", false, false)};
        ASSERT_TRUE(dir.isValid());
        // The stand-in answers as korvin-probe would for each id, and
        // refuses to answer at all when the simulator reaches it.
        probe = dir.filePath(QStringLiteral("probe")).toStdString();
        std::ofstream(probe) << "#!/bin/sh\n"
                                "[ -n \"$KORVIN_SIMULATOR\" ] && exit 9\n"
                                "echo \"$KORVIN_USB_ID\" >> \"$0.asked\"\n"
                                "case \"$KORVIN_USB_ID\" in\n"
                                "  1234:5678) exit 0 ;;\n"
                                "  1111:2222) exit 2 ;;\n"
                                "  *) exit 1 ;;\n"
                                "esac\n";
        ASSERT_EQ(chmod(probe.c_str(), 0755), 0);
        setenv("KORVIN_SIMULATOR", "1", 1);  // the dialog's test must not pass it on
    }
    void TearDown() override {
        unsetenv("KORVIN_SIMULATOR");
        unsetenv("KORVIN_USB_ID");
        ClearProfile();
    }
    std::unique_ptr<ChooseInstrumentDialog> Open() {
        auto d = std::make_unique<ChooseInstrumentDialog>(
            nullptr, [this] { return devices; }, &watch);
        d->SetProbeProgram(QString::fromStdString(probe));
        return d;
    }
    std::string Asked() {
        std::ifstream in(probe + ".asked");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    QString RowText(ChooseInstrumentDialog& d, int row) {
        QTreeWidgetItem* item = d.List().topLevelItem(row);
        if (item == nullptr) return {};
        QStringList cells;
        for (int c = 0; c < 4; ++c) cells << item->text(c);
        return cells.join(QStringLiteral(" | "));
    }
    QTemporaryDir dir;
    std::string probe;
    std::vector<korvinusb::UsbDeviceEntry> devices;
    DeviceChangeWatch watch{static_cast<const KorvinDriverPort*>(nullptr)};
};

TEST_F(ChooseInstrumentTest, ListsAsLsusbWouldAndMarksTheInstrument) {
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("KORVIN : Choose Instrument"));
    ASSERT_EQ(d->List().topLevelItemCount(), 4);
    const QString rows[] = {
        "046d:c077 | Logitech USB Optical Mouse | Bus 1, port 1-4 | ",
        "1234:5678 | TAVELCO KORVIN tachometer | Bus 1, port 1-1 | looks like the instrument",
        "1111:2222 | (no name) | Bus 1, port 1-2 | looks like the instrument",
        // Root's node, but not a candidate: nothing to say.
        "0781:5567 | SanDisk Cruzer Blade | Bus 1, port 1-5 | ",
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RowText(*d, i), rows[i]);
    }
    // With no id chosen the pick starts on the first that looks like one.
    EXPECT_EQ(d->List().currentItem(), d->List().topLevelItem(1));
    EXPECT_TRUE(d->TestButton().isEnabled());
    // Opening and listing asked no device anything.
    EXPECT_EQ(Asked(), "");
}

TEST_F(ChooseInstrumentTest, StartsOnTheChosenInstrumentAndMarksIt) {
    setenv("KORVIN_USB_ID", "1111:2222", 1);
    auto d = Open();
    EXPECT_EQ(d->List().currentItem(), d->List().topLevelItem(2));
    EXPECT_EQ(RowText(*d, 2),
              "1111:2222 | (no name) | Bus 1, port 1-2 | looks like the "
              "instrument, chosen");
}

TEST_F(ChooseInstrumentTest, TestSaysTheVerdictInWords) {
    const struct {
        const char* path;
        TextId text;
        const char* name;
        const char* asked;  // what the probe was asked, "" when it was not run
    } rows[] = {
        {"usb:1-1", TextId::W_CHOOSE_PASSED, "1234:5678 TAVELCO KORVIN tachometer", "1234:5678\n"},
        {"usb:1-2", TextId::W_CHOOSE_FAILED, "1111:2222 (no name)", "1111:2222\n"},
        {"usb:1-4", TextId::W_CHOOSE_NOT_OPENED, "046d:c077 Logitech USB Optical Mouse",
         "046d:c077\n"},
        {"usb:1-5", TextId::W_CHOOSE_TEST_NO_ACCESS, "0781:5567 SanDisk Cruzer Blade", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        std::remove((probe + ".asked").c_str());
        auto d = Open();
        EXPECT_TRUE(d->Pick(row.path));
        bool finished = false;
        QObject::connect(d.get(), &ChooseInstrumentDialog::testFinished, [&] { finished = true; });
        d->TestButton().click();
        EXPECT_TRUE(test::WaitFor([&] { return finished; }));
        EXPECT_EQ(d->Verdict(), FormatAppText(row.text, {QString::fromLatin1(row.name)}));
        EXPECT_EQ(Asked(), row.asked);
        EXPECT_TRUE(d->TestButton().isEnabled());
    }
}

TEST_F(ChooseInstrumentTest, ADeviceGoneDuringItsTestIsSaidSo) {
    auto d = Open();
    ASSERT_TRUE(d->Pick("usb:1-4"));
    bool finished = false;
    QObject::connect(d.get(), &ChooseInstrumentDialog::testFinished, [&] { finished = true; });
    devices.erase(devices.begin());  // the mouse leaves while the probe runs
    d->TestButton().click();
    EXPECT_TRUE(test::WaitFor([&] { return finished; }));
    EXPECT_EQ(d->Verdict(),
              FormatAppText(TextId::W_CHOOSE_GONE,
                            {QStringLiteral("046d:c077 Logitech USB Optical Mouse")}));
    EXPECT_EQ(d->List().topLevelItemCount(), 3);
}

TEST_F(ChooseInstrumentTest, NoProbeIsSaidInWords) {
    auto d = Open();
    d->SetProbeProgram(dir.filePath(QStringLiteral("missing")));
    bool finished = false;
    QObject::connect(d.get(), &ChooseInstrumentDialog::testFinished, [&] { finished = true; });
    d->TestButton().click();
    EXPECT_TRUE(test::WaitFor([&] { return finished; }));
    EXPECT_TRUE(d->Verdict().startsWith(QStringLiteral("The test needs korvin-probe")))
        << d->Verdict().toStdString();
}

TEST_F(ChooseInstrumentTest, FollowsDevicesComingAndGoingAndKeepsThePick) {
    auto d = Open();
    ASSERT_TRUE(d->Pick("usb:1-5"));
    devices.insert(devices.begin(), Device(0x1234, 0x4242, "1-3", "", "", true));
    watch.Notify();
    EXPECT_TRUE(test::WaitFor([&] { return d->List().topLevelItemCount() == 5; }));
    EXPECT_EQ(d->List().currentItem()->text(0), QStringLiteral("0781:5567"));
    devices = {};
    watch.Notify();
    EXPECT_TRUE(test::WaitFor([&] { return d->List().topLevelItemCount() == 0; }));
    EXPECT_EQ(d->Verdict(), AppText(TextId::W_CHOOSE_NONE));
    EXPECT_FALSE(d->OkButton().isEnabled());
    EXPECT_FALSE(d->TestButton().isEnabled());
}

// OK keeps the id in the profile, where korvin-probe, korvin-cli and the
// libusb backend read it (without Qt), and has the worker look again.
TEST_F(ChooseInstrumentTest, OkKeepsTheIdForEveryoneAndReopens) {
    auto d = Open();
    ASSERT_TRUE(d->Pick("usb:1-2"));
    d->OkButton().click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->StoredId(), QStringLiteral("1111:2222"));
    EXPECT_EQ(ReadProfileString(QStringLiteral("APP"), QStringLiteral("USB_ID"), {}),
              QStringLiteral("1111:2222"));
    const korvinusb::UsbIdChoice chosen = korvinusb::ChosenUsbId();
    EXPECT_EQ(chosen.source, korvinusb::UsbIdSource::kProfile);
    EXPECT_EQ(chosen.text, "1111:2222");
    EXPECT_EQ(LinkRequests.reopen.load(), 1);
    EXPECT_EQ(LinkRequests.connect.load(), 1);
    // The environment still wins for its run.
    setenv("KORVIN_USB_ID", "1234:5678", 1);
    EXPECT_EQ(korvinusb::ChosenUsbId().text, "1234:5678");
    EXPECT_EQ(Asked(), "");
}

// On a machine without an instrument (this one has no USB) the main window
// says why, in the line below its controls and on its link icon, once the
// simulator is off; on the simulator it says nothing.
TEST(MainWindowAbsence, SaysWhyNoInstrumentAnswers) {
    ClearProfile();
    ResetLinkWords();
    InitDataStores(300);
    CreateSharedFonts();
    unsetenv("KORVIN_USB_ID");
    unsetenv("KORVIN_SIMULATOR");
    {
        CMainDlg dlg;
        EXPECT_EQ(dlg.AbsenceText(), AppText(TextId::LINK_ID_NOT_SET));
        setenv("KORVIN_USB_ID", "1234:5678", 1);
        dlg.LookForInstrument();
        EXPECT_EQ(dlg.AbsenceText(),
                  FormatAppText(TextId::LINK_NOT_ATTACHED, {QStringLiteral("1234:5678")}));
        ShownStates.connection.store(1);
        EXPECT_EQ(dlg.AbsenceText(), QString());
        ShownStates.connection.store(0);
    }
    setenv("KORVIN_SIMULATOR", "1", 1);
    {
        CMainDlg dlg;
        EXPECT_EQ(dlg.AbsenceText(), QString());
    }
    unsetenv("KORVIN_SIMULATOR");
    unsetenv("KORVIN_USB_ID");
}

}  // namespace
}  // namespace korvin::ui

namespace korvin::ui {
namespace {

// No access is said once per id, with the fix as a button and as a command.
TEST(AccessOfferBox, SaysItOnceWithTheFix) {
    QWidget window;
    AccessOffer offer(&window);
    int boxes = 0;
    QString text;
    QStringList buttons;
    const auto answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        ++boxes;
        text = box->text();
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == AppText(TextId::ACCESS_LATER)) b->click();
        }
    };
    for (int i = 0; i < 2; ++i) {
        QTimer::singleShot(0, answer);
        offer.Offer(QStringLiteral("1234:5678"));
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(text,
              FormatAppText(TextId::ACCESS_TEXT,
                            {QStringLiteral("1234:5678"),
                             QStringLiteral("sudo korvin-probe --install-udev-rule 1234:5678")}));
    EXPECT_TRUE(buttons.contains(AppText(TextId::ACCESS_INSTALL)))
        << buttons.join(',').toStdString();
    // Asked again when the operator chose the device anew.
    QTimer::singleShot(0, answer);
    offer.Offer(QStringLiteral("1234:5678"), true);
    EXPECT_EQ(boxes, 2);
    const QStringList command = AccessOffer::InstallCommand(QStringLiteral("1234:5678"));
    ASSERT_EQ(command.size(), 4);
    EXPECT_EQ(command[0], QStringLiteral("pkexec"));
    EXPECT_TRUE(command[1].endsWith(QStringLiteral("korvin-probe")));
    EXPECT_EQ(command.mid(2), QStringList({"--install-udev-rule", "1234:5678"}));
}

}  // namespace
}  // namespace korvin::ui
