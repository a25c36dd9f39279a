/*
 * Runs the dialog in which the operator starts and stops a run, sets its trigger, limits and
 * intervals, and looks through the stored blocks. Handlers write the shared settings, a request
 * word for the link or the current block's id, and those that change what is shown ask for a
 * refresh; worker notices ask for the same refresh. RefreshRealView then reads store and link
 * once, lets rules_ decide which controls are usable, and invalidates what has to be redrawn.
 * Paint gathers the list picture and fills the figure boxes just before drawing them. The current
 * block is held by id, since an index shifts when blocks are deleted or restored.
 */
#include "app/windows/real_mode_dlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <optional>

#include "app/data/acq_settings.h"
#include "app/data/calendar_time.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/files/qt/data_set_files.h"
#include "app/link/intervals.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/link/run_limits.h"
#include "app/shell/app_style.h"
#include "app/shell/text_format.h"
#include "app/ui/clock_text.h"
#include "app/ui/confirm_save.h"
#include "app/ui/instrument.h"
#include "app/ui/list_area.h"
#include "app/ui/notice.h"
#include "app/ui/number_filter.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/profile_lookup.h"
#include "app/windows/graph_entry.h"
#include "app/windows/graph_ladder.h"
#include "app/windows/print_window.h"

namespace korvin::ui {
namespace {

constexpr int kPanelRight = 336;  // the list area starts here
constexpr Rect kLampRect{164, 60, 218, 84};

// The over-range text: what WriteLimitEdits writes for a limit beyond the
// display ("no limit" for the default upper limit of the wide settings).
const QString& OverRangeText() {
    static const QString text = QStringLiteral("-----");
    return text;
}

// The state as the windows show it, which can lag behind LinkStatus.realState until a notice has
// arrived; OnStart looks at both for that reason.
RealState ShownRealState() {
    return ShownStates.realState.load();
}

// The interval indexes are plain 32-bit words, and atomic_ref makes the access atomic without
// changing their type. Where threads share such a word, every access has to go through atomic_ref,
// so use this pair and not the bare field.
std::int32_t LoadIndex(std::int32_t& word) {
    return std::atomic_ref<std::int32_t>(word).load();
}
void StoreIndex(std::int32_t& word, int value) {
    std::atomic_ref<std::int32_t>(word).store(value);
}

// The leading decimal digits of text as a number (0 when there are none).
int LeadingInteger(const QString& text) {
    // Stops at the first character that is not a digit: "12a7" gives 12, while "-5" and an empty
    // text give 0.
    long long value = 0;
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) break;
        value = value * 10 + (ch.unicode() - '0');
        // Tested after each digit, so the 64-bit value never grows beyond ten times the limit plus
        // nine, and a long text ends at the largest int instead of overflowing.
        if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return static_cast<int>(value);
}

// For changes made by the program. With signals on, currentIndexChanged would run the interval
// handlers as if the operator had picked the entry.
void SetIndexQuietly(QComboBox& box, int index) {
    const QSignalBlocker quiet(box);
    box.setCurrentIndex(index);
}

}  // namespace

// Measure mode is kept in the shared rules object and not in the window, so this and
// SetMeasureMode need no dialog at hand.
bool MeasureMode() {
    return SharedUsbModeRules().MeasureMode();
}

void SetMeasureMode(bool on) {
    SharedUsbModeRules().SetMeasureMode(on);
}

CRealModeDlg::CRealModeDlg(QWidget* parent) : ProgramWindow(kSlotUsbMode, parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Qt no longer clears the background before a paint, so Paint has to cover the whole client
    // area itself; its first FillSolid does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events would arrive only while a button is held; list_ is given the
    // others too.
    setMouseTracking(true);
    InitDialog();
}

CRealModeDlg::~CRealModeDlg() = default;

// The order matters. The interval boxes are filled and set before ConnectControls, because adding
// the first item to an empty combo box already changes its index and would run a handler.
// WriteLimitEdits comes after it, so the first texts pass through the same filters as typed ones.
void CRealModeDlg::InitDialog() {
    OpenWindow(Text(TextId::W_REAL_TITLE));
    CreateControls();
    // Down to the display-hold well (the lowest control) with a margin, and
    // one list column beside the panel.
    KeepControlsReachable(QSize(kPanelRight + kListColumnWidth + kScrollBarSize, 456 + 6));

    for (const char* label : kMeasIntervalLabels)
        measIntervalBox_.addItem(QString::fromLatin1(label));
    for (const char* label : kDisplayIntervalLabels) {
        displayIntervalBox_.addItem(QString::fromLatin1(label));
    }
    SetIndexQuietly(measIntervalBox_, LoadIndex(acqSettings.measIntervalIndex));
    SetIndexQuietly(displayIntervalBox_, LoadIndex(acqSettings.displayIntervalIndex));

    SetTabOrder();
    const Rect area = ListArea();
    PlaceListFrame(area, &clearRecordsButton_, &tabs_, &scrollBar_, nullptr);
    // MAIN was shown without a predecessor in SetTabOrder, because the strip it follows is placed
    // only by PlaceListFrame just above.
    QWidget::setTabOrder(&tabs_, &mainButton_);
    ConnectControls();
    WriteLimitEdits();
    RefreshView();
    LoadGraphScaleLadder(currentSetting.load());
}

