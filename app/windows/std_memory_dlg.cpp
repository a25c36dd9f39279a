/*
 * Drives a window that lists one block of the standard memory image. The index currentStdBlock is
 * the shared state: tab clicks, arrow keys and a restore set it and then call Refresh, which
 * matches the tab strip to StdBlockCount and asks for a repaint. The figures are read when that
 * repaint runs: Paint takes the store lock, and PaintStdList fills both the list and the value
 * boxes from stdImage. Selection changes made by the code itself are masked with settingTabs_, so
 * they do not come back as clicks.
 */
#include "app/windows/std_memory_dlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "app/data/acq_settings.h"
#include "app/data/mem_images.h"
#include "app/data/store_lock.h"
#include "app/link/messages.h"
#include "app/shell/app_style.h"
#include "app/ui/clock_text.h"
#include "app/ui/instrument.h"
#include "app/ui/list_area.h"
#include "app/ui/notice.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/profile_lookup.h"
#include "app/windows/mem_texts.h"

namespace korvin::ui {
namespace {

const MemoryWindowTraits& StdTraits() {
    // Built once, on the first call; the reference stays valid for as long as a window may use it.
    static const MemoryWindowTraits traits{
        .slot = kSlotStdMemory,
        .title = TextId::W_SINGLE_TITLE,
        .face = ColourId::W_SINGLE_COLOR_FACE,
        .bg = ColourId::W_SINGLE_COLOR_BG,
        .idFileSave = kIdStdFileSave,
        .idFileRestore = kIdStdFileRestore,
        .idDownload = kIdStdDownload,
        .idPrint = kIdStdPrint,
        .idClear = kIdStdClear,
        .countCaption = TextId::CAPTION_REC,
        .kind = kKindStdMemory,
        .msgClear = kMsgClearStdMem,
        .msgNotDownloaded = kMsgNotDownloadedStd,
        .msgNotSaved = kMsgNotSavedStd,
        .shownState = ShownStates.stdState,
        .downloadRequest = LinkRequests.stdDownload,
        .abortRequest = LinkRequests.stdAbort,
        .clearRequest = LinkRequests.stdClear,
        .saved = stdSaved,
        .imageSerial = stdImageSerial,
        .deviceCount = LinkStatus.stdCount,
        .deviceHasData = LinkStatus.stdHasData,
        .imageCount = [] { return StdBlockCount(); },
        .holdsRecords = [] { return StdRecordCount(kAllStdRecords) > 0; },
    };
    return traits;
}

// Column edges of the list, from its left edge.
constexpr int kNoRight = 40;
constexpr int kTimeRight = 124;
// Figures are right-aligned to this edge, two pixels short of the grid line at kUnitRight, so the
// digits do not touch it.
constexpr int kFigureRight = 178;
constexpr int kUnitRight = 180;

}  // namespace

CSingleModeDlg::CSingleModeDlg(QWidget* parent) : MemoryWindow(StdTraits(), parent) {
    OpenWindow(Text(TextId::W_SINGLE_TITLE));
    QWidget* last = CreatePanel();

    std::vector<Colour> colours;
    const int count = TabColourCount();
    for (int i = 0; i < count; ++i) colours.push_back(BlockColour(i));
    tabs_.Create(&NumericFont(), HeaderRectFor(ListRect()), this, kIdStdTabs, 36, colours.data(),
                 count);
    tabs_.installEventFilter(this);
    PlaceListFrame(ListRect(), last, &tabs_, nullptr, nullptr);
    // Connected before the first Refresh fills the strip; the signals from that filling are
    // dropped by settingTabs_.
    connect(&tabs_, &QTabBar::currentChanged, this, [this](int index) { OnTabSelected(index); });

    Refresh();
    tabs_.setFocus();
}

CSingleModeDlg::~CSingleModeDlg() = default;

Rect CSingleModeDlg::ListRect() const {
    Rect r;
    ListAreaRect(this, r, false, true, true);
    return r;
}

// setCurrentIndex emits currentChanged before it returns, and the flag makes OnTabSelected ignore
// it; otherwise Refresh would be entered again from within itself. The flag ends up false whatever
// it was before, so a caller with its own masked section must close that first, as Refresh does.
void CSingleModeDlg::SelectTab(int index) {
    settingTabs_ = true;
    tabs_.setCurrentIndex(index);
    settingTabs_ = false;
}

void CSingleModeDlg::Refresh() {
    const int n = StdBlockCount();
    if (tabs_.GetItemCount() != n) {
        settingTabs_ = true;
        tabs_.SetBlockCount(0);
        tabs_.SetBlockCount(n);
        settingTabs_ = false;
        SelectTab(currentStdBlock);
        // New blocks to look at: the arrow keys go to the strip.
        tabs_.setFocus();
    }
    if (n == 0) {
        // A download of an emptied memory leaves no block to show: the
        // boxes are emptied, not filled from a block that is not there
        // (dates of 1970, a face of 0.0).
        currentStdBlock = -1;
    } else {
        // Only the no-block value is replaced, so a block already picked stays current across a
        // refresh.
        if (currentStdBlock < 0) currentStdBlock = 0;
        SelectTab(currentStdBlock);
    }
    RefreshPanel(n == 0);
    // This only queues the repaint; the list and the value boxes change when Paint runs.
    update(ListRect().ToQRect());
}

void CSingleModeDlg::OnTabSelected(int index) {
    // QTabBar reports -1 when its last tab goes, which is no block to show.
    if (settingTabs_ || index < 0) return;
    currentStdBlock = index;
    Refresh();
}

void CSingleModeDlg::OnRestored() {
    // Set before Refresh, which turns it into -1 if the restored image has no blocks.
    currentStdBlock = 0;
    Refresh();
    tabs_.setFocus();
}

void CSingleModeDlg::OnWorkerNotice(std::uint32_t msg, std::uint32_t, std::int32_t) {
    if (msg == UWM_CONNECTION || msg == UWM_STD_STATE || msg == UWM_MEM_CLEARED) Refresh();
}

// Moves one block per key and stops at both ends without wrapping. With 3 blocks, Right on index 2
// stays there, and Left from a left-over index 7 gives min(6, 2) = 2. An arrow key counts as taken
// even when nothing moves, so the strip does not handle it as well.
bool CSingleModeDlg::HandleTabKey(int key) {
    const int count = tabs_.GetItemCount();
    const int b = currentStdBlock;
    int next = b;
    switch (key) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (b < count - 1) next = b + 1;
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            // A block beyond those in use (a later download brought fewer)
            // steps back onto the last one.
            if (b > 0) next = std::min(b - 1, count - 1);
            break;
        default:
            return false;
    }
    if (next != b) {
        SelectTab(next);
        // SelectTab masks the change signal, so the index is stored here, read back from the strip
        // to match what it really selected.
        if (tabs_.GetCurSel() >= 0) currentStdBlock = tabs_.GetCurSel();
        Refresh();
    }
    return true;
}

