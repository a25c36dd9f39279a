// The USB Mode window: setting up and watching a live acquisition, the
// statistics and the instrument face of a block, the block tabs and the
// record list, deleting, saving and restoring blocks, the graph and
// printing.
#pragma once

#include <QLineEdit>
#include <QScrollBar>
#include <array>
#include <cstdint>

#include "app/data/meas_value.h"
#include "app/ui/block_tab.h"
#include "app/ui/color_button.h"
#include "app/ui/color_combo.h"
#include "app/ui/program_window.h"
#include "app/ui/text_box.h"
#include "app/windows/record_list.h"
#include "app/windows/usb_mode_rules.h"

struct BlockSnapshot;

namespace korvin::ui {

// Control ids.
inline constexpr int kIdRealMain = 2;
inline constexpr int kIdFileSave = 1201;
inline constexpr int kIdFileRestore = 1202;
inline constexpr int kIdGraph = 1203;
inline constexpr int kIdStart = 1204;
inline constexpr int kIdMeasure = 1205;
inline constexpr int kIdMeasInterval = 1206;
inline constexpr int kIdDisplayInterval = 1207;
inline constexpr int kIdBlockTabs = 1210;
inline constexpr int kIdClearBlock = 1213;
inline constexpr int kIdClearRecords = 1214;
inline constexpr int kIdPrint = 1217;

// The labels of the interval boxes, in the order of kMeasIntervalsMs and
// kDisplayIntervalsMs.
inline constexpr std::array<const char*, 5> kMeasIntervalLabels = {
    "50 msec.", "100 msec.", "500 msec.", "1,000 msec.", "5,000 msec."};
inline constexpr std::array<const char*, 8> kDisplayIntervalLabels = {
    "0.05 sec.", "0.1 sec.", "0.5 sec.", "1 sec.", "2 sec.", "5 sec.", "10 sec.", "30 sec."};

// Measure mode (usb_mode_rules.h), for the tests and the soak.
bool MeasureMode();
void SetMeasureMode(bool on);

class CRealModeDlg : public ProgramWindow, private RecordListHost {
    Q_OBJECT
public:
    explicit CRealModeDlg(QWidget* parent = nullptr);
    ~CRealModeDlg() override;

    // The one refresh: enabling, latching and visibility from the shown
    // states and the store, and what to repaint.
    void RefreshRealView(bool controls, bool list);
    // The refresh of everything, after a command or a notice.
    void RefreshView() { RefreshRealView(true, true); }
    // Applies CoupledDisplayIndex to the acquisition settings and selects
    // the result in the display-refresh box.
    void CoupleIntervals();
    // The trigger, limits, time limit and display hold between the edits and
    // the acquisition settings.
    // While the edits show a running run's own values (they are disabled
    // then), ReadLimitEdits leaves the settings alone.
    void ReadLimitEdits();
    void WriteLimitEdits();