// Panel controls have fixed client coordinates left of kPanelRight. The bottom of holdWell_, 456,
// is also the height InitDialog gives KeepControlsReachable, so a control placed lower needs that
// figure changed as well.
void CRealModeDlg::CreateControls() {
    const QFont& cap = CaptionFont();
    const QFont& num = NumericFont();
    const Colour face = ColourOf(ColourId::W_REAL_COLOR_FACE);
    const Colour bg = ColourOf(ColourId::W_REAL_COLOR_BG);
    const Colour toggle = ColourOf(ColourId::W_REAL_COLOR_TOGGLE);

    clockBox_.Create(&num, Rect{12, 6, 222, 32}, QString(), true, kAlignCenter, bg);
    mainButton_.Create(&cap, Text(TextId::BUTTON_MAIN), Rect{234, 6, 312, 32}, this, kIdRealMain,
                       ColourOf(ColourId::W_MAIN_COLOR_FACE), ColourOf(ColourId::W_MAIN_COLOR_BG));
    fileSaveButton_.Create(&cap, Text(TextId::BUTTON_FILE_SAVE), Rect{234, 38, 312, 64}, this,
                           kIdFileSave, face, bg);
    fileRestoreButton_.Create(&cap, Text(TextId::BUTTON_FILE_RSTR), Rect{234, 70, 312, 96}, this,
                              kIdFileRestore, face, bg);
    startButton_.Create(&cap, Text(TextId::BUTTON_START), Rect{234, 102, 312, 160}, this, kIdStart,
                        face, toggle);
    // Gives the button its STOP caption; whether it is latched is set by RefreshRealView from the
    // rules.
    startButton_.MakeToggle(Text(TextId::BUTTON_STOP), toggle);
    printButton_.Create(&cap, QString::fromLatin1(kPrintCaption), Rect{234, 164, 312, 190}, this,
                        kIdPrint, face, toggle);
    measureButton_.Create(&cap, Text(TextId::BUTTON_MEASURE), Rect{234, 198, 312, 224}, this,
                          kIdMeasure, face, toggle);
    measureButton_.MakeToggle(Text(TextId::BUTTON_STOP), toggle);
    clearBlockButton_.Create(&cap, Text(TextId::BUTTON_CLR_BLK), Rect{234, 294, 312, 320}, this,
                             kIdClearBlock, face, bg);
    clearRecordsButton_.Create(&cap, Text(TextId::BUTTON_CLR_REC), Rect{234, 326, 312, 352}, this,
                               kIdClearRecords, face, bg);
    graphButton_.Create(&cap, Text(TextId::BUTTON_GRAPH), Rect{234, 420, 312, 446}, this, kIdGraph,
                        face, bg);

    // Three kinds of painted box: captions with a fixed text, values in the numeric font that stay
    // empty until PaintRecordList or the clock fills them, and white wells that frame the edits.
    // None of them is a child widget, so a change shows only after update() on its rectangle.
    auto caption = [&](CTextBox& box, const Rect& r, TextId text, unsigned format) {
        box.Create(&cap, r, Text(text), false, format, bg);
    };
    auto value = [&](CTextBox& box, const Rect& r, unsigned format) {
        box.Create(&num, r, QString(), true, format, bg);
    };
    auto well = [&](CTextBox& box, const Rect& r) {
        box.Create(&cap, r, QString(), true, kAlignLeft, kWhite);
    };
    caption(maxCaption_, Rect{12, 198, 48, 224}, TextId::CAPTION_MAX, kAlignLeft);
    value(maxBox_, Rect{54, 198, 102, 224}, kAlignRight);
    caption(minCaption_, Rect{12, 230, 48, 256}, TextId::CAPTION_MIN, kAlignLeft);
    value(minBox_, Rect{54, 230, 102, 256}, kAlignRight);
    caption(aveCaption_, Rect{12, 262, 48, 288}, TextId::CAPTION_AVE, kAlignLeft);
    value(aveBox_, Rect{54, 262, 102, 288}, kAlignRight);
    value(recordsBox_, Rect{120, 198, 168, 224}, kAlignRight);
    caption(recordsCaption_, Rect{172, 198, 250, 224}, TextId::CAPTION_REC, kAlignLeft);
    caption(startCaption_, Rect{120, 230, 162, 256}, TextId::CAPTION_BEGIN, kAlignLeft);
    value(startTimeBox_, Rect{162, 230, 312, 256}, kAlignCenter);
    caption(endCaption_, Rect{120, 262, 162, 288}, TextId::CAPTION_END, kAlignLeft);
    value(endTimeBox_, Rect{162, 262, 312, 288}, kAlignCenter);
    caption(triggerCaption1_, Rect{12, 296, 66, 318}, TextId::CAPTION_BEGIN, kAlignCenter);
    caption(triggerCaption2_, Rect{12, 318, 66, 340}, TextId::CAPTION_TRIGGER, kAlignCenter);
    well(triggerWell_, Rect{12, 340, 66, 366});
    caption(limitCaption1_, Rect{67, 296, 121, 318}, TextId::CAPTION_LIMIT, kAlignCenter);
    caption(limitCaption2_, Rect{67, 318, 121, 340}, TextId::CAPTION_SEC_2, kAlignCenter);
    well(limitWell_, Rect{67, 340, 121, 366});
    caption(alarmCaption_, Rect{122, 296, 231, 318}, TextId::CAPTION_ALARM, kAlignCenter);
    caption(upperCaption_, Rect{122, 318, 176, 340}, TextId::CAPTION_UPPER, kAlignCenter);
    well(upperWell_, Rect{122, 340, 176, 366});
    caption(lowerCaption_, Rect{177, 318, 231, 340}, TextId::CAPTION_LOWER, kAlignCenter);
    well(lowerWell_, Rect{177, 340, 231, 366});
    caption(measIntervalCaption_, Rect{12, 366, 160, 388}, TextId::CAPTION_MES_INT, kAlignLeft);
    caption(displayIntervalCaption_, Rect{172, 366, 320, 388}, TextId::CAPTION_DSP_INT, kAlignLeft);
    caption(holdCaption_, Rect{12, 410, 126, 436}, TextId::CAPTION_DISPLAY_HOLD, kAlignCenter);
    well(holdWell_, Rect{22, 430, 76, 456});

    // Each edit lies 4 pixels inside its well on every side: the trigger well 12, 340, 66, 366
    // holds the edit 16, 344, 62, 362. Move the two together.
    const struct {
        QLineEdit* edit;
        Rect rect;
        const char* name;
    } edits[] = {
        {&triggerEdit_, Rect{16, 344, 62, 362}, "triggerEdit"},
        {&timeLimitEdit_, Rect{71, 344, 117, 362}, "timeLimitEdit"},
        {&upperEdit_, Rect{126, 344, 172, 362}, "upperEdit"},
        {&lowerEdit_, Rect{181, 344, 227, 362}, "lowerEdit"},
        {&holdEdit_, Rect{26, 434, 72, 452}, "holdEdit"},
    };
    for (const auto& e : edits) {
        e.edit->setParent(this);
        e.edit->setObjectName(QLatin1String(e.name));
        e.edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e.edit->setFrame(false);
        e.edit->setFocusPolicy(Qt::StrongFocus);
        e.edit->setFont(num);
        e.edit->setGeometry(e.rect.ToQRect());
        e.edit->show();
    }

    measIntervalBox_.Create(&num, Rect{36, 388, 160, 414}, this, kIdMeasInterval, 3, bg);
    displayIntervalBox_.Create(&num, Rect{196, 388, 320, 414}, this, kIdDisplayInterval, 3, bg);

    // The count handed to Create comes from TabColourCount() and not from this array, so the two
    // have to be kept in step.
    const Colour tabColours[] = {
        ColourOf(ColourId::APP_COLOR_TAB_I1), ColourOf(ColourId::APP_COLOR_TAB_I2),
        ColourOf(ColourId::APP_COLOR_TAB_I3), ColourOf(ColourId::APP_COLOR_TAB_I4)};
    tabs_.Create(&num, HeaderRectFor(ListArea()), this, kIdBlockTabs, 36, tabColours,
                 TabColourCount());
    // Lets eventFilter see the strip's keys, button releases and wheel before the tab bar acts on
    // them.
    tabs_.installEventFilter(this);
    scrollBar_.setParent(this);
    scrollBar_.setOrientation(Qt::Vertical);
    // Clicking the bar must not take the focus from the tab strip, where the arrow keys are
    // handled. It stays disabled until PaintRecordList has a picture to take its range from.
    scrollBar_.setFocusPolicy(Qt::NoFocus);
    scrollBar_.setEnabled(false);
}

