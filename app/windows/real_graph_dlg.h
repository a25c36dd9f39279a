// The real-time graph window: one block of the real-time store as a time
// graph, with the block's tab strip, the X range (All, Limit, 10, 100,
// 300 sec.), the Y scale (Auto or ten full scales), scrolling along both
// axes and printing.  All drawing and the layout of the graph area are
// PaintRealGraph's; the window owns the controls, keeps the block's graph
// view fields up to date and repaints when the worker reports new data.
#pragma once

#include <QScrollBar>
#include <QString>
#include <array>
#include <cstdint>

#include "app/ui/block_tab.h"
#include "app/ui/color_button.h"
#include "app/ui/color_combo.h"
#include "app/ui/program_window.h"
#include "app/ui/text_box.h"
#include "app/windows/graph_ladder.h"

namespace korvin::ui {

// Control ids.
inline constexpr int kIdGraphTabs = 1500;
inline constexpr int kIdGraphXRange = 1501;
inline constexpr int kIdGraphYScale = 1502;
inline constexpr int kIdGraphHScroll = 1503;
inline constexpr int kIdGraphVScroll = 1504;
inline constexpr int kIdGraphPrint = 1505;
inline constexpr int kIdGraphClose = 2;

class CRealGraphDlg : public ProgramWindow {
    Q_OBJECT
public:
    explicit CRealGraphDlg(QWidget* parent = nullptr);
    ~CRealGraphDlg() override;

    // The enabling, the tabs and a repaint of the graph area from the
    // store and the shown states.
    void RefreshGraphView();
    // Scrolls by a number of records (positive towards the first record)
    // or of Y steps (positive towards lower values), as the wheel and
    // Shift + arrows do.
    void ScrollX(int delta);
    void ScrollY(int delta);
    // The context menu's command: asks for a file and writes the picture.
    void SaveGraphAs();

    // Members, for the tests.
    CTextBox& ClockBox() { return clockBox_; }
    CColorButton& CloseButton() { return closeButton_; }
    CColorButton& PrintButton() { return printButton_; }
    CColorComboBox& YScaleBox() { return yScaleBox_; }
    CColorComboBox& XRangeBox() { return xRangeBox_; }
    CBlockTabCtrl& Tabs() { return tabs_; }
    QScrollBar& HBar() { return hBar_; }
    QScrollBar& VBar() { return vBar_; }
    const QString& YScaleText(int i) const { return yScaleTexts_[static_cast<std::size_t>(i)]; }

    // The selection handlers of the lists and the tab strip, as the
    // operator's choice runs them.
    void OnXRangeChosen(int index);
    void OnYScaleChosen(int index);
    void OnTabChosen(int index);

protected:
    NoticeRedraw RedrawOnNotice() override;
    void OnWorkerNotice(std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam) override;
    void Paint(QPainter& p, QPaintEvent* e) override;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void InitDialog();
    void CreateControls();
    // Shift + arrows; true when the key was one of them.
    bool HandleScrollKey(const QKeyEvent* key);
    void OnHBarAction(int action);
    void OnVBarAction(int action);
    // The list selections of the current block's view (0 without one).
    void SelectBlockScales();

    CTextBox clockBox_;
    CColorButton closeButton_;
    CColorButton printButton_;
    CColorComboBox yScaleBox_;
    CColorComboBox xRangeBox_;
    CBlockTabCtrl tabs_;
    QScrollBar hBar_{Qt::Horizontal};
    QScrollBar vBar_{Qt::Vertical};
    std::array<QString, kGraphLadderEntries> yScaleTexts_;
};

}  // namespace korvin::ui
