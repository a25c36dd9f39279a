/*
 * Shows the average memory's records as a scrolling list, with the selected record repeated in the
 * value boxes and the instrument. All input (keys, wheel, mouse, scroll bars, worker notices) ends
 * in a change to view_, which holds the scroll offsets and the selection. Refresh then fits view_
 * to the window and the record count, sets the bars from it and asks for a repaint. Paint only
 * reads view_, so a change to it that is not followed by Refresh leaves the bars and the picture
 * behind.
 */
#include "app/windows/ave_memory_dlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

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

// A function-local static, because the constructor hands it to the base class before any member of
// the window exists.
const MemoryWindowTraits& AveTraits() {
    static const MemoryWindowTraits traits{
        .slot = kSlotAveMemory,
        .title = TextId::W_MULTIPLE_TITLE,
        .face = ColourId::W_MULTIPLE_COLOR_FACE,
        .bg = ColourId::W_MULTIPLE_COLOR_BG,
        .idFileSave = kIdAveFileSave,
        .idFileRestore = kIdAveFileRestore,
        .idDownload = kIdAveDownload,
        .idPrint = kIdAvePrint,
        .idClear = kIdAveClear,
        .countCaption = TextId::CAPTION_BLK,
        .kind = kKindAveMemory,
        .msgClear = kMsgClearAveMem,
        .msgNotDownloaded = kMsgNotDownloadedAve,
        .msgNotSaved = kMsgNotSavedAve,
        .shownState = ShownStates.aveState,
        .downloadRequest = LinkRequests.aveDownload,
        .abortRequest = LinkRequests.aveAbort,
        .clearRequest = LinkRequests.aveClear,
        .saved = aveSaved,
        .imageSerial = aveImageSerial,
        .deviceCount = LinkStatus.aveCount,
        .deviceHasData = LinkStatus.aveHasData,
        .imageCount = [] { return AveRecordCount(); },
        .holdsRecords = [] { return AveRecordCount() > 0; },
    };
    return traits;
}

// Headers, alignments, kAveColumnWidths and the cases of CellText share one column order; a column
// moved in one must move in all four.
constexpr TextId kHeaders[kAveColumns] = {
    TextId::CAPTION_NO,  TextId::CAPTION_BEGIN, TextId::CAPTION_END, TextId::CAPTION_LAST,
    TextId::CAPTION_MAX, TextId::CAPTION_MIN,   TextId::CAPTION_AVE, TextId::CAPTION_UNIT,
};
constexpr Qt::Alignment kAlign[kAveColumns] = {
    Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight,
    Qt::AlignRight,   Qt::AlignRight,   Qt::AlignRight,   Qt::AlignHCenter,
};

int ColumnWidth(int c) {
    return kAveColumnWidths[static_cast<std::size_t>(c)];
}

// row counts from 0 and is shown from 1: row 0 reads "1". Each figure is formatted with the
// record's own setting, not the current one.
QString CellText(const MemSummary& rec, int row, int column) {
    switch (column) {
        case 0:
            return QString::number(row + 1);
        case 1:
            return LocalTimeOfDayText(rec.startTime);
        case 2:
            return LocalTimeOfDayText(rec.stopTime);
        case 3:
            return FigureText(CMeasValue(rec.last, rec.setting));
        case 4:
            return FigureText(CMeasValue(rec.max, rec.setting));
        case 5:
            return FigureText(CMeasValue(rec.min, rec.setting));
        case 6:
            return FigureText(CMeasValue(rec.ave, rec.setting));
        default:
            return UnitCodeText(rec.setting);
    }
}

}  // namespace