void CRealModeDlg::SetTabOrder() {
    // FILE_SAVE, FILE_RSTR, START, PRINT, MEASURE, GRAPH, the interval
    // boxes, the hold, trigger, time-limit, upper and lower edits, CLR_BLK,
    // CLR_REC, then the tab strip and MAIN.
    fileSaveButton_.Show(nullptr);
    fileRestoreButton_.Show(&fileSaveButton_);
    startButton_.Show(&fileRestoreButton_);
    printButton_.Show(&startButton_);
    measureButton_.Show(&printButton_);
    graphButton_.Show(&measureButton_);
    measIntervalBox_.Show(&graphButton_);
    displayIntervalBox_.Show(&measIntervalBox_);
    // The edits are plain Qt widgets without a Show that takes a predecessor, so they are chained
    // by hand: previous starts at the display interval box and ends at lowerEdit_, which CLR_BLK
    // then follows.
    QWidget* previous = &displayIntervalBox_;
    for (QLineEdit* e : {&holdEdit_, &triggerEdit_, &timeLimitEdit_, &upperEdit_, &lowerEdit_}) {
        QWidget::setTabOrder(previous, e);
        previous = e;
    }
    clearBlockButton_.Show(previous);
    clearRecordsButton_.Show(&clearBlockButton_);
    mainButton_.Show(nullptr);
}

void CRealModeDlg::ConnectControls() {
    connect(&mainButton_, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(&fileSaveButton_, &QPushButton::clicked, this, [this] { OnFileSave(); });
    connect(&fileRestoreButton_, &QPushButton::clicked, this, [this] { OnFileRestore(); });
    connect(&graphButton_, &QPushButton::clicked, this, [this] { OnGraph(); });
    connect(&startButton_, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(&measureButton_, &QPushButton::clicked, this, [this] { OnMeasure(); });
    connect(&printButton_, &QPushButton::clicked, this, [this] { PrintWindowImage(this); });
    connect(&clearBlockButton_, &QPushButton::clicked, this, [this] { OnClearBlock(); });
    connect(&clearRecordsButton_, &QPushButton::clicked, this, [this] { OnClearRecords(); });
    connect(&measIntervalBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { OnMeasIntervalChanged(i); });
    connect(&displayIntervalBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { OnDisplayIntervalChanged(i); });
    connect(&tabs_, &QTabBar::currentChanged, this, [this](int i) { OnTabSelected(i); });
    // textChanged also fires for setText, so what WriteLimitEdits and ShowRunOrNextLimits write
    // runs through this filter just like typing.
    for (QLineEdit* e : {&triggerEdit_, &upperEdit_, &lowerEdit_, &holdEdit_}) {
        connect(e, &QLineEdit::textChanged, this, [e] {
            // "-----" is how a limit beyond the display is written: it stays,
            // so that the limit reads back as over range, not as 0.
            if (e->text() == OverRangeText()) return;
            FilterNumberEdit(e, false);
        });
    }
    connect(&timeLimitEdit_, &QLineEdit::textChanged, this,
            [this] { FilterNumberEdit(&timeLimitEdit_, true); });
    // actionTriggered comes only from the operator's own scrolling; the setValue in
    // PaintRecordList does not raise it, so a repaint cannot scroll the list again.
    connect(&scrollBar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        using C = RecordList::ScrollCommand;
        C command = C::Other;
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                command = C::LineUp;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                command = C::LineDown;
                break;
            case QAbstractSlider::SliderPageStepSub:
                command = C::PageUp;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                command = C::PageDown;
                break;
            case QAbstractSlider::SliderToMinimum:
                command = C::Top;
                break;
            case QAbstractSlider::SliderToMaximum:
                command = C::Bottom;
                break;
            case QAbstractSlider::SliderMove:
                command = C::Thumb;
                break;
            default:
                break;
        }
        // While this signal is sent, Qt has moved sliderPosition() but not yet value(), so value()
        // would still give the old row here.
        list_.OnScroll(command, scrollBar_.sliderPosition());
    });
}

