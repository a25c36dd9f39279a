// The Average Memory window: downloads the instrument's Average memory,
// shows its records in an eight-column list that scrolls both ways, the
// selected record on the face and in the boxes, saves and restores the
// image as a kind 4 CSV file and clears the instrument's memory.
#pragma once

#include <QScrollBar>

#include "app/windows/ave_list_view.h"
#include "app/windows/mem_window.h"

namespace korvin::ui {

inline constexpr int kIdAveFileSave = 1401;
inline constexpr int kIdAveFileRestore = 1402;
inline constexpr int kIdAveDownload = 1403;
inline constexpr int kIdAveClear = 1405;
inline constexpr int kIdAveVScroll = 1407;
inline constexpr int kIdAveHScroll = 1408;
inline constexpr int kIdAvePrint = 1409;

class CMultiModeDlg : public MemoryWindow {
    Q_OBJECT
public:
    explicit CMultiModeDlg(QWidget* parent = nullptr);
    ~CMultiModeDlg() override;

    QScrollBar& HorizontalBar() { return hBar_; }
    QScrollBar& VerticalBar() { return vBar_; }
    const AveListView& View() const { return view_; }
    // The list area of the window as it is now.
    Rect ListRect() const;

    // RefreshAveView.
    void Refresh() override;
    // The list into list and the selected record into the boxes; reads the
    // image, the caller holds the store lock.
    void PaintAveList(QPainter& p, const Rect& list);

protected:
    void OnRestored() override;
    void OnWorkerNotice(std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam) override;
    void Paint(QPainter& p, QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // The view fitted to the list's size and the image, and the bars set
    // to it.
    void FitList();
    void ApplyBar(QScrollBar& bar, const ScrollBarState& state);
    void OnBarMoved(bool horizontal, int value);
    // The arrow keys, whichever control has the focus; true when taken.
    bool HandleArrowKey(int key);

    QScrollBar hBar_{Qt::Horizontal};
    QScrollBar vBar_{Qt::Vertical};
    AveListView view_;
    // Set while the window sets the bars itself.
    bool settingBars_ = false;
    // Wheel turns not yet a whole notch (fine-grained wheels and pads).
    int wheelRest_ = 0;
};

}  // namespace korvin::ui