CMultiModeDlg::CMultiModeDlg(QWidget* parent) : MemoryWindow(AveTraits(), parent) {
    OpenWindow(Text(TextId::W_MULTIPLE_TITLE));
    // The panel and the bars must exist before the filter loop below: findChildren returns only
    // the children present at that moment, and one added later would keep the arrow keys to
    // itself.
    CreatePanel();

    // The bars are members as well as children. They are destroyed before the QWidget base and
    // leave its child list then, so Qt does not delete them a second time.
    hBar_.setParent(this);
    vBar_.setParent(this);
    hBar_.setFocusPolicy(Qt::NoFocus);
    vBar_.setFocusPolicy(Qt::NoFocus);
    PlaceListFrame(ListRect(), nullptr, nullptr, &vBar_, &hBar_);
    connect(&hBar_, &QScrollBar::valueChanged, this, [this](int v) { OnBarMoved(true, v); });
    connect(&vBar_, &QScrollBar::valueChanged, this, [this](int v) { OnBarMoved(false, v); });

    // The arrow keys are the window's whatever has the focus.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

    Refresh();
}

CMultiModeDlg::~CMultiModeDlg() = default;

Rect CMultiModeDlg::ListRect() const {
    Rect r;
    ListAreaRect(this, r, true, true, false);
    return r;
}

// setRange and setValue emit valueChanged at once; settingBars_ makes OnBarMoved ignore that, or
// it would call Refresh and come back here. The range goes first because setValue clamps to it.
// Example: min 0, max 99, page 10 gives a last position of 99 - 10 + 1 = 90.
void CMultiModeDlg::ApplyBar(QScrollBar& bar, const ScrollBarState& state) {
    settingBars_ = true;
    bar.setRange(state.min, state.LastPos());
    bar.setPageStep(state.page > 0 ? state.page : 1);
    bar.setValue(state.pos);
    bar.setEnabled(state.enabled);
    settingBars_ = false;
}

// Fit must run before the bars are computed, as it may change v and pull t back onto the data.
void CMultiModeDlg::FitList() {
    const Rect list = ListRect();
    view_.Fit(list.Height(), AveRecordCount());
    ApplyBar(hBar_, view_.HorizontalBar(list.Width()));
    ApplyBar(vBar_, view_.VerticalBar(AveRecordCount()));
}

void CMultiModeDlg::Refresh() {
    FitList();
    RefreshPanel(AveRecordCount() == 0);
    update(ListRect().ToQRect());
}

// Reached by the operator's own bar movements. A vertical move changes only t; the Fit inside
// Refresh then carries the selection into the rows now in view.
void CMultiModeDlg::OnBarMoved(bool horizontal, int value) {
    if (settingBars_) return;
    int& field = horizontal ? view_.h : view_.t;
    if (field == value) return;
    field = value;
    Refresh();
}

void CMultiModeDlg::OnRestored() {
    view_.h = 0;
    view_.s = 0;
    Refresh();
    // Asked after Refresh, and only of an enabled button, since Qt gives a disabled widget no
    // focus.
    if (fileSaveButton_.isEnabled()) fileSaveButton_.setFocus();
}

void CMultiModeDlg::OnWorkerNotice(std::uint32_t msg, std::uint32_t, std::int32_t) {
    if (msg == UWM_AVE_STATE) {
        if (ShownStates.aveState.load() == MemState::Offline) {
            view_.h = 0;
            view_.t = 0;
            // marker lets only the first Offline notice with records select record 0. Later ones
            // find marker at 0 and leave s to Fit. An empty image sets marker back to -1, so the
            // next records start at record 0 again.
            if (AveRecordCount() == 0) {
                view_.marker = -1;
                view_.s = -1;
            } else if (view_.marker == -1) {
                view_.marker = 0;
                view_.s = 0;
            }
        }
        Refresh();
        // A new image: FILE_SAVE is the next thing to do with it.
        if (ShownStates.aveState.load() == MemState::Offline && fileSaveButton_.isEnabled()) {
            fileSaveButton_.setFocus();
        }
    } else if (msg == UWM_MEM_CLEARED || msg == UWM_CONNECTION) {
        // The connection notice also brings the instrument's count (zero
        // once it is gone), which CLEAR follows.
        Refresh();
    }
}