// Worked out from the window's present size on every call, so painting, resizing and invalidating
// agree without a stored rectangle to keep current.
Rect CRealModeDlg::ListArea() const {
    Rect area;
    ListAreaRect(this, area, false, true, true);
    return area;
}

std::uint64_t CRealModeDlg::CurrentBlockId() const {
    return currentRealBlockId;
}

// Outside measure mode there is nothing to leave, so further clicks in the list cost no refresh.
void CRealModeDlg::MeasureModeOff() {
    // A click into the list browses the block: MEASURE and START follow.
    if (!rules_.MeasureMode()) return;
    rules_.Browse();
    RefreshView();
}

UsbModeFacts CRealModeDlg::Facts() const {
    UsbModeFacts facts;
    facts.state = ShownRealState();
    {
        // In one hold: a block the worker adds between the count and the
        // look at the last block would be missed.
        StoreLock lock;
        facts.blocks = BlockCount();
        // The test of the count comes first, so that an empty store never asks about index -1.
        facts.lastBlockLive = facts.blocks > 0 && IsLive(facts.blocks - 1) != 0;
        facts.newestId = BlockId(facts.blocks - 1);
        facts.current = CurrentRealBlockIndex();
    }
    // An id whose block has left the store is reported as 0, so that index and id agree: a
    // negative index always goes with id 0.
    facts.currentId = facts.current >= 0 ? currentRealBlockId : 0;
    return facts;
}

void CRealModeDlg::FocusTabStrip() {
    tabs_.setFocus(Qt::OtherFocusReason);
}

QString CRealModeDlg::BlockName(int block) {
    return RealBlockName(block, FirstBlockRestored() != 0);
}

bool CRealModeDlg::LimitsPanelShown() const {
    // The panel follows the current block, measure mode and the link alone:
    // the paint asks, and need not take the store's lock for the blocks
    // (only whether a block is current counts, not where it is).
    UsbModeFacts facts;
    facts.state = ShownRealState();
    facts.currentId = currentRealBlockId;
    facts.current = currentRealBlockId != 0 ? 0 : -1;
    // The other facts keep their default values here. If LimitsShown came to depend on the block
    // count or the newest id, this call would have to fill them in too.
    return rules_.LimitsShown(facts);
}

// Signals are blocked because currentChanged would run OnTabSelected, which changes the settings
// and refreshes again, and a refresh is what usually calls this.
void CRealModeDlg::SelectCurrentTab() {
    const QSignalBlocker quiet(tabs_);
    tabs_.setCurrentIndex(CurrentRealBlockIndex());
    tabs_.update();
}

// Brings the window into line with the store and the link. The facts are read once at the top and
// corrected when the current block changes, so the decisions below rest on the same reading. The
// two flags leave out the buttons or the list; the strip, the interval box, the edits and the
// boxes are handled on every call.
void CRealModeDlg::RefreshRealView(bool controls, bool list) {
    UsbModeFacts facts = Facts();
    // A current block no longer in the store is no current block.
    if (facts.current < 0) currentRealBlockId = 0;
    const int n = facts.blocks;
    const bool running = facts.state == RealState::Running;
    // Must run before the strip is changed: Follow compares the store's blocks with the tabs still
    // shown, such as 3 blocks against 2 tabs when a run has added one. Its result is used only
    // when the counts differ.
    const int current = rules_.Follow(facts, tabs_.GetItemCount());
    if (tabs_.GetItemCount() != n) {
        {
            // Changing the number of tabs can move the selection, and OnTabSelected would then run
            // in the middle of this refresh with the old current block.
            const QSignalBlocker quiet(tabs_);
            tabs_.SetBlockCount(
                n, FirstBlockRestored() ? Text(TextId::CAPTION_TAB_RESTORED) : QString());
        }
        // The id is taken from the facts already read and not from a new look at the store. Global
        // id, facts.current and facts.currentId are then set together, because Controls and the
        // snapshot below work from them.
        currentRealBlockId = UsbModeRules::IdOf(facts, current);
        facts.current = current;
        facts.currentId = currentRealBlockId;
        if (n > 0) {
            // The newest block starts with its list at row 0. The lock was released after Facts
            // read the index, so the id goes along with it.
            WithBlockAt(n - 1, facts.newestId,
                        [](RealBlockView& view) { view.firstVisibleRow = 0; });
        }
    }
    if (n > 0) SelectCurrentTab();

    // Asked only now, after the current block is settled; earlier, the buttons would follow the
    // block that was current before.
    const UsbModeControls c = rules_.Controls(facts);
    if (controls) {
        startButton_.SetLatched(c.startLatched);
        startButton_.update();
        mainButton_.setEnabled(c.mainEnabled);
        fileRestoreButton_.setEnabled(c.mainEnabled);
        printButton_.setEnabled(c.mainEnabled);
        fileSaveButton_.setEnabled(c.blockCommands);
        clearBlockButton_.setEnabled(c.blockCommands);
        clearRecordsButton_.setEnabled(c.blockCommands);
        graphButton_.setEnabled(c.graphEnabled);
        measureButton_.SetLatched(c.measureLatched);
        measureButton_.setEnabled(c.measureEnabled);
        measureButton_.update();
        startButton_.setEnabled(c.startEnabled);
    }
    measIntervalBox_.setEnabled(c.measIntervalEnabled);
    // A browsed block brings its intervals: the boxes show them, and they
    // are what the next run would take unless changed.
    if (c.showBlockFigures) {
        const std::optional<BlockSnapshot> shown = SnapshotById(facts.currentId);
        // A block that has no published record yet leaves the settings and the boxes as they are.
        if (shown && shown->view.publishedCount > 0) AdoptBlockIntervals(*shown);
    }

    ShowRunOrNextLimits(running);
    // The edits are widgets and are hidden here; the trigger and limit captions and wells are
    // painted, and Paint asks LimitsPanelShown for them. Both answers come from rules_ and have to
    // agree, or frames would stand without edits.
    for (QLineEdit* e : {&triggerEdit_, &timeLimitEdit_, &upperEdit_, &lowerEdit_, &holdEdit_}) {
        e->setEnabled(c.editsEnabled);
        e->setVisible(c.limitsShown);
    }

    if (list) {
        InvalidateDigits(this);
        InvalidateUnitCode(this);
        update(ListArea().ToQRect());
        // Set up for a run: START is the next thing to press.
        if (facts.current < 0 || rules_.MeasureMode()) GiveStartTheFocus();
    }
    InvalidateBoxes();
}

