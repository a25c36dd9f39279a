// Choose Instrument: the attached USB devices as lsusb lists them, those
// with the instrument's descriptors marked, for the operator to pick the
// instrument once.  Test runs korvin-probe's handshake on the picked device
// only and says its verdict in words; OK keeps the id in the profile
// (APP/USB_ID) and has the worker close and look for the instrument again.
// The list follows devices coming and going while the dialog is open.
//
// Looking at the list sends nothing to any device (usblib/usb_devices.h);
// the only device ever asked anything is the one the operator tests.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "usblib/usb_devices.h"

class QLabel;
class QProcess;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace korvin::ui {

class DeviceChangeWatch;

class ChooseInstrumentDialog : public QDialog {
    Q_OBJECT
public:
    using Lister = std::function<std::vector<korvinusb::UsbDeviceEntry>()>;

    // lister: where the devices come from (the system's, ListUsbDevices,
    // when empty); watch: the device-change watch to follow (the process's
    // driver port when nullptr).
    explicit ChooseInstrumentDialog(QWidget* parent = nullptr, Lister lister = {},
                                    DeviceChangeWatch* watch = nullptr);
    ~ChooseInstrumentDialog() override;

    // The devices listed now, in list order.
    const std::vector<korvinusb::UsbDeviceEntry>& Devices() const { return devices_; }
    QTreeWidget& List() { return *list_; }
    QPushButton& TestButton() { return *testButton_; }
    QPushButton& OkButton() { return *okButton_; }
    // The verdict line under the list.
    QString Verdict() const;
    // The id OK stored ("1234:5678"), empty before.
    const QString& StoredId() const { return storedId_; }
    // Lists the devices again, keeping the pick where its device stays.
    void Refresh();
    // Picks the row of the device at this path; false when none is listed.
    bool Pick(const std::string& path);
    // The program that runs the handshake (korvin-probe); tests give their own.
    void SetProbeProgram(const QString& program) { probeProgram_ = program; }
    // True while a test runs.
    bool Testing() const;

    // The korvin-probe this program runs: beside it, in the build tree's
    // tools folder, or on the PATH; empty when none is found.
    static QString FindProbeProgram();

    void accept() override;

signals:
    // A test ended and its verdict is shown.
    void testFinished();

private:
    const korvinusb::UsbDeviceEntry* Picked() const;
    void UpdateButtons();
    void StartTest();
    void EndTest(int exitCode, bool ran, const QString& why);
    QString DeviceName(const korvinusb::UsbDeviceEntry& d) const;

    Lister lister_;
    std::vector<korvinusb::UsbDeviceEntry> devices_;
    QLabel* envNote_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* verdict_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProcess* probe_ = nullptr;
    QTimer* probeWatchdog_ = nullptr;
    QString testedName_;
    std::string testedPath_;
    QString probeProgram_;
    QString storedId_;
};

}  // namespace korvin::ui