// True means the key was an arrow, not that something moved: at the end of the list the press is
// still consumed, so Qt does not use it to move the focus between buttons.
bool CMultiModeDlg::HandleArrowKey(int key) {
    const int records = AveRecordCount();
    bool changed = false;
    switch (key) {
        case Qt::Key_Up:
            changed = view_.MoveSelection(1, records);
            break;
        case Qt::Key_Down:
            changed = view_.MoveSelection(-1, records);
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            changed = view_.StepColumns(key == Qt::Key_Left ? -1 : 1,
                                        view_.HorizontalBar(ListRect().Width()));
            break;
        default:
            return false;
    }
    if (changed) Refresh();
    return true;
}

bool CMultiModeDlg::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress && HandleArrowKey(static_cast<QKeyEvent*>(e)->key())) {
        return true;
    }
    return MemoryWindow::event(e);
}

// Takes the arrows before the focused child sees them. Presses sent to the window itself are left
// to event().
bool CMultiModeDlg::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && watched != this &&
        HandleArrowKey(static_cast<QKeyEvent*>(e)->key())) {
        return true;
    }
    return MemoryWindow::eventFilter(watched, e);
}

void CMultiModeDlg::wheelEvent(QWheelEvent* e) {
    // A notch is 120; finer wheels add up to notches.
    wheelRest_ += e->angleDelta().y();
    // Division truncates toward zero, so the rest keeps its sign. Three steps of 50 add up to 150:
    // n = 1 and 30 stays for the next event; -150 gives -1 and -30. A positive n moves up, as the
    // up arrow does.
    const int n = wheelRest_ / 120;
    wheelRest_ -= n * 120;
    if (n != 0 && view_.MoveSelection(n, AveRecordCount())) Refresh();
    MemoryWindow::wheelEvent(e);
}

void CMultiModeDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        const Rect list = ListRect();
        const QPoint pt = e->position().toPoint();
        // Click is given only y, so the horizontal bounds have to be checked here.
        if (pt.x() >= list.left && pt.x() <= list.right && pt.y() >= list.top &&
            pt.y() <= list.bottom && view_.Click(pt.y(), list.top, AveRecordCount())) {
            Refresh();
        }
    }
    MemoryWindow::mousePressEvent(e);
}

void CMultiModeDlg::resizeEvent(QResizeEvent* e) {
    // The frame moves before FitList sizes the bars' ranges. No update is needed, as Qt repaints a
    // resized window.
    MemoryWindow::resizeEvent(e);
    MoveListFrame(ListRect(), nullptr, &vBar_, &hBar_);
    FitList();
}

