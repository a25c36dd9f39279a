/*
 * Shows the store's current block as a graph and lets the operator choose the block by tab, its X
 * range and Y scale by combo box, and its position by scroll bar, wheel or Shift + arrows. These
 * choices are kept in the store, the range, scale and position in the block's own view, so
 * switching tabs brings back what was set for that block. A handler that changes something ends in
 * RefreshGraphView, which brings the tabs and PRINT up to date and asks for a repaint. Paint then
 * passes the bars and tabs to PaintRealGraph, and the scroll handlers take their limits and page
 * size from the bars.
 */
#include "app/windows/real_graph_dlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>
#include <optional>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/ui/clock_text.h"
#include "app/ui/list_area.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/profile_lookup.h"
#include "app/windows/graph_picture.h"
#include "app/windows/graph_rules.h"
#include "app/windows/print_window.h"
#include "app/windows/real_graph_paint.h"

namespace korvin::ui {
namespace {

// The current block, when it is still in the store.
bool HasCurrentBlock() {
    return CurrentRealBlockIndex() >= 0;
}

}  // namespace

CRealGraphDlg::CRealGraphDlg(QWidget* parent) : ProgramWindow(kSlotGraph, parent) {
    // Replaces the whole set of flags. Qt hides a visible window when its flags change, so
    // changing them later would need another show().
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(ColourOf(ColourId::W_REAL_COLOR_BG)));
    setPalette(pal);
    // Lets the window itself take the focus by click or Tab, so that event() gets key presses when
    // no control has it.
    setFocusPolicy(Qt::StrongFocus);
    InitDialog();
}

CRealGraphDlg::~CRealGraphDlg() = default;

// The current block is settled before the controls exist, because CreateControls preselects the
// combo boxes from that block's view and RefreshGraphView selects its tab. An id of 0 is left as
// it is.
void CRealGraphDlg::InitDialog() {
    OpenWindow(Text(TextId::W_R_GRAPH_TITLE));
    // A current block no longer in the store gives way to the newest.
    if (currentRealBlockId != 0 && !HasCurrentBlock()) SetCurrentRealBlockAt(BlockCount() - 1);
    CreateControls();
    RefreshGraphView();
}