    // Members, for the tests.
    CColorButton& MainButton() { return mainButton_; }
    CColorButton& FileSaveButton() { return fileSaveButton_; }
    CColorButton& FileRestoreButton() { return fileRestoreButton_; }
    CColorButton& StartButton() { return startButton_; }
    CColorButton& PrintButton() { return printButton_; }
    CColorButton& MeasureButton() { return measureButton_; }
    CColorButton& ClearBlockButton() { return clearBlockButton_; }
    CColorButton& ClearRecordsButton() { return clearRecordsButton_; }
    CColorButton& GraphButton() { return graphButton_; }
    CColorComboBox& MeasIntervalBox() { return measIntervalBox_; }
    CColorComboBox& DisplayIntervalBox() { return displayIntervalBox_; }
    QLineEdit& TriggerEdit() { return triggerEdit_; }
    QLineEdit& TimeLimitEdit() { return timeLimitEdit_; }
    QLineEdit& UpperEdit() { return upperEdit_; }
    QLineEdit& LowerEdit() { return lowerEdit_; }
    QLineEdit& HoldEdit() { return holdEdit_; }
    CBlockTabCtrl& BlockTabs() { return tabs_; }
    QScrollBar& ListScrollBar() { return scrollBar_; }
    CTextBox& ClockBox() { return clockBox_; }
    CTextBox& MaxBox() { return maxBox_; }
    CTextBox& MinBox() { return minBox_; }
    CTextBox& AveBox() { return aveBox_; }
    CTextBox& RecordsBox() { return recordsBox_; }
    CTextBox& StartTimeBox() { return startTimeBox_; }
    CTextBox& EndTimeBox() { return endTimeBox_; }
    RecordList& List() { return list_; }
    const CMeasValue& FaceValue() const { return faceValue_; }
    Rect ListArea() const override;
    // The name of a block in the confirmations: as its tab shows it.
    static QString BlockName(int block);

protected:
    void OnCancel() override;
    NoticeRedraw RedrawOnNotice() override;
    void OnWorkerNotice(std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam) override;
    void Paint(QPainter& p, QPaintEvent* e) override;

    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    // RecordListHost
    std::uint64_t CurrentBlockId() const override;
    void MeasureModeOff() override;
    void FocusTabStrip() override;
    void RefreshList() override { RefreshRealView(false, true); }
    void RefreshAll() override { RefreshView(); }

    void InitDialog();
    void CreateControls();
    void SetTabOrder();
    void ConnectControls();
    void SelectCurrentTab();
    bool LimitsPanelShown() const;
    UsbModeFacts Facts() const;
    // A browsed block's intervals into the settings and the boxes.
    void AdoptBlockIntervals(const BlockSnapshot& block);
    void PaintRecordList(QPainter& p, const QRegion& region);
    // The figure boxes empty and the face without a reading.
    void ClearFigures(int setting);
    void GiveStartTheFocus();
    void InvalidateBoxes();
    // The edits to the running run's values while it runs, and back to the
    // settings' when it has ended.
    void ShowRunOrNextLimits(bool running);

    void OnFileSave();
    void OnFileRestore();
    void OnGraph();
    void OnStart();
    void OnMeasure();
    void OnMeasIntervalChanged(int index);
    void OnDisplayIntervalChanged(int index);
    void OnTabSelected(int index);
    void OnTabClicked();
    void OnClearBlock();
    void OnClearRecords();
    bool OnArrowKey(int key);

    CTextBox clockBox_;
    CColorButton mainButton_;
    CColorButton fileSaveButton_;
    CColorButton fileRestoreButton_;
    CColorButton startButton_;
    CColorButton printButton_;
    CColorButton measureButton_;
    CColorButton clearBlockButton_;
    CColorButton clearRecordsButton_;
    CColorButton graphButton_;
    CTextBox maxCaption_, maxBox_, minCaption_, minBox_, aveCaption_, aveBox_;
    CTextBox recordsBox_, recordsCaption_, startCaption_, startTimeBox_, endCaption_, endTimeBox_;
    CTextBox triggerCaption1_, triggerCaption2_, triggerWell_;
    CTextBox limitCaption1_, limitCaption2_, limitWell_;
    CTextBox alarmCaption_, upperCaption_, upperWell_, lowerCaption_, lowerWell_;
    CTextBox measIntervalCaption_, displayIntervalCaption_, holdCaption_, holdWell_;
    QLineEdit triggerEdit_, timeLimitEdit_, upperEdit_, lowerEdit_, holdEdit_;
    CColorComboBox measIntervalBox_;
    CColorComboBox displayIntervalBox_;
    CBlockTabCtrl tabs_;
    QScrollBar scrollBar_;
    RecordList list_{*this};
    UsbModeRules& rules_ = SharedUsbModeRules();
    CMeasValue faceValue_{-1.0f, 0};
    bool editsShowRun_ = false;
    std::uint64_t shownRun_ = 0;
};

}  // namespace korvin::ui