// Writes settings and boxes as a pair. The boxes' handlers compare a new index with the setting to
// tell a real change, so the two must not drift apart.
void CRealModeDlg::AdoptBlockIntervals(const BlockSnapshot& block) {
    const IntervalIndexes now{LoadIndex(acqSettings.measIntervalIndex),
                              LoadIndex(acqSettings.displayIntervalIndex)};
    const IntervalIndexes adopted =
        AdoptedIntervals(block.measInterval, block.displayInterval, now);
    StoreIndex(acqSettings.measIntervalIndex, adopted.meas);
    StoreIndex(acqSettings.displayIntervalIndex, adopted.display);
    SetIndexQuietly(measIntervalBox_, adopted.meas);
    SetIndexQuietly(displayIntervalBox_, adopted.display);
}

// Covers the painted boxes whose text, colour or presence can change. The trigger and limit
// captions are included because they come and go with the limits panel; the captions of the
// figures stay the same and are left out.
void CRealModeDlg::InvalidateBoxes() {
    for (const CTextBox* box :
         {&maxBox_, &minBox_, &aveBox_, &recordsBox_, &startTimeBox_, &endTimeBox_,
          &triggerCaption1_, &triggerCaption2_, &triggerWell_, &limitCaption1_, &limitCaption2_,
          &limitWell_, &alarmCaption_, &upperCaption_, &upperWell_, &lowerCaption_, &lowerWell_,
          &holdCaption_, &holdWell_}) {
        update(box->GetRect().ToQRect());
    }
    update(kLampRect.ToQRect());
}

// Works on the settings and not on the boxes, so a caller stores its new index first. Only the
// display interval gives way; the measuring interval is left as chosen.
void CRealModeDlg::CoupleIntervals() {
    const int display = LoadIndex(acqSettings.displayIntervalIndex);
    const int coupled = CoupledDisplayIndex(LoadIndex(acqSettings.measIntervalIndex), display);
    if (coupled == display) return;
    StoreIndex(acqSettings.displayIntervalIndex, coupled);
    SetIndexQuietly(displayIntervalBox_, coupled);
}

// Called where the typed values have to reach the settings: on closing the window and just before
// a START. It does nothing while the edits or the settings belong to a run.
void CRealModeDlg::ReadLimitEdits() {
    // The edits show a run's own values: the settings keep those for the
    // next run (the dial may have reset them since the run began).
    if (editsShowRun_) return;
    // The worker reads the trigger and limits as it starts a run: from a
    // START asked for to the run's start they stay as they are.  The
    // request is read first: the link shows Starting before it takes it.
    if (LinkRequests.realStart.load() != 0 || LinkStatus.realState.load() == RealState::Starting) {
        return;
    }
    // Loaded once, so that trigger, upper and lower limit are read for the same range even if the
    // dial turns meanwhile.
    const int setting = currentSetting.load();
    const auto parse = [setting](CMeasValue& value, const QLineEdit& edit) {
        // The bytes need a name of their own: constData() points into them, and they have to live
        // until Parse returns.
        const QByteArray text = edit.text().toLatin1();
        value.Parse(text.constData(), setting);
    };
    parse(acqSettings.triggerLevel, triggerEdit_);
    parse(acqSettings.upperLimit, upperEdit_);
    parse(acqSettings.lowerLimit, lowerEdit_);
    acqSettings.timeLimit = LeadingInteger(timeLimitEdit_.text());
    acqSettings.displayHold = LeadingInteger(holdEdit_.text());
}

// Replaces whatever stands in the edits, so text not yet taken over by ReadLimitEdits is lost;
// ShowRunOrNextLimits therefore calls it only when a run's values give way.
void CRealModeDlg::WriteLimitEdits() {
    triggerEdit_.setText(QString::fromStdString(acqSettings.triggerLevel.Format()));
    upperEdit_.setText(QString::fromStdString(acqSettings.upperLimit.Format()));
    lowerEdit_.setText(QString::fromStdString(acqSettings.lowerLimit.Format()));
    timeLimitEdit_.setText(QString::asprintf("%d", acqSettings.timeLimit));
    holdEdit_.setText(QString::asprintf("%d", acqSettings.displayHold));
}

