// What the Standard Memory and Average Memory windows have in common: the
// panel left of the list (clock line, the six buttons, the summary boxes,
// the instrument face), the download button's two faces, saving, the
// restore flow and the flow that clears the instrument's memory.  Each
// window adds its list and says which memory it is for.
#pragma once

#include <atomic>
#include <functional>

#include "app/link/link_state.h"
#include "app/shell/catalogue.h"
#include "app/shell/settings.h"
#include "app/ui/color_button.h"
#include "app/ui/confirm_save.h"
#include "app/ui/program_window.h"
#include "app/ui/text_box.h"

namespace korvin::ui {

// Left edge of the list area; the panel lies left of it.
inline constexpr int kMemPanelRight = 336;

// The memory a window is for, and its window's ids, texts and colours.
struct MemoryWindowTraits {
    int slot;
    TextId title;
    ColourId face;
    ColourId bg;
    int idFileSave;
    int idFileRestore;
    int idDownload;
    int idPrint;
    int idClear;
    TextId countCaption;
    int kind;  // CSV kind
    int msgClear;
    int msgNotDownloaded;
    int msgNotSaved;
    std::atomic<MemState>& shownState;
    RequestFlag& downloadRequest;
    RequestFlag& abortRequest;
    RequestFlag& clearRequest;
    std::atomic<int>& saved;
    std::atomic<std::uint64_t>& imageSerial;
    std::atomic<int>& deviceCount;
    std::atomic<int>& deviceHasData;
    // The image's count that the instrument's count is compared with
    // (blocks, or Average records).
    int (*imageCount)();
    // Whether the image holds any record (the unsaved-data question).
    bool (*holdsRecords)();
};

// Reads a data set of the kind from a file the operator picks; 1 when the
// image was replaced.
using DataSetRestorer = std::function<int(QWidget* owner, int kind)>;

class MemoryWindow : public ProgramWindow {
    Q_OBJECT
public:
    MemoryWindow(const MemoryWindowTraits& traits, QWidget* parent);
    ~MemoryWindow() override;

    // The save command (nullptr: the program's CSV save) and the restore
    // command (empty: the program's CSV restore).
    void SetSaver(DataSetSaver* saver) { saver_ = saver; }
    void SetRestorer(DataSetRestorer restorer) { restorer_ = std::move(restorer); }

    CColorButton& MainButton() { return mainButton_; }
    CColorButton& FileSaveButton() { return fileSaveButton_; }
    CColorButton& FileRestoreButton() { return fileRestoreButton_; }
    CColorButton& DownloadButton() { return downloadButton_; }
    CColorButton& PrintButton() { return printButton_; }
    CColorButton& ClearButton() { return clearButton_; }
    CTextBox& ClockBox() { return clockBox_; }
    CTextBox& MaxBox() { return maxBox_; }
    CTextBox& MinBox() { return minBox_; }
    CTextBox& AveBox() { return aveBox_; }
    CTextBox& CountBox() { return countBox_; }
    CTextBox& StartBox() { return startBox_; }
    CTextBox& EndBox() { return endBox_; }
    // Below CLR_DEV: "waiting for the instrument" while a download asked for
    // waits for one, the stopping text while a stopped download has not
    // ended yet, else empty.
    CTextBox& StatusBox() { return statusBox_; }
    QString StatusText() const;
    // DOWNLOAD latched as Stop while the request waits for the instrument.
    bool WaitingForInstrument() const;

    // The commands, as their buttons give them.
    void OnDownload();
    void OnFileSave();
    void OnFileRestore();
    void OnClearDevice();

    // Recomputes the controls from the shown states and the stores and
    // invalidates what they show.
    virtual void Refresh() = 0;

protected:
    // Creates the panel's controls in the keyboard order DOWNLOAD, PRINT,
    // CLR_DEV, MAIN, FILE_SAVE, FILE_RSTR; the last one is returned for the
    // list's control to follow.
    QWidget* CreatePanel();
    // The common part of a refresh: DOWNLOAD latched while Reading and
    // always enabled, FILE_SAVE enabled when not Reading and the image is
    // not empty, CLR_DEV enabled while the instrument reports data; the
    // panel's boxes, buttons and the face invalidated.
    void RefreshPanel(bool imageEmpty);
    // After a restore was accepted (serialBefore: the image's serial before
    // it): the instrument-side flags and the saved flag as the restore
    // leaves them.
    void MarkRestored(std::uint64_t serialBefore);

    // The window's reaction once its image was restored.
    virtual void OnRestored() = 0;

    Colour Bg() const;
    // The panel left of the list filled with the background.
    void FillPanel(QPainter& p) const;
    // The text boxes of the panel, with the values set by the list paint.
    void DrawPanelBoxes(QPainter& p) const;
    // Empties the six value boxes.
    void ClearValueBoxes();

    NoticeRedraw RedrawOnNotice() override;

    const MemoryWindowTraits& traits_;

    CTextBox clockBox_;
    CColorButton mainButton_;
    CColorButton fileSaveButton_;
    CColorButton fileRestoreButton_;
    CColorButton downloadButton_;
    CColorButton printButton_;
    CColorButton clearButton_;
    CTextBox maxCaption_;
    CTextBox maxBox_;
    CTextBox minCaption_;
    CTextBox minBox_;
    CTextBox aveCaption_;
    CTextBox aveBox_;
    CTextBox countBox_;
    CTextBox countCaption_;
    CTextBox startCaption_;
    CTextBox startBox_;
    CTextBox endCaption_;
    CTextBox endBox_;
    CTextBox statusBox_;

private:
    // A download asked for while the link shows Offline: it waits for the
    // instrument until the link shows another state or Stop withdraws it.
    // Kept by the window, from the states it was shown, so that the latch
    // and the text follow the notices alone.
    bool waiting_ = false;

    // The unsaved-data question before the image goes or the instrument is
    // cleared.  True when the flow may go on.  stopUnlessSaved: only a
    // completed save lets the flow go on after Yes.
    bool OfferToSave(bool stopUnlessSaved);
    SaveOutcome Save();

    DataSetSaver* saver_ = nullptr;
    DataSetRestorer restorer_;
    CsvDataSetSaver csvSaver_;
};

}  // namespace korvin::ui
