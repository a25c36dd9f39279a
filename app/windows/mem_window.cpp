#include "app/windows/mem_window.h"

#include <QPainter>

#include "app/data/mem_images.h"
#include "app/data/store_lock.h"
#include "app/files/qt/data_set_files.h"
#include "app/shell/app_style.h"
#include "app/ui/dial_geometry.h"
#include "app/ui/instrument.h"
#include "app/ui/notice.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/profile_lookup.h"
#include "app/windows/print_window.h"

namespace korvin::ui {
namespace {

// Below CLR_DEV: what a download that the operator waits for is doing.
constexpr Rect kStatusRect{12, 326, 312, 352};

}  // namespace

// The traits are kept by reference, so the object passed in has to outlive the window.
MemoryWindow::MemoryWindow(const MemoryWindowTraits& traits, QWidget* parent)
    : ProgramWindow(traits.slot, parent), traits_(traits) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFocusPolicy(Qt::NoFocus);
}

MemoryWindow::~MemoryWindow() = default;

Colour MemoryWindow::Bg() const {
    return ColourOf(traits_.bg);
}

QWidget* MemoryWindow::CreatePanel() {
    const QFont& cap = CaptionFont();
    const QFont& num = NumericFont();
    const Colour face = ColourOf(traits_.face);
    const Colour bg = Bg();

    clockBox_.Create(&num, Rect{12, 6, 222, 32}, QString(), true, kAlignCenter, bg);
    mainButton_.Create(&cap, Text(TextId::BUTTON_MAIN), Rect{234, 6, 312, 32}, this, 2,
                       ColourOf(ColourId::W_MAIN_COLOR_FACE), ColourOf(ColourId::W_MAIN_COLOR_BG));
    fileSaveButton_.Create(&cap, Text(TextId::BUTTON_FILE_SAVE), Rect{234, 38, 312, 64}, this,
                           traits_.idFileSave, face, bg);
    fileRestoreButton_.Create(&cap, Text(TextId::BUTTON_FILE_RSTR), Rect{234, 70, 312, 96}, this,
                              traits_.idFileRestore, face, bg);
    downloadButton_.Create(&cap, Text(TextId::BUTTON_DOWNLOAD), Rect{234, 102, 312, 160}, this,
                           traits_.idDownload, face, bg);
    downloadButton_.MakeToggle(Text(TextId::BUTTON_STOP), kSysColour);
    printButton_.Create(&cap, QStringLiteral("&Print"), Rect{234, 164, 312, 190}, this,
                        traits_.idPrint, face, bg);

    maxCaption_.Create(&cap, Rect{12, 198, 48, 224}, Text(TextId::CAPTION_MAX), false, kAlignLeft,
                       bg);
    maxBox_.Create(&num, Rect{54, 198, 102, 224}, QString(), true, kAlignRight, bg);
    minCaption_.Create(&cap, Rect{12, 230, 48, 256}, Text(TextId::CAPTION_MIN), false, kAlignLeft,
                       bg);
    minBox_.Create(&num, Rect{54, 230, 102, 256}, QString(), true, kAlignRight, bg);
    aveCaption_.Create(&cap, Rect{12, 262, 48, 288}, Text(TextId::CAPTION_AVE), false, kAlignLeft,
                       bg);
    aveBox_.Create(&num, Rect{54, 262, 102, 288}, QString(), true, kAlignRight, bg);
    countBox_.Create(&num, Rect{120, 198, 168, 224}, QString(), true, kAlignRight, bg);
    countCaption_.Create(&cap, Rect{172, 198, 250, 224}, Text(traits_.countCaption), false,
                         kAlignLeft, bg);
    startCaption_.Create(&cap, Rect{120, 230, 162, 256}, Text(TextId::CAPTION_BEGIN), false,
                         kAlignLeft, bg);
    startBox_.Create(&num, Rect{162, 230, 312, 256}, QString(), true, kAlignCenter, bg);
    endCaption_.Create(&cap, Rect{120, 262, 162, 288}, Text(TextId::CAPTION_END), false, kAlignLeft,
                       bg);
    endBox_.Create(&num, Rect{162, 262, 312, 288}, QString(), true, kAlignCenter, bg);
    clearButton_.Create(&cap, Text(TextId::BUTTON_CLR_DEV), Rect{12, 294, 222, 320}, this,
                        traits_.idClear, face, bg);
    statusBox_.Create(&cap, kStatusRect, QString(), false, kAlignLeft, bg);
    // A download asked for in an earlier opening may still wait.
    waiting_ =
        traits_.shownState.load() == MemState::Offline && traits_.downloadRequest.load() != 0;
    KeepControlsReachable(QSize(kMemPanelRight, kStatusRect.bottom + 6));

    downloadButton_.Show(nullptr);
    printButton_.Show(&downloadButton_);
    clearButton_.Show(&printButton_);
    mainButton_.Show(&clearButton_);
    fileSaveButton_.Show(&mainButton_);
    fileRestoreButton_.Show(&fileSaveButton_);

    connect(&mainButton_, &QPushButton::clicked, this, [this] { reject(); });
    connect(&fileSaveButton_, &QPushButton::clicked, this, [this] { OnFileSave(); });
    connect(&fileRestoreButton_, &QPushButton::clicked, this, [this] { OnFileRestore(); });
    connect(&downloadButton_, &QPushButton::clicked, this, [this] { OnDownload(); });
    connect(&printButton_, &QPushButton::clicked, this, [this] { PrintWindowImage(this); });
    connect(&clearButton_, &QPushButton::clicked, this, [this] { OnClearDevice(); });
    return &fileRestoreButton_;
}