void CRealModeDlg::ShowRunOrNextLimits(bool running) {
    // While a run goes on the edits show what it works with, which the
    // settings no longer hold once the dial was turned; after it, what the
    // next START takes.
    const RunLimits run = LastRunLimits();
    // Run number 0 counts as no run, so the edits then keep showing the settings even if the link
    // already reports Running.
    const bool showRun = running && run.run != 0;
    // Every notice comes through here, so the texts are written only on a change; otherwise a
    // refresh would wipe out what the operator is typing. With run 5 on show, further refreshes
    // during run 5 return here, and run 6 or the end of the run goes on.
    if (showRun == editsShowRun_ && (!showRun || run.run == shownRun_)) return;
    // From here on this flag also tells ReadLimitEdits whether the texts belong to a run and must
    // not reach the settings.
    editsShowRun_ = showRun;
    if (!showRun) {
        WriteLimitEdits();
        return;
    }
    shownRun_ = run.run;
    triggerEdit_.setText(QString::fromStdString(run.trigger.Format()));
    upperEdit_.setText(QString::fromStdString(run.upper.Format()));
    lowerEdit_.setText(QString::fromStdString(run.lower.Format()));
    timeLimitEdit_.setText(QString::asprintf("%d", run.timeLimit));
    holdEdit_.setText(QString::asprintf("%d", run.displayHold));
}

// ---- Commands ---------------------------------------------------------------

void CRealModeDlg::OnCancel() {
    // Takes over what was typed before the window goes; without this, edits made since the last
    // START would be lost.
    ReadLimitEdits();
    CloseWindow();
}

void CRealModeDlg::OnFileSave() {
    // The id is fixed before the file dialog opens. Refreshes go on behind it and may make another
    // block current, and the saved mark has to go to the block that was written.
    const std::uint64_t id = currentRealBlockId;
    const int block = BlockIndexOfId(id);
    if (block < 0) return;
    // Only this thread deletes or reorders blocks: the index stays the
    // block's through the file dialog and the write.
    if (SaveDataSet(this, kKindRealBlock, block) == 1) SetSavedById(id, 1);
}

void CRealModeDlg::OnFileRestore() {
    if (RestoreDataSet(this, kKindRealBlock) != 1) return;
    // The first refresh brings the strip to the new block count and may choose a current block by
    // the rules. Only after it does index 0 hold; the second refresh then finds equal counts and
    // keeps that choice.
    RefreshView();
    // The restored block, at index 0, is current; the controls and the
    // interval boxes follow it.
    SetCurrentRealBlockAt(0);
    RefreshView();
    SelectCurrentTab();
    FocusTabStrip();
}

void CRealModeDlg::OnGraph() {
    RunHidden([this] { RunGraphWindow(this); });
    // The graph may have made another block current: the block commands
    // follow it (the run's block is busy).
    RefreshView();
}

void CRealModeDlg::OnStart() {
    // Decided by the state on show, which is what the operator saw when pressing the button; the
    // link's own state is checked only before a START.
    switch (ShownRealState()) {
        case RealState::Ready:
            // Only a link that is ready takes a START: one it has already
            // taken, or an instrument gone, whose notice is still on its
            // way, asks for nothing (a request left behind would start a
            // run of its own later).
            if (LinkRequests.realStart.load() != 0 ||
                LinkStatus.realState.load() != RealState::Ready) {
                break;
            }
            // Has to come before the request: once realStart is set, ReadLimitEdits returns at
            // once, and the run would begin with the old limits.
            ReadLimitEdits();
            LinkRequests.realStart.store(1);
            break;
        // START acts as STOP from the moment the link is starting, so a run can be called off
        // before its first record.
        case RealState::Starting:
        case RealState::Running:
            LinkRequests.realStop.store(1);
            break;
        default:
            break;
    }
}

void CRealModeDlg::OnMeasure() {
    // The rules decide from the link's state and the number of blocks whether the press has an
    // effect; if not, there is nothing to redraw.
    if (rules_.PressMeasure(ShownRealState(), BlockCount())) RefreshView();
}

void CRealModeDlg::OnMeasIntervalChanged(int index) {
    // A combo box without a selection reports -1, and an index equal to the setting is no change.
    if (index < 0 || index == LoadIndex(acqSettings.measIntervalIndex)) return;
    StoreIndex(acqSettings.measIntervalIndex, index);
    CoupleIntervals();
    SetIndexQuietly(measIntervalBox_, LoadIndex(acqSettings.measIntervalIndex));
}

void CRealModeDlg::OnDisplayIntervalChanged(int index) {
    if (index < 0 || index == LoadIndex(acqSettings.displayIntervalIndex)) return;
    StoreIndex(acqSettings.displayIntervalIndex, index);
    CoupleIntervals();
    // The coupling may have overruled the pick, so the index is read back: box and block both get
    // the interval that holds, not the one clicked.
    const int stored = LoadIndex(acqSettings.displayIntervalIndex);
    SetIndexQuietly(displayIntervalBox_, stored);
    const int ms = kDisplayIntervalsMs[static_cast<std::size_t>(stored)];
    // In measure mode the choice is for the next run only, and the order of the test keeps the
    // stored block from being written. Otherwise the block on show takes the new display interval,
    // and its list has to be drawn anew.
    if (rules_.MeasureMode() || !SetDisplayIntervalById(currentRealBlockId, ms)) return;
    RefreshView();
}