void CRealGraphDlg::CreateControls() {
    const QFont& cap = CaptionFont();
    const QFont& num = NumericFont();
    const Colour face = ColourOf(ColourId::W_REAL_COLOR_FACE);
    const Colour bg = ColourOf(ColourId::W_REAL_COLOR_BG);

    clockBox_.Create(&num, Rect{12, 6, 222, 32}, QString(), true, kAlignCenter, bg);
    closeButton_.Create(&cap, Text(TextId::BUTTON_CLOSE), Rect{234, 6, 312, 32}, this,
                        kIdGraphClose, face, bg);
    printButton_.Create(&cap, QString::fromLatin1(kPrintCaption), Rect{234, 40, 312, 66}, this,
                        kIdGraphPrint, face, bg);

    // The Y scales of the current setting, whatever setting the shown
    // block was recorded in.
    int setting = currentSetting.load();
    if (!IsValidSetting(setting)) setting = 0;
    const auto scales = YScaleFullScales(CurrentGraphScaleLadder(), setting);
    // Entry 0 is the automatic scale, so scales[0] is not shown. From 1 on, the box index equals
    // the ladder index, which lets OnYScaleChosen store it unchanged as graphYScaleIndex.
    yScaleTexts_[0] = Text(TextId::CAPTION_AUTO);
    for (std::size_t i = 1; i < yScaleTexts_.size(); ++i) {
        yScaleTexts_[i] = QString::number(scales[i]);
    }
    yScaleBox_.Create(&cap, Rect{6, 36, 86, 60}, this, kIdGraphYScale, 11, bg);
    for (const QString& t : yScaleTexts_) yScaleBox_.addItem(t);
    xRangeBox_.Create(&cap, Rect{92, 36, 178, 60}, this, kIdGraphXRange, 4, bg);
    for (const char* t : kGraphXRanges) xRangeBox_.addItem(QString::fromLatin1(t));
    // Must follow the addItem loops: a combo box without entries cannot take an index.
    SelectBlockScales();

    std::array<Colour, 4> colours{};
    for (int i = 0; i < 4; ++i) colours[static_cast<std::size_t>(i)] = BlockColour(i);
    tabs_.Create(&num, Rect{520, 12, 580, 36}, this, kIdGraphTabs, 36, colours.data(),
                 TabColourCount());
    PlaceGraphControl(&tabs_);

    hBar_.setParent(this);
    vBar_.setParent(this);
    hBar_.setGeometry(0, 440, 640, 20);
    vBar_.setGeometry(0, 440, 640, 20);
    // A disabled bar makes ScrollX or ScrollY return at once, so the wheel and Shift + arrows do
    // nothing until the bar is enabled.
    hBar_.setEnabled(false);
    vBar_.setEnabled(false);

    // Keyboard order: Y scale, PRINT, tabs, CLOSE, X range, the bars.
    yScaleBox_.Show(nullptr);
    printButton_.Show(&yScaleBox_);
    QWidget::setTabOrder(&printButton_, &tabs_);
    closeButton_.Show(&tabs_);
    xRangeBox_.Show(&closeButton_);
    QWidget::setTabOrder(&xRangeBox_, &hBar_);
    QWidget::setTabOrder(&hBar_, &vBar_);
    hBar_.show();
    vBar_.show();

    // Qt shows an event to the filter before the control itself. Without it a combo box would
    // change its entry on the wheel.
    for (QWidget* w : std::initializer_list<QWidget*>{&closeButton_, &printButton_, &yScaleBox_,
                                                      &xRangeBox_, &tabs_, &hBar_, &vBar_}) {
        w->installEventFilter(this);
    }
    connect(&closeButton_, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(&printButton_, &QPushButton::clicked, this, [this] { PrintWindowImage(this); });
    // activated comes only from the operator's choice, not from setCurrentIndex in
    // SelectBlockScales.
    connect(&xRangeBox_, &QComboBox::activated, this, [this](int i) { OnXRangeChosen(i); });
    connect(&yScaleBox_, &QComboBox::activated, this, [this](int i) { OnYScaleChosen(i); });
    // currentChanged also fires when code changes the tab, which is why RefreshGraphView blocks
    // the signals of tabs_.
    connect(&tabs_, &QTabBar::currentChanged, this, [this](int i) { OnTabChosen(i); });
    // actionTriggered comes after the thumb's position has moved but before the bar's value
    // follows, so the handlers can still put their own position in its place.
    connect(&hBar_, &QScrollBar::actionTriggered, this, [this](int a) { OnHBarAction(a); });
    connect(&vBar_, &QScrollBar::actionTriggered, this, [this](int a) { OnVBarAction(a); });
}

// Without a current block both boxes show entry 0. The clamp keeps an index outside the lists from
// leaving a box with nothing selected; it does not alter the index stored in the block.
void CRealGraphDlg::SelectBlockScales() {
    const std::optional<BlockSnapshot> snap = SnapshotById(currentRealBlockId);
    const int xRange = snap ? snap->view.graphXRangeIndex : 0;
    const int yScale = snap ? snap->view.graphYScaleIndex : 0;
    const QSignalBlocker qx(&xRangeBox_);
    const QSignalBlocker qy(&yScaleBox_);
    xRangeBox_.setCurrentIndex(std::clamp(xRange, 0, kGraphXRangeCount - 1));
    yScaleBox_.setCurrentIndex(std::clamp(yScale, 0, kGraphLadderEntries - 1));
}

void CRealGraphDlg::RefreshGraphView() {
    const int n = BlockCount();
    printButton_.setEnabled(ShownStates.realState.load() != RealState::Running);
    {
        // Both rebuilding the tabs and selecting one can emit currentChanged. Unblocked, that
        // would run OnTabChosen, which could make a passing tab the current block and call this
        // method again.
        const QSignalBlocker quiet(&tabs_);
        if (tabs_.GetItemCount() != n) {
            tabs_.SetBlockCount(
                n, FirstBlockRestored() ? Text(TextId::CAPTION_TAB_RESTORED) : QString());
        }
        const int current = CurrentRealBlockIndex();
        if (n > 0 && current >= 0 && current < n) tabs_.setCurrentIndex(current);
    }
    // The top band with the clock and buttons is left out; the clock box is named for redrawing in
    // RedrawOnNotice.
    update(QRect(0, kGraphTopBand, width(), height() - kGraphTopBand));
}

void CRealGraphDlg::OnTabChosen(int index) {
    // The block changes first, since SelectBlockScales reads the view of whichever block is
    // current.
    SetCurrentRealBlockAt(index);
    SelectBlockScales();
    RefreshGraphView();
}

void CRealGraphDlg::OnXRangeChosen(int index) {
    if (!WithBlock(currentRealBlockId, [index](RealBlockView& v) { v.graphXRangeIndex = index; }))
        return;
    RefreshGraphView();
}

void CRealGraphDlg::OnYScaleChosen(int index) {
    const bool chosen = WithBlock(currentRealBlockId, [index](RealBlockView& v) {
        // Has to run before the next assignment, because it needs the old scale index as well as
        // the new one to convert the position.
        v.graphYPos = YPositionAfterScaleChange(CurrentGraphScaleLadder(), v.graphYScaleIndex,
                                                index, v.graphYPos);
        v.graphYScaleIndex = index;
    });
    if (!chosen) return;
    RefreshGraphView();
}

// A positive delta lowers the position: from 50, a delta of 4 gives 46. The result is held within
// the bar's range, and a negative stored position is left alone.
void CRealGraphDlg::ScrollX(int delta) {
    if (!hBar_.isEnabled()) return;
    const int low = hBar_.minimum();
    const int high = std::max(hBar_.maximum(), 0);
    // Stays false when the callback does not run or the position is already at its limit; then
    // neither the focus nor the picture changes.
    bool changed = false;
    WithBlock(currentRealBlockId, [&](RealBlockView& v) {
        if (v.graphXPos < 0) return;
        // The subtraction is done in 64 bits, so it cannot overflow before the clamp.
        const std::int64_t want = std::int64_t{v.graphXPos} - delta;
        const int pos = static_cast<int>(std::clamp<std::int64_t>(want, low, high));
        changed = pos != v.graphXPos;
        v.graphXPos = pos;
    });
    if (!changed) return;
    // Scrolling goes on from here, as CLOSE has the event filter too.
    closeButton_.setFocus();
    RefreshGraphView();
}

// Same sign rule as ScrollX: Shift + Up passes -1, which raises the Y position towards the higher
// values.
void CRealGraphDlg::ScrollY(int delta) {
    if (!vBar_.isEnabled()) return;
    const int low = vBar_.minimum();
    const int high = std::max(vBar_.maximum(), 0);
    bool changed = false;
    WithBlock(currentRealBlockId, [&](RealBlockView& v) {
        const std::int64_t want = std::int64_t{v.graphYPos} - delta;
        const int pos = static_cast<int>(std::clamp<std::int64_t>(want, low, high));
        changed = pos != v.graphYPos;
        v.graphYPos = pos;
    });
    if (!changed) return;
    closeButton_.setFocus();
    RefreshGraphView();
}

void CRealGraphDlg::OnHBarAction(int action) {
    // The bar's maximum is its last position (the classic maximum less the
    // page, plus one).
    const int page = hBar_.pageStep();
    const int last = hBar_.maximum();
    const std::optional<BlockSnapshot> snap = SnapshotById(currentRealBlockId);
    if (!snap) return;
    const int old = snap->view.graphXPos;
    if (snap->view.graphXRangeIndex == kXRangeAll) {
        // Undoes the thumb's move: value() is still the position from before the action.
        hBar_.setSliderPosition(hBar_.value());
        return;
    }
    std::int64_t pos = old;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            // A tenth of a page in whole numbers: a page of 600 steps by 60.
            pos -= page / 10;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            pos += page / 10;
            break;
        case QAbstractSlider::SliderPageStepSub:
            pos -= page;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            pos += page;
            break;
        case QAbstractSlider::SliderMove:
            pos = hBar_.sliderPosition();
            break;
        case QAbstractSlider::SliderToMinimum:
            pos = 0;
            break;
        case QAbstractSlider::SliderToMaximum:
            pos = last;
            break;
        default:
            return;
    }
    // With last at 900, a page of 600 added to 500 gives 1100 and ends at 900. The inner max keeps
    // the upper bound from falling below 0, as std::clamp requires.
    const int now = static_cast<int>(std::clamp<std::int64_t>(pos, 0, std::max(last, 0)));
    // Comes before the test for a change, because Qt has already moved the thumb by its own step
    // and it must be put right even when the graph stays where it was.
    hBar_.setSliderPosition(now);
    if (now == old) return;
    // Uses the snapshot's index and id, so the position goes to the block it was worked out for,
    // not to whichever is current by now.
    WithBlockAt(snap->index, snap->id, [now](RealBlockView& v) { v.graphXPos = now; });
    RefreshGraphView();
}

