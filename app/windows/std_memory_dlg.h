// The Standard Memory window: downloads the instrument's Standard memory,
// shows one block at a time (picked on the numbered tabs) with its records
// and summary, saves and restores the image as a kind 3 CSV file and clears
// the instrument's memory.
#pragma once

#include "app/ui/block_tab.h"
#include "app/windows/mem_window.h"

namespace korvin::ui {

inline constexpr int kIdStdFileSave = 1301;
inline constexpr int kIdStdFileRestore = 1302;
inline constexpr int kIdStdDownload = 1303;
inline constexpr int kIdStdTabs = 1304;
inline constexpr int kIdStdClear = 1305;
inline constexpr int kIdStdPrint = 1306;

inline constexpr int kStdRowHeight = 24;

class CSingleModeDlg : public MemoryWindow {
    Q_OBJECT
public:
    explicit CSingleModeDlg(QWidget* parent = nullptr);
    ~CSingleModeDlg() override;

    CBlockTabCtrl& Tabs() { return tabs_; }
    // The list area of the window as it is now.
    Rect ListRect() const;

    // RefreshStdView.
    void Refresh() override;
    // The list of the current block into list, and its summary into the
    // boxes; reads the image, the caller holds the store lock.
    void PaintStdList(QPainter& p, const Rect& list);

protected:
    void OnRestored() override;
    void OnWorkerNotice(std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam) override;
    void Paint(QPainter& p, QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnTabSelected(int index);
    // The arrow keys while the tab strip has the focus; true when taken.
    bool HandleTabKey(int key);
    void SelectTab(int index);

    CBlockTabCtrl tabs_;
    // Set while the window itself changes the strip's tabs, whose
    // selection changes are then not the operator's.
    bool settingTabs_ = false;
};

}  // namespace korvin::ui