// Runs when the tab bar itself changes the selection, as the program's own changes are made with
// signals blocked. It does not leave measure mode; OnTabClicked does that when the button is
// released.
void CRealModeDlg::OnTabSelected(int index) {
    SetCurrentRealBlockAt(index);
    const std::optional<BlockSnapshot> chosen = SnapshotById(currentRealBlockId);
    if (!chosen) return;
    const int meas = MeasIntervalIndex(chosen->measInterval);
    // A negative index means the block's interval is not among the box's choices; the setting then
    // stays as it was.
    if (meas >= 0) StoreIndex(acqSettings.measIntervalIndex, meas);
    CoupleIntervals();
    SetIndexQuietly(measIntervalBox_, LoadIndex(acqSettings.measIntervalIndex));
    FocusTabStrip();
    RefreshView();
}

// Needed besides OnTabSelected because a click on the tab already selected changes no selection
// and sends no currentChanged, yet still has to turn from measuring to browsing.
void CRealModeDlg::OnTabClicked() {
    if (CurrentRealBlockIndex() < 0) return;
    rules_.Browse();
    FocusTabStrip();
    RefreshView();
}

void CRealModeDlg::OnClearBlock() {
    // The block asked about is the one cleared, by its id: refreshes while
    // the question is open may make another block current.
    const std::uint64_t id = currentRealBlockId;
    const int block = BlockIndexOfId(id);
    if (block < 0) return;
    if (ShowAppMessage(this, kMsgClearRealMem, BlockName(block)) != kIdOk) return;
    // Read after the answer, as refreshes may have changed it while the question was open, and
    // before the deletion, as the sum below needs the old index.
    const int current = CurrentRealBlockIndex();
    int blocks = 0;
    const int deleted = DeleteBlockById(id, &blocks);
    // The block went away by itself while the question was open; nothing was deleted, so the
    // selection stays.
    if (deleted < 0) return;
    // Another current block stays current wherever it is now; the deleted
    // one gives way to the block that takes its place.
    int at = deleted;
    // With blocks 0 to 4 and block 2 deleted, current 4 becomes 3 and current 1 stays 1; current
    // 2, or none at all, gives 2, the place of the deleted block.
    if (current >= 0 && current != deleted) at = current > deleted ? current - 1 : current;
    // The number of blocks left is needed too: after deleting the last of five, at is 4 while only
    // 0 to 3 exist.
    SetCurrentRealBlockAt(UsbModeRules::AfterDelete(at, blocks));
    RefreshView();
}

void CRealModeDlg::OnClearRecords() {
    const std::uint64_t id = currentRealBlockId;
    const int block = BlockIndexOfId(id);
    if (block < 0) return;
    if (ShowAppMessage(this, kMsgClearRealRec, BlockName(block)) != kIdOk) return;
    // Goes by id, as the index found before the question may no longer be this block's.
    KeepSelectionById(id);
    RefreshView();
}

// True means the key is used up and the tab bar does not see it. That holds for Left on the first
// tab and Right on the last as well, where nothing moves.
bool CRealModeDlg::OnArrowKey(int key) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int current = CurrentRealBlockIndex();
            const int next = key == Qt::Key_Left ? current - 1 : current + 1;
            // Right from no current block comes to the first.
            if (next >= 0 && next < tabs_.GetItemCount()) {
                // Sets the block first and then the tab: SelectCurrentTab takes its index from the
                // current block, and with signals blocked OnTabSelected does not run.
                SetCurrentRealBlockAt(next);
                SelectCurrentTab();
                RefreshView();
            }
            return true;
        }
        case Qt::Key_Up:
            // A positive count scrolls towards the top, the same sign as in wheelEvent.
            list_.ScrollRows(1);
            return true;
        case Qt::Key_Down:
            list_.ScrollRows(-1);
            return true;
        default:
            return false;
    }
}

// ---- Notices, mouse, keys -------------------------------------------------------

NoticeRedraw CRealModeDlg::RedrawOnNotice() {
    return {.clockBox = &clockBox_, .linkIcon = true};
}

void CRealModeDlg::OnWorkerNotice(std::uint32_t msg, std::uint32_t /*wparam*/,
                                  std::int32_t /*lparam*/) {
    // The parameters are not needed, because the refresh reads store and link afresh; several
    // notices in a row end in the same picture as one.
    if (msg == UWM_REAL_STATE || msg == UWM_REAL_DATA || msg == UWM_REAL_EVENT) {
        RefreshView();
    }
}

bool CRealModeDlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched == &tabs_) {
        switch (e->type()) {
            case QEvent::KeyPress:
                if (tabs_.HasFocus() && OnArrowKey(static_cast<QKeyEvent*>(e)->key())) return true;
                break;
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                    // After the selection change the press made.
                    const bool onTab =
                        tabs_.tabAt(static_cast<QMouseEvent*>(e)->position().toPoint()) >= 0;
                    if (onTab) OnTabClicked();
                }
                break;
            case QEvent::Wheel:
                // The wheel scrolls the list wherever the pointer is.
                wheelEvent(static_cast<QWheelEvent*>(e));
                // Swallowed, because a tab bar left to itself would switch tabs on the wheel.
                return true;
            default:
                break;
        }
    }
    return ProgramWindow::eventFilter(watched, e);
}

void CRealModeDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) list_.OnLeftDown(e->position().toPoint());
    ProgramWindow::mousePressEvent(e);
}

void CRealModeDlg::mouseMoveEvent(QMouseEvent* e) {
    list_.OnMouseMove(e->position().toPoint());
    ProgramWindow::mouseMoveEvent(e);
}

void CRealModeDlg::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) list_.OnLeftUp();
    ProgramWindow::mouseReleaseEvent(e);
}

void CRealModeDlg::wheelEvent(QWheelEvent* e) {
    // A notch of the wheel is 120 units and positive away from the user, so 120 scrolls one row up
    // and -240 two rows down.
    list_.ScrollRows(e->angleDelta().y() / 120);
    e->accept();
}