void CRealGraphDlg::OnVBarAction(int action) {
    // Inverted: the top of the bar shows the highest values, so the Y
    // position is the bar's last position less the thumb's.
    const int page = vBar_.pageStep();
    const int last = vBar_.maximum();
    const std::optional<BlockSnapshot> snap = SnapshotById(currentRealBlockId);
    if (!snap) return;
    const int old = snap->view.graphYPos;
    std::int64_t pos = old;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            // One position per arrow click, where the horizontal bar takes a tenth of a page.
            pos += 1;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            pos -= 1;
            break;
        case QAbstractSlider::SliderPageStepSub:
            pos += page;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            pos -= page;
            break;
        case QAbstractSlider::SliderMove:
            // With last at 8, a thumb at 3 means Y position 5; the same subtraction below turns 5
            // back into thumb position 3.
            pos = std::int64_t{last} - vBar_.sliderPosition();
            break;
        case QAbstractSlider::SliderToMinimum:
            pos = last;
            break;
        case QAbstractSlider::SliderToMaximum:
            pos = 0;
            break;
        default:
            return;
    }
    const int now = static_cast<int>(std::clamp<std::int64_t>(pos, 0, std::max(last, 0)));
    vBar_.setSliderPosition(last - now);
    if (now == old) return;
    WithBlockAt(snap->index, snap->id, [now](RealBlockView& v) { v.graphYPos = now; });
    RefreshGraphView();
}