bool CSingleModeDlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched == &tabs_ && e->type() == QEvent::KeyPress && tabs_.HasFocus()) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (HandleTabKey(key->key())) return true;
    }
    return MemoryWindow::eventFilter(watched, e);
}

void CSingleModeDlg::resizeEvent(QResizeEvent* e) {
    MemoryWindow::resizeEvent(e);
    MoveListFrame(ListRect(), &tabs_, nullptr, nullptr);
}

void CSingleModeDlg::PaintStdList(QPainter& p, const Rect& list) {
    const int b = currentStdBlock;
    // Checked against the size of the image, not the number of blocks in use, since it guards the
    // array access below.
    if (b < 0 || b >= kStdBlocks) {
        ClearValueBoxes();
        return;
    }
    const StdMemBlock& block = stdImage[static_cast<std::size_t>(b)];
    const int n = StdRecordCount(b);
    // Whole rows that fit below the header: a list 264 high gives 264 / 24 - 1 = 10. The grid loop
    // runs to v inclusive because its first line, k = 0, is the header's lower edge.
    const int v = list.Height() / kStdRowHeight - 1;

    PainterState keep(p);
    QFont font;
    CreateAppFont(font, NumFontName(), AppNumber(NumberId::APP_NUM_FONT_SIZE), 0, false);
    p.setFont(font);
    const int left = list.left;
    const int top = list.top;

    // Header row.
    const Rect header{left, top, left + kUnitRight, top + kStdRowHeight};
    DrawTextLine(p, Rect{left, header.top, left + kNoRight, header.bottom},
                 Text(TextId::CAPTION_NO), Qt::AlignHCenter, kBlack, kWhite);
    DrawTextLine(p, Rect{left + kNoRight, header.top, left + kTimeRight, header.bottom},
                 Text(TextId::CAPTION_TIME), Qt::AlignHCenter, kBlack, kWhite);
    DrawTextLine(p, Rect{left + kTimeRight, header.top, left + kUnitRight, header.bottom},
                 UnitCodeText(block.summary.setting), Qt::AlignHCenter, kBlack, kWhite);

    // Grid in the block's colour.
    p.setPen(SolidPen(BlockColour(b)));
    // Two pixels above the header's lower line at top + 24, which makes a double rule; the columns
    // at kUnitRight and kUnitRight + 2 do the same on the right.
    p.drawLine(left, top + 22, list.right - 1, top + 22);
    for (int k = 0; k <= v; ++k) {
        const int y = top + kStdRowHeight * (k + 1);
        p.drawLine(left, y, list.right - 1, y);
    }
    for (int x : {kNoRight, kTimeRight, kUnitRight, kUnitRight + 2}) {
        p.drawLine(left + x, top, left + x, list.bottom - 1);
    }

    // The block's records, all of them: a block has at most ten, and the
    // window's edge cuts off those below a low list.
    StdRowFigures figures;
    StdBlockFigures(block, n, figures);
    for (int r = 0; r < n; ++r) {
        const int y = top + kStdRowHeight * (r + 1);
        const int yb = y + kStdRowHeight;
        DrawTextLine(p, Rect{left, y, left + kNoRight, yb}, QString::number(r + 1),
                     Qt::AlignHCenter, kBlack, kWhite);
        DrawTextLine(p, Rect{left + kNoRight, y, left + kTimeRight, yb},
                     LocalTimeOfDayText(block.records[r].time), Qt::AlignHCenter, kBlack, kWhite);
        DrawTextLine(p, Rect{left + kTimeRight, y, left + kFigureRight, yb},
                     FigureText(figures[static_cast<std::size_t>(r)]), Qt::AlignRight, kBlack,
                     kWhite);
    }

    // The block's summary.
    const MemSummary& sum = block.summary;
    // Each figure is paired with the setting stored in the block, not the current one, so a block
    // taken under another setting keeps its own unit.
    maxBox_.SetText(FigureText(CMeasValue(sum.max, sum.setting)));
    minBox_.SetText(FigureText(CMeasValue(sum.min, sum.setting)));
    aveBox_.SetText(FigureText(CMeasValue(sum.ave, sum.setting)));
    startBox_.SetText(LocalDateTimeText(sum.startTime));
    endBox_.SetText(LocalDateTimeText(sum.stopTime));
    countBox_.SetText(QString::number(n));
}

void CSingleModeDlg::Paint(QPainter& p, QPaintEvent*) {
    // Held until the end of the paint, because both PaintStdList and the summary lookup below read
    // stdImage.
    StoreLock lock;
    FillPanel(p);
    const Rect list = ListRect();
    DrawListEdge(p, list, Rect::FromQRect(rect()));
    PaintStdList(p, list);

    const int b = currentStdBlock;
    const CMeasValue shown = b >= 0 && b < kStdBlocks
                                 ? CMeasValue(stdImage[static_cast<std::size_t>(b)].summary.last,
                                              stdImage[static_cast<std::size_t>(b)].summary.setting)
                                 : CMeasValue(-1.0f, currentSetting.load());
    DrawInstrument(p, shown, Bg());
    UpdateClockText(clockBox_);
    DrawPanelBoxes(p);
}

}  // namespace korvin::ui