void CRealModeDlg::resizeEvent(QResizeEvent* e) {
    ProgramWindow::resizeEvent(e);
    // Only the strip, the list and its bar follow the window's size; the panel keeps its fixed
    // places.
    MoveListFrame(ListArea(), &tabs_, &scrollBar_, nullptr);
}

// ---- Paint ----------------------------------------------------------------------

void CRealModeDlg::GiveStartTheFocus() {
    // Not while the operator types into an edit or picks an interval (a
    // notice refreshes the window meanwhile), and never from the paint: a
    // press on a button repaints the window under it, and a focus taken then
    // would swallow the click.
    const QWidget* focus = focusWidget();
    // The element type is spelled out because the list mixes edits and combo boxes, from which no
    // common pointer type can be deduced.
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             &triggerEdit_, &timeLimitEdit_, &upperEdit_, &lowerEdit_, &holdEdit_,
             &measIntervalBox_, &displayIntervalBox_}) {
        // An edit can be hidden with the limits panel; one that is not visible does not keep START
        // from getting the focus.
        if (focus == w && w->isVisible()) return;
    }
    if (startButton_.isEnabled() && !startButton_.hasFocus()) startButton_.setFocus();
}

void CRealModeDlg::ClearFigures(int setting) {
    for (CTextBox* box :
         {&maxBox_, &minBox_, &aveBox_, &recordsBox_, &startTimeBox_, &endTimeBox_}) {
        box->SetText(QString());
    }
    // The value -1 is also what Paint hands the instrument when there is no reading to show.
    faceValue_ = CMeasValue(-1.0f, setting);
}

// Fills the figure boxes, faceValue_ and the scroll bar as well as drawing the list, so it runs on
// every paint, even one that does not touch the list.
void CRealModeDlg::PaintRecordList(QPainter& p, const QRegion& region) {
    const int setting = currentSetting.load();
    const ListPicture& pic = list_.Gather(currentRealBlockId, ListArea());
    if (pic.block < 0) {
        ClearFigures(setting);
        return;
    }
    if (pic.records < 1) return;

    // Only the drawing is skipped for a region outside the list; the figures and the scroll bar
    // below are still brought up to date.
    if (region.intersects(pic.area.ToQRect())) list_.Draw(p);

    // In measure mode the list stays on view, but its figures belong to a finished look at the
    // block and are blanked.
    if (rules_.MeasureMode()) {
        ClearFigures(setting);
    } else {
        const ListValueTexts t = ValueTexts(pic);
        maxBox_.SetText(t.max);
        minBox_.SetText(t.min);
        aveBox_.SetText(t.ave);
        recordsBox_.SetText(t.records);
        startTimeBox_.SetText(t.start);
        endTimeBox_.SetText(t.end);
        faceValue_ = CMeasValue(t.face);
    }

    // The scroll bar as the picture has it.
    const QSignalBlocker quiet(scrollBar_);
    if (pic.rows >= pic.page) {
        // Qt's maximum is the last start position, while scrollMax counts to the end of the last
        // page: scrollMax 99 with a page of 20 gives 80, the page from 80 to 99.
        const int last = std::max(0, pic.scrollMax - pic.page + 1);
        scrollBar_.setRange(0, last);
        scrollBar_.setPageStep(std::max(1, pic.page));
        scrollBar_.setSingleStep(1);
        scrollBar_.setValue(std::clamp(pic.scrollPos, 0, last));
    }
    scrollBar_.setEnabled(pic.scrollEnabled);
}

void CRealModeDlg::Paint(QPainter& p, QPaintEvent* e) {
    const Colour bg = ColourOf(ColourId::W_REAL_COLOR_BG);
    const Rect client = Rect::FromQRect(rect());
    const Rect area = ListArea();
    FillSolid(p, client, SysColour(SysRole::ButtonFace));
    FillSolid(p, Rect{0, 0, kPanelRight, client.bottom}, bg);
    DrawListEdge(p, area, client);
    // Has to precede the instrument and the boxes, since it sets faceValue_ and the texts they
    // draw; the other way round they would lag one paint behind.
    PaintRecordList(p, e->region());

    const bool showValue = currentRealBlockId != 0 && !rules_.MeasureMode();
    DrawInstrument(p, showValue ? faceValue_ : CMeasValue(-1.0f, currentSetting.load()), bg);
    // Sets the text of clockBox_, so it comes before the loop that draws it.
    UpdateClockText(clockBox_);

    for (const CTextBox* box :
         {&clockBox_, &maxCaption_, &maxBox_, &minCaption_, &minBox_, &aveCaption_, &aveBox_,
          &startCaption_, &startTimeBox_, &endCaption_, &endTimeBox_, &recordsBox_,
          &recordsCaption_, &measIntervalCaption_, &displayIntervalCaption_}) {
        box->Draw(p);
    }
    if (LimitsPanelShown()) {
        const Colour warn = ColourOf(ColourId::W_MAIN_COLOR_WARN);
        // Loaded once, so that the three wells are coloured from the same set of event bits.
        const int event = ShownStates.event.load();
        for (const CTextBox* box :
             {&triggerCaption1_, &triggerCaption2_, &limitCaption1_, &limitCaption2_,
              &alarmCaption_, &upperCaption_, &lowerCaption_}) {
            box->Draw(p);
        }
        triggerWell_.Draw(p, (event & kEventNotRecording) ? warn : kSysColour);
        limitWell_.Draw(p);
        upperWell_.Draw(p, (event & kEventAboveUpper) ? warn : kSysColour);
        lowerWell_.Draw(p, (event & kEventBelowLower) ? warn : kSysColour);
    }
    holdCaption_.Draw(p);
    // Drawn after its caption, whose rectangle reaches down to 436 and so 6 pixels into the well
    // that begins at 430.
    holdWell_.Draw(p);
}

}  // namespace korvin::ui