// True means the key is used up, even if the bar is disabled or at its end. Other modifiers held
// together with Shift do not matter.
bool CRealGraphDlg::HandleScrollKey(const QKeyEvent* key) {
    if (!(key->modifiers() & Qt::ShiftModifier)) return false;
    switch (key->key()) {
        case Qt::Key_Left:
            ScrollX(+1);
            return true;
        case Qt::Key_Right:
            ScrollX(-1);
            return true;
        case Qt::Key_Up:
            ScrollY(-1);
            return true;
        case Qt::Key_Down:
            ScrollY(+1);
            return true;
        default:
            return false;
    }
}

bool CRealGraphDlg::event(QEvent* e) {
    // Catches keys sent to the window itself; those sent to the controls are caught in
    // eventFilter.
    if (e->type() == QEvent::KeyPress && HandleScrollKey(static_cast<QKeyEvent*>(e))) return true;
    return ProgramWindow::event(e);
}

bool CRealGraphDlg::eventFilter(QObject* watched, QEvent* e) {
    // Shift + arrows and the wheel are the window's, whichever control has
    // the focus or lies under the mouse.
    if (e->type() == QEvent::KeyPress && HandleScrollKey(static_cast<QKeyEvent*>(e))) return true;
    if (e->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(e));
        return true;
    }
    return ProgramWindow::eventFilter(watched, e);
}

void CRealGraphDlg::wheelEvent(QWheelEvent* e) {
    // A usual wheel notch reports 120, which moves the graph by 4 positions; turning away from the
    // operator goes to lower ones.
    ScrollX(e->angleDelta().y() / 30);
    e->accept();
}

void CRealGraphDlg::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QAction* save = menu.addAction(Text(TextId::W_R_GRAPH_SAVE_GRAPH));
    save->setEnabled(HasCurrentBlock());
    // exec returns null when the menu is dismissed, which never equals save.
    if (menu.exec(e->globalPos()) == save) SaveGraphAs();
}

void CRealGraphDlg::SaveGraphAs() {
    // Asked again because the menu runs an event loop, during which the block may have left the
    // store.
    if (!HasCurrentBlock()) return;
    SaveGraphPictureAs(this, size());
}

NoticeRedraw CRealGraphDlg::RedrawOnNotice() {
    return {.clockBox = &clockBox_};
}

void CRealGraphDlg::OnWorkerNotice(std::uint32_t msg, std::uint32_t /*wparam*/,
                                   std::int32_t /*lparam*/) {
    // Every new reading repaints; update() folds the repaints asked for
    // before the next paint into one.
    if (msg == UWM_REAL_STATE || msg == UWM_REAL_DATA) RefreshGraphView();
}

void CRealGraphDlg::Paint(QPainter& p, QPaintEvent* /*e*/) {
    const Rect client = Rect::FromQRect(rect());
    // Without a current block the graph area stays white.
    if (!HasCurrentBlock())
        FillSolid(p, Rect{0, kGraphTopBand, client.right, client.bottom}, kWhite);
    PaintRealGraph(p, client, &tabs_, &hBar_, &vBar_);
    // Filled after the graph, so anything drawn into the band is covered; the clock must come last
    // or this fill would wipe it out.
    FillSolid(p, Rect{0, 0, client.right, kGraphTopBand}, ColourOf(ColourId::W_REAL_COLOR_BG));
    UpdateClockText(clockBox_);
    clockBox_.Draw(p);
}

}  // namespace korvin::ui
