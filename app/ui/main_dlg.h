// The program's main window: the drawn instrument face with its function
// dial, the clock line, the memory counts of the instrument, the analog
// output scale, and the buttons that open the measurement windows,
// synchronise the instrument's clock and end the program.
#pragma once

#include <QLineEdit>
#include <cstdint>

#include "app/ui/color_button.h"
#include "app/ui/mode_windows.h"
#include "app/ui/program_window.h"
#include "app/ui/text_box.h"
#include "usblib/usb_devices.h"

namespace korvin::ui {

class AccessOffer;
class DeviceChangeWatch;
class DataSetSaver;

// Control ids.
inline constexpr int kIdTimeSync = 1100;
inline constexpr int kIdUsbMode = 1101;
inline constexpr int kIdStdMode = 1102;
inline constexpr int kIdAveMode = 1103;
inline constexpr int kIdAnalogEdit = 1104;
inline constexpr int kIdExit = 2;

class CMainDlg : public ProgramWindow {
    Q_OBJECT
public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The save offer used by the shutdown (nullptr: the program's CSV save).
    void SetSaver(DataSetSaver* saver) { saver_ = saver; }

    // Members, for the tests and the measurement windows' Main button.
    CColorButton& TimeSyncButton() { return timeSyncButton_; }
    CColorButton& UsbModeButton() { return usbModeButton_; }
    CColorButton& StdModeButton() { return stdModeButton_; }
    CColorButton& AveModeButton() { return aveModeButton_; }
    CColorButton& ExitButton() { return exitButton_; }
    QLineEdit& AnalogEdit() { return analogEdit_; }
    CTextBox& ClockBox() { return clockBox_; }
    CTextBox& StdCountBox() { return stdCountBox_; }
    CTextBox& AveCountBox() { return aveCountBox_; }
    CTextBox& AnalogUnitBox() { return analogUnitBox_; }
    // Beside the USB Mode button: shown while a run goes on, the USB Mode
    // window closed or not.
    CTextBox& RunMark() { return runMark_; }
    static bool RunGoing();
    bool DialLocked() const { return dialLocked_ != 0; }

    // Sets the edit to the full scale of the current setting and the unit
    // box to its unit.
    void ShowAnalogOutputScale();
    // Parses the edit into the acquisition settings' analog-output scale.
    void TakeAnalogOutputEdit();
    // The About entry (context menu, F1).
    void ShowAbout();
    // The Choose Instrument entry of the context menu (not on the
    // simulator): the dialog, and the worker's new look when OK.
    void ChooseInstrument();
    // At start: the same, when no instrument id is known and the simulator
    // is off.
    void OfferChoiceAtStart();
    // Why no instrument answers, in words: the tooltip of the link icon and
    // the line below the controls; empty when one answers, while the worker
    // is still trying, or on the simulator.
    QString AbsenceText() const;
    // Looks at the attached devices again (device changes, a new choice).
    void LookForInstrument();
    const korvinusb::InstrumentLookResult& InstrumentLook() const { return look_; }

    // The end of the run without the exit questions (the process was asked
    // to end): the window closes as at Exit, the unsaved blocks stay as
    // they are.
    void EndWithoutQuestions();

protected:
    // Esc, the Exit button and the close box: the shutdown.
    void OnCancel() override;
    NoticeRedraw RedrawOnNotice() override;
    void OnWorkerNotice(std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam) override;
    void Paint(QPainter& p, QPaintEvent* e) override;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void showEvent(QShowEvent* e) override;
#ifdef Q_OS_WIN
    // WM_DEVICECHANGE with DBT_DEVNODES_CHANGED sets the connect request.
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void InitDialog();
    void CreateMembers();
    bool HandleDialKey(int key);
    void OpenModeWindow(ModeWindow which);

public:
    // A device came or went: the worker looks for the instrument again.
    void OnDevicesChanged();

private:
    void UpdateTimeSyncEnabled();
    // Repaints the reason line when what it says changed.
    void UpdateAbsence();
    // No access is said once per id and run, with the fix (again after the
    // operator chose the device anew).
    void OfferAccess(bool again);
    // Repaints the boxes whose values differ from what was last shown.
    void InvalidateChangedValues();
    void BringToFront();

    CColorButton timeSyncButton_;
    CColorButton usbModeButton_;
    CColorButton stdModeButton_;
    CColorButton aveModeButton_;
    CColorButton exitButton_;
    CTextBox clockBox_;
    CTextBox stdCountBox_;
    CTextBox stdLabel_;
    CTextBox aveCountBox_;
    CTextBox aveLabel_;
    CTextBox analogLabel_;
    CTextBox analogFrame_;
    QLineEdit analogEdit_;
    CTextBox analogUnitBox_;
    CTextBox runMark_;

    // The link values the window shows, as of the last look.
    struct ShownValues {
        int lowBattery = 0;
        int stdCount = 0;
        int stdHasData = 0;
        int aveCount = 0;
        int aveHasData = 0;
        bool runGoing = false;
        friend bool operator==(const ShownValues&, const ShownValues&) = default;
    };
    static ShownValues CurrentValues();
    ShownValues shown_;
    int dialLocked_ = 0;
    bool focusSet_ = false;
    DataSetSaver* saver_ = nullptr;
    DeviceChangeWatch* deviceWatch_ = nullptr;
    // The instrument as the device list shows it (only when the simulator
    // is off), and the offer of its access rule.
    bool realInstrument_ = false;
    korvinusb::InstrumentLookResult look_;
    QString shownAbsence_;
    AccessOffer* accessOffer_ = nullptr;
    bool choosing_ = false;
};

}  // namespace korvin::ui

// The shell constructs the main window by this name.
using korvin::ui::CMainDlg;