void CMultiModeDlg::PaintAveList(QPainter& p, const Rect& list) {
    const int records = AveRecordCount();
    const int v = view_.v;
    const int h = view_.h;

    {
        PainterState keep(p);
        p.setClipRect(list.ToQRect());
        QFont font;
        CreateAppFont(font, NumFontName(), AppNumber(NumberId::APP_NUM_FONT_SIZE), 0, false);
        p.setFont(font);

        // Header row.
        int x = list.left;
        // Starts at the first column not scrolled away and runs until x passes the right edge, so
        // a column that fits only in part is drawn and clipped.
        for (int c = h; c < kAveColumns && x < list.right; ++c) {
            DrawTextLine(p, Rect{x, list.top, x + ColumnWidth(c), list.top + kAveRowHeight},
                         Text(kHeaders[c]), Qt::AlignHCenter, kBlack, kWhite);
            x += ColumnWidth(c);
        }

        // Rows in view: the first row and v more (the last one cut by the
        // list's edge).
        const Colour selFill = ColourOf(ColourId::APP_COLOR_TAB_C1);
        // For a list 250 high, v = 250 / 24 - 1 = 9: nine whole rows end at 240, and the tenth (r
        // = t + 9) shows its top 10 pixels.
        for (int r = view_.t; r <= view_.t + v && r < records; ++r) {
            const MemSummary& rec = aveImage[static_cast<std::size_t>(r)];
            // The + 1 steps over the header row: r = t lies at list.top + 24.
            const int y = list.top + kAveRowHeight * (r - view_.t + 1);
            const bool selected = r == view_.s;
            x = list.left;
            for (int c = h; c < kAveColumns && x < list.right; ++c) {
                const Rect cell{x, y, x + ColumnWidth(c), y + kAveRowHeight};
                // The whole cell is filled first because the text area is 2 pixels narrower on
                // each side.
                if (selected) FillSolid(p, cell, selFill);
                DrawTextLine(p, cell.Inset(2, 0), CellText(rec, r, c), kAlign[c], kBlack,
                             selected ? selFill : kWhite);
                x += ColumnWidth(c);
            }
        }

        // Grid.
        p.setPen(SolidPen(ColourOf(ColourId::APP_COLOR_TAB_I1)));
        // Together with the k = 0 line at list.top + 24 this makes the double line under the
        // header.
        p.drawLine(list.left, list.top + 22, list.right - 1, list.top + 22);
        for (int k = 0; k <= v; ++k) {
            const int y = list.top + kAveRowHeight * (k + 1);
            p.drawLine(list.left, y, list.right - 1, y);
        }
        // Only whole columns get a line. With h = 0 and a width of 300, four fit (40 + 84 + 84 +
        // 56 = 264), so the last line is at 264 and its closing twin at 266.
        const int fitted = FittedColumns(list.Width(), h);
        x = list.left;
        for (int c = h; c < h + fitted; ++c) {
            x += ColumnWidth(c);
            p.drawLine(x, list.top, x, list.bottom - 1);
        }
        p.drawLine(x + 2, list.top, x + 2, list.bottom - 1);
    }
    FillSolid(
        p, Rect{list.right, list.bottom, list.right + kScrollBarSize, list.bottom + kScrollBarSize},
        Bg());

    // The selected record in the boxes.
    const int s = view_.s;
    // s is -1 without a selection, and the boxes are then emptied. countBox_ shows how many
    // records are held, not which one is selected.
    if (s >= 0 && s < kAveRecords) {
        const MemSummary& rec = aveImage[static_cast<std::size_t>(s)];
        maxBox_.SetText(FigureText(CMeasValue(rec.max, rec.setting)));
        minBox_.SetText(FigureText(CMeasValue(rec.min, rec.setting)));
        aveBox_.SetText(FigureText(CMeasValue(rec.ave, rec.setting)));
        startBox_.SetText(LocalDateTimeText(rec.startTime));
        endBox_.SetText(LocalDateTimeText(rec.stopTime));
        countBox_.SetText(QString::number(records));
    } else {
        ClearValueBoxes();
    }
}

void CMultiModeDlg::Paint(QPainter& p, QPaintEvent*) {
    // Held to the end of the paint, so every read of aveImage below happens under one hold;
    // whatever is called from here runs with the lock taken.
    StoreLock lock;
    FillPanel(p);
    const Rect list = ListRect();
    DrawListEdge(p, list, Rect::FromQRect(rect()));
    PaintAveList(p, list);

    // The selected record's last value goes with that record's setting; currentSetting is used
    // only when nothing is selected.
    const int s = view_.s;
    const CMeasValue shown = s >= 0 && s < kAveRecords
                                 ? CMeasValue(aveImage[static_cast<std::size_t>(s)].last,
                                              aveImage[static_cast<std::size_t>(s)].setting)
                                 : CMeasValue(-1.0f, currentSetting.load());
    DrawInstrument(p, shown, Bg());
    UpdateClockText(clockBox_);
    // Comes last because PaintAveList and UpdateClockText have just set the texts of the boxes.
    DrawPanelBoxes(p);
}

}  // namespace korvin::ui