QString MemoryWindow::StatusText() const {
    const MemState shown = traits_.shownState.load();
    if ((shown == MemState::Starting || shown == MemState::Reading) &&
        traits_.abortRequest.load() != 0) {
        return Text(TextId::CAPTION_STOPPING);
    }
    if (WaitingForInstrument()) return Text(TextId::CAPTION_WAIT_DEVICE);
    return QString();
}

bool MemoryWindow::WaitingForInstrument() const {
    return waiting_;
}

void MemoryWindow::RefreshPanel(bool imageEmpty) {
    const MemState shown = traits_.shownState.load();
    // A download asked for without an instrument waits for the next one: it
    // can be stopped like one that runs.  The wait ends with the first state
    // the link shows after Offline.
    if (shown != MemState::Offline) waiting_ = false;
    downloadButton_.SetLatched(shown == MemState::Reading || waiting_);
    const QString status = StatusText();
    if (status != statusBox_.Text()) {
        statusBox_.SetText(status);
        update(statusBox_.GetRect().ToQRect());
    }
    if (!downloadButton_.isEnabled()) {
        downloadButton_.setEnabled(true);
        downloadButton_.setFocus();
    }
    fileSaveButton_.setEnabled(shown != MemState::Reading && !imageEmpty);
    clearButton_.setEnabled(traits_.deviceCount.load() > 0);

    downloadButton_.update();
    clearButton_.update();
    for (const CTextBox* box : {&maxBox_, &minBox_, &aveBox_, &startBox_, &endBox_, &countBox_}) {
        update(box->GetRect().ToQRect());
    }
    InvalidateDigits(this);
    InvalidateUnitCode(this);
    update(kLinkIconRect.ToQRect());
}

void MemoryWindow::OnDownload() {
    switch (traits_.shownState.load()) {
        case MemState::Offline:
            // Stop on a download still waiting for the instrument withdraws it.
            waiting_ = !waiting_;
            traits_.downloadRequest.store(waiting_ ? 1 : 0);
            break;
        case MemState::Ready:
            traits_.downloadRequest.store(1);
            break;
        case MemState::Starting:
        case MemState::Reading:
            traits_.abortRequest.store(1);
            break;
        case MemState::Ended:
            return;
    }
    // The waiting or the stopping is shown at once: the link may take
    // seconds to answer (no instrument, a stalled read).
    Refresh();
}

SaveOutcome MemoryWindow::Save() {
    DataSetSaver& saver = saver_ ? *saver_ : csvSaver_;
    const std::uint64_t serial = traits_.imageSerial.load();
    const SaveOutcome outcome = saver.Save(this, traits_.kind, -1);
    // A download that replaced the image while the file was written left
    // one the file does not hold: it stays unsaved.
    if (outcome == SaveOutcome::Saved) MarkImageSaved(traits_.saved, traits_.imageSerial, serial);
    return outcome;
}

void MemoryWindow::OnFileSave() {
    Save();
    Refresh();
}

bool MemoryWindow::OfferToSave(bool stopUnlessSaved) {
    // Asked again after a save that a download overtook: the image it left
    // is in no file either.
    while (traits_.holdsRecords() && traits_.saved.load() == 0) {
        const int answer = ShowAppMessage(this, traits_.msgNotSaved);
        if (answer == kIdCancel) return false;
        if (answer != kIdYes) return true;
        const SaveOutcome outcome = Save();
        // A save that failed stops the flow whatever it was for: the data
        // would be gone with the next step.
        if (outcome == SaveOutcome::Failed) return false;
        if (outcome != SaveOutcome::Saved) return !stopUnlessSaved;
    }
    return true;
}

void MemoryWindow::OnFileRestore() {
    if (!OfferToSave(false)) return;
    const std::uint64_t serial = traits_.imageSerial.load();
    const int restored =
        restorer_ ? restorer_(this, traits_.kind) : RestoreDataSet(this, traits_.kind);
    if (!restored) return;
    MarkRestored(serial);
    OnRestored();
}

void MemoryWindow::MarkRestored(std::uint64_t serialBefore) {
    // The restore replaces the image once. A download that also replaced it
    // meanwhile may have left one no file holds (the worker clears the flag
    // in the hold of its replacement), so the flag is set only under the lock, and
    // only if nothing but the restore replaced the image.
    StoreLock lock;
    if (traits_.imageSerial.load() - serialBefore > 1) return;
    if (traits_.saved.load() == 0) {
        if (traits_.deviceCount.load() > 0) traits_.deviceHasData.store(1);
        traits_.saved.store(1);
    }
}

// Up to three questions come before the clear request. If the image holds 3 blocks and the
// instrument reports 5, the first one appears: Yes hands over to OnDownload and ends this flow,
// Cancel stops it, and any other answer goes on to the unsaved-data question.
void MemoryWindow::OnClearDevice() {
    if (traits_.imageCount() != traits_.deviceCount.load()) {
        const int answer = ShowAppMessage(this, traits_.msgNotDownloaded);
        if (answer == kIdYes) {
            OnDownload();
            return;
        }
        if (answer == kIdCancel) return;
    }
    const bool goOn = OfferToSave(true);
    // Refreshed before the answer is acted on, since a save may have changed the flags whichever
    // way the flow continues.
    Refresh();
    if (!goOn) return;
    if (ShowAppMessage(this, traits_.msgClear) == kIdOk) traits_.clearRequest.store(1);
}

void MemoryWindow::FillPanel(QPainter& p) const {
    FillSolid(p, Rect{0, 0, kMemPanelRight, height()}, Bg());
}

void MemoryWindow::DrawPanelBoxes(QPainter& p) const {
    for (const CTextBox* box : {&clockBox_, &maxCaption_, &maxBox_, &minCaption_, &minBox_,
                                &aveCaption_, &aveBox_, &countBox_, &countCaption_, &startCaption_,
                                &startBox_, &endCaption_, &endBox_, &statusBox_}) {
        box->Draw(p);
    }
}

void MemoryWindow::ClearValueBoxes() {
    for (CTextBox* box : {&maxBox_, &minBox_, &aveBox_, &startBox_, &endBox_, &countBox_}) {
        box->SetText(QString());
    }
}

NoticeRedraw MemoryWindow::RedrawOnNotice() {
    return {.clockBox = &clockBox_, .linkIcon = true};
}

}  // namespace korvin::ui
