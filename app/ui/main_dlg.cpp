/*
 * Builds the program's main window, 640 x 450, and keeps what it shows in step with the link
 * worker. Widgets handle input, while the instrument face, dial, text boxes and labels are painted
 * by Paint, so changing one of those needs an update() of its area. The window talks to the worker
 * through shared state: it stores flags in LinkRequests and reads LinkStatus and ShownStates, and
 * OnWorkerNotice repaints what differs from the last look. Mode buttons run other windows modally,
 * with the typed analog scale taken over first. On a real instrument it also looks for the device
 * and says why none answers.
 */
#include "app/ui/main_dlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include "app/data/acq_settings.h"
#include "app/data/meas_tables.h"
#include "app/data/meas_value.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/shell/placement_widget.h"
#include "app/shell/text_format.h"
#include "app/ui/about_dlg.h"
#include "app/ui/access_offer.h"
#include "app/ui/choose_instrument_dlg.h"
#include "app/ui/clock_text.h"
#include "app/ui/confirm_save.h"
#include "app/ui/device_watch.h"
#include "app/ui/dial.h"
#include "app/ui/dial_geometry.h"
#include "app/ui/instrument.h"
#include "app/ui/notice.h"
#include "app/ui/number_filter.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/profile_lookup.h"
#include "usblib/simulator_choice.h"
#include "usblib/usb_id.h"

namespace korvin::ui {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 450;
// Lies 4 pixels inside the analog frame box on each side: the frame is 342 to 420 by 198 to 224,
// the edit 346 to 416 by 202 to 220. Move both together.
constexpr Rect kAnalogEditRect{346, 202, 346 + 70, 202 + 18};
// Right edge of the column of the instrument face, the clock line and the
// dial (the buttons start there).
constexpr int kLeftColumnRight = 234;
// Beside the USB Mode button, in the column of the count boxes.
constexpr Rect kRunMarkRect{444, 38, 582, 64};
// Why no instrument answers: in the free area right of the dial, below the
// analog output row.
constexpr Rect kAbsenceRect{234, 240, 628, 330};

}  // namespace

CMainDlg::CMainDlg(QWidget* parent) : ProgramWindow(kSlotMain, parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Qt no longer clears the background before a paint, so Paint has to cover the whole client
    // area itself; its first fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The window itself is no stop of the Tab cycle: keys it handles (the
    // dial, F1) reach it from whichever control has the focus.
    setFocusPolicy(Qt::NoFocus);
    InitDialog();
}

// The buttons and the edit are members and at the same time Qt children of the window. Members are
// destroyed before the base class and leave the child list as they go, so Qt does not delete them
// again. deviceWatch_ is made with new and goes as a child.
CMainDlg::~CMainDlg() = default;

// The order matters: CreateMembers sets up the controls that the scale text, the tab order and the
// enabling below work on, and the device watch is connected only when the window is ready to
// react.
void CMainDlg::InitDialog() {
    // 640 x 450 with the frame; the client area takes what the frame leaves,
    // and the window keeps only its position.
    OpenWindow(Text(TextId::W_MAIN_TITLE), QSize(kWidth, kHeight));

    CreateMembers();
    ShowAnalogOutputScale();

    // Keyboard order: USB Mode, Standard, Average, time sync, edit, Exit.
    usbModeButton_.Show(nullptr);
    stdModeButton_.Show(&usbModeButton_);
    aveModeButton_.Show(&stdModeButton_);
    timeSyncButton_.Show(&aveModeButton_);
    // The edit is a plain line edit without the buttons' Show, so its place, tab order and
    // visibility are set by hand here.
    analogEdit_.setGeometry(kAnalogEditRect.ToQRect());
    QWidget::setTabOrder(&timeSyncButton_, &analogEdit_);
    analogEdit_.show();
    exitButton_.Show(&analogEdit_);

    UpdateTimeSyncEnabled();
    // The factories are asked once, so a mode window must be registered before this window is
    // built; otherwise its button stays disabled.
    usbModeButton_.setEnabled(bool(GetModeWindowFactory(ModeWindow::UsbMode)));
    stdModeButton_.setEnabled(bool(GetModeWindowFactory(ModeWindow::StandardMemory)));
    aveModeButton_.setEnabled(bool(GetModeWindowFactory(ModeWindow::AverageMemory)));

    deviceWatch_ = new DeviceChangeWatch(this);
    connect(deviceWatch_, &DeviceChangeWatch::devicesChanged, this, [this] { OnDevicesChanged(); });

    // On the simulator the program stays as it is: no device list, no
    // choice, no reasons.
    realInstrument_ =
        korvinusb::SimulatorSettingFromEnvironment().choice == korvinusb::SimulatorChoice::kOff;
    // accessOffer_ exists only on a real instrument. OfferAccess uses it without a null check,
    // which holds because each of its callers returns first when realInstrument_ is false.
    if (realInstrument_) {
        accessOffer_ = new AccessOffer(this);
        connect(accessOffer_, &AccessOffer::installed, this, [this] {
            // Stored before connect, so that a worker that sees the connect request finds the
            // reopen request already set.
            LinkRequests.reopen.store(1);
            LinkRequests.connect.store(1);
            LookForInstrument();
        });
        LookForInstrument();
    }
}

// Creates the controls and boxes without showing the widgets; InitDialog does that in keyboard
// order. The boxes and labels get no parent because they are not child widgets: Paint draws them.
void CMainDlg::CreateMembers() {
    const QFont& cap = CaptionFont();
    const QFont& num = NumericFont();
    const Colour mainFace = ColourOf(ColourId::W_MAIN_COLOR_FACE);
    const Colour mainBg = ColourOf(ColourId::W_MAIN_COLOR_BG);

    clockBox_.Create(&num, Rect{12, 6, 222, 32}, QString(), true, kAlignCenter, mainBg);
    exitButton_.Create(&cap, Text(TextId::BUTTON_EXIT), Rect{234, 6, 432, 32}, this, kIdExit,
                       mainFace, mainBg);
    usbModeButton_.Create(&cap, Text(TextId::BUTTON_REAL_MODE), Rect{234, 38, 432, 64}, this,
                          kIdUsbMode, ColourOf(ColourId::W_REAL_COLOR_FACE),
                          ColourOf(ColourId::W_REAL_COLOR_BG));
    stdModeButton_.Create(&cap, Text(TextId::BUTTON_SNGL_MODE), Rect{234, 70, 432, 96}, this,
                          kIdStdMode, ColourOf(ColourId::W_SINGLE_COLOR_FACE),
                          ColourOf(ColourId::W_SINGLE_COLOR_BG));
    stdCountBox_.Create(&num, Rect{444, 70, 492, 96}, QStringLiteral("0"), true, kAlignRight,
                        mainBg);
    stdLabel_.Create(&cap, Rect{504, 70, 582, 96}, Text(TextId::CAPTION_BLK), false, kAlignLeft,
                     mainBg);
    aveModeButton_.Create(&cap, Text(TextId::BUTTON_MULT_MODE), Rect{234, 102, 432, 128}, this,
                          kIdAveMode, ColourOf(ColourId::W_MULTIPLE_COLOR_FACE),
                          ColourOf(ColourId::W_MULTIPLE_COLOR_BG));
    aveCountBox_.Create(&num, Rect{444, 102, 492, 128}, QStringLiteral("0"), true, kAlignRight,
                        mainBg);
    aveLabel_.Create(&cap, Rect{504, 102, 582, 128}, Text(TextId::CAPTION_BLK), false, kAlignLeft,
                     mainBg);
    timeSyncButton_.Create(&cap, Text(TextId::BUTTON_TIME_SYNC), Rect{234, 166, 432, 192}, this,
                           kIdTimeSync, mainFace, mainBg);
    analogLabel_.Create(&cap, Rect{234, 198, 330, 224}, Text(TextId::CAPTION_ANA_OUT), false,
                        kAlignCenter, mainBg);
    analogFrame_.Create(&cap, Rect{342, 198, 420, 224}, QString(), true, kAlignCenter, kWhite);

    analogEdit_.hide();
    analogEdit_.setParent(this);
    analogEdit_.setObjectName(QStringLiteral("analogEdit"));
    analogEdit_.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The frame comes from analogFrame_, the white box painted around the edit.
    analogEdit_.setFrame(false);
    analogEdit_.setFocusPolicy(Qt::StrongFocus);
    analogEdit_.setFont(num);
    analogEdit_.installEventFilter(this);
    // textChanged also comes for text set by the program, so the scale written by
    // ShowAnalogOutputScale passes through the same filter as typed text.
    connect(&analogEdit_, &QLineEdit::textChanged, this,
            [this] { FilterNumberEdit(&analogEdit_, false); });

    analogUnitBox_.Create(&cap, Rect{432, 198, 582, 224}, QString(), false, kAlignLeft, mainBg);
    runMark_.Create(&cap, kRunMarkRect, Text(TextId::CAPTION_RUN_GOING), true, kAlignCenter,
                    mainBg);

    for (CColorButton* b :
         {&exitButton_, &usbModeButton_, &stdModeButton_, &aveModeButton_, &timeSyncButton_}) {
        // The filter sees the arrow keys before the button does. Without it Qt would use them to
        // move the focus between the buttons instead of turning the dial.
        b->installEventFilter(this);
    }
    connect(&timeSyncButton_, &QPushButton::clicked, this, [] { LinkRequests.timeSync.store(1); });
    connect(&usbModeButton_, &QPushButton::clicked, this,
            [this] { OpenModeWindow(ModeWindow::UsbMode); });
    connect(&stdModeButton_, &QPushButton::clicked, this,
            [this] { OpenModeWindow(ModeWindow::StandardMemory); });
    connect(&aveModeButton_, &QPushButton::clicked, this,
            [this] { OpenModeWindow(ModeWindow::AverageMemory); });
    connect(&exitButton_, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Writes the full-scale value of the current setting into the edit and its unit beside it. This
// replaces whatever the operator has typed, so it is called only when the setting has changed, and
// once at the start.
void CMainDlg::ShowAnalogOutputScale() {
    int s = currentSetting.load();
    // s indexes kMeasSettings below; a setting outside 0 to kSettingCount - 1 falls back to entry
    // 0.
    if (s < 0 || s >= kSettingCount) s = 0;
    const CMeasValue full(kMeasSettings[s].rawMax, s);
    analogEdit_.setText(QString::fromStdString(full.Format()));
    analogUnitBox_.SetText(QString::fromLatin1(kUnitNames[kMeasSettings[s].unitIndex]) +
                           QStringLiteral(" / 1V"));
    // The edit repaints itself, but the unit box is only painted and needs this.
    update(analogUnitBox_.GetRect().ToQRect());
}

// Typed text has no effect on acqSettings until this runs, which is when a mode window is about to
// open.
void CMainDlg::TakeAnalogOutputEdit() {
    const QByteArray text = analogEdit_.text().toLatin1();
    acqSettings.analogScale.Parse(text.constData(), currentSetting.load());
}

void CMainDlg::OpenModeWindow(ModeWindow which) {
    const ModeWindowFactory& factory = GetModeWindowFactory(which);
    if (!factory) return;
    // Before the factory runs, so that the new window already finds the typed scale in
    // acqSettings.
    TakeAnalogOutputEdit();
    std::unique_ptr<QDialog> window = factory(this);
    if (!window) return;
    RunHidden([&] { window->exec(); });
    // The mode window is destroyed before this one is brought up to date. The connection may have
    // changed while it ran, hence the fresh look at the time sync button.
    window.reset();
    UpdateTimeSyncEnabled();
    update();
}

// Ends the program only if the save questions allow it; a 0 leaves the window open. A saver set in
// saver_ takes the place of the CSV one.
void CMainDlg::OnCancel() {
    const int mayEnd = saver_ ? ConfirmSaveAll(this, *saver_) : ConfirmSaveAll(this);
    if (!mayEnd) return;
    CloseWindow();
}

// Skips the save offer, so unsaved data sets are neither asked about nor written.
void CMainDlg::EndWithoutQuestions() {
    CloseWindow();
}

void CMainDlg::OnDevicesChanged() {
    // Requested before the look: while the request is pending, AbsenceText holds back the
    // handshake message for an attached device, so it does not show before the worker has tried.
    // The request is made on the simulator too, where the look returns at once.
    LinkRequests.connect.store(1);
    LookForInstrument();
}

void CMainDlg::LookForInstrument() {
    if (!realInstrument_) return;
    look_ = korvinusb::LookForInstrument(korvinusb::ChosenUsbId(), korvinusb::ListUsbDevices());
    UpdateAbsence();
    // Not while the operator is choosing (the dialog says it there), nor
    // before the window shows (the start offers it then).
    if (isVisible()) OfferAccess(false);
}

// shownAbsence_ is the text Paint draws. When the connection comes up the new text is empty,
// differs from the old one, and the repaint of the area wipes the message.
void CMainDlg::UpdateAbsence() {
    const QString absence = AbsenceText();
    if (absence == shownAbsence_) return;
    shownAbsence_ = absence;
    update(kAbsenceRect.ToQRect());
}

void CMainDlg::OfferAccess(bool again) {
    if (look_.look != korvinusb::InstrumentLook::kNoAccess || choosing_) return;
    const QString id = QString::fromStdString(korvinusb::FormatUsbId(look_.device.id));
    // Runs from the event loop after the caller has returned, so the look and choosing_ are tested
    // again: either may have changed by then. With this as context, the call is dropped if the
    // window is destroyed first.
    QTimer::singleShot(0, this, [this, id, again] {
        if (look_.look == korvinusb::InstrumentLook::kNoAccess && !choosing_)
            accessOffer_->Offer(id, again);
    });
}

QString CMainDlg::AbsenceText() const {
    // A live connection outranks the last look, which may be older.
    if (!realInstrument_ || ShownStates.connection.load() == 1) return {};
    const QString id = QString::fromStdString(look_.id.text);
    switch (look_.look) {
        case korvinusb::InstrumentLook::kIdNotSet:
            return Text(TextId::LINK_ID_NOT_SET);
        case korvinusb::InstrumentLook::kNotAttached:
            return FormatAppText(TextId::LINK_NOT_ATTACHED, {id});
        case korvinusb::InstrumentLook::kNoAccess:
            return FormatAppText(TextId::LINK_NO_ACCESS, {id});
        case korvinusb::InstrumentLook::kAttached:
            break;
    }
    // Attached and open to this user: it failed only once the worker has
    // tried and given up.
    if (LinkStatus.connState.load() != ConnState::Idle || LinkRequests.connect.load() != 0)
        return {};
    return FormatAppText(TextId::LINK_HANDSHAKE, {id});
}

void CMainDlg::ChooseInstrument() {
    if (!realInstrument_ || choosing_) return;
    // The dialog runs its own event loop, in which device changes still arrive and call
    // LookForInstrument. The flag keeps those from raising an access offer over the dialog and
    // stops a second dialog from opening.
    choosing_ = true;
    ChooseInstrumentDialog dialog(this, {}, deviceWatch_);
    const bool chosen = dialog.exec() == QDialog::Accepted;
    // The new look is taken while still choosing, so that the access offer
    // comes once, below.
    if (chosen) LookForInstrument();
    choosing_ = false;
    if (chosen) OfferAccess(true);
}

// Takes no new look: the access offer rests on the look_ that InitDialog or a later device change
// left.
void CMainDlg::OfferChoiceAtStart() {
    if (!realInstrument_) return;
    if (korvinusb::ChosenUsbId().source == korvinusb::UsbIdSource::kNone) {
        ChooseInstrument();
    } else {
        OfferAccess(false);
    }
}

void CMainDlg::showEvent(QShowEvent* e) {
    ProgramWindow::showEvent(e);
    // Only the first show sets the focus; when the window comes back after a mode window, the
    // focus is left alone.
    if (focusSet_) return;
    focusSet_ = true;
    // The first focus is the same on every start: the first mode button
    // that opens something, else Exit.  Time Synchronize is enabled only
    // once the instrument answers, and the edit would take the arrow keys
    // from the dial.
    for (CColorButton* b : {&usbModeButton_, &stdModeButton_, &aveModeButton_, &exitButton_}) {
        if (b->isEnabled()) {
            b->setFocus(Qt::ActiveWindowFocusReason);
            break;
        }
    }
}

void CMainDlg::UpdateTimeSyncEnabled() {
    timeSyncButton_.setEnabled(ShownStates.connection.load() == 1);
}

void CMainDlg::BringToFront() {
    // raise() does not restore a minimized window, so that comes first.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

NoticeRedraw CMainDlg::RedrawOnNotice() {
    return {.clockBox = &clockBox_, .linkIcon = true, .box1 = &stdCountBox_, .box2 = &aveCountBox_};
}

bool CMainDlg::RunGoing() {
    // Starting and stopping count as going, so the mark stays up until the run has really ended.
    switch (ShownStates.realState.load()) {
        case RealState::Starting:
        case RealState::Running:
        case RealState::Stopping:
            return true;
        default:
            return false;
    }
}

CMainDlg::ShownValues CMainDlg::CurrentValues() {
    // Filled by position, so the order must match the members of ShownValues.
    return {LinkStatus.lowBattery.load(), LinkStatus.stdCount.load(),
            LinkStatus.stdHasData.load(), LinkStatus.aveCount.load(),
            LinkStatus.aveHasData.load(), RunGoing()};
}

// Repaints only what differs from the last look. If stdCount goes from 4 to 5, just its box is
// updated; that starts at x = 444, right of the left column, so Paint leaves out the face and the
// dial.
void CMainDlg::InvalidateChangedValues() {
    const ShownValues now = CurrentValues();
    if (now == shown_) return;
    if (now.lowBattery != shown_.lowBattery) update(kLowBatteryRect.ToQRect());
    if (now.stdCount != shown_.stdCount || now.stdHasData != shown_.stdHasData) {
        update(stdCountBox_.GetRect().ToQRect());
    }
    if (now.aveCount != shown_.aveCount || now.aveHasData != shown_.aveHasData) {
        update(aveCountBox_.GetRect().ToQRect());
    }
    if (now.runGoing != shown_.runGoing) update(kRunMarkRect.ToQRect());
    shown_ = now;
}

void CMainDlg::OnWorkerNotice(std::uint32_t msg, std::uint32_t /*wparam*/,
                              std::int32_t /*lparam*/) {
    // The worker changes these values before or after the notices that
    // follow them; whatever changed since the last look is repainted.
    InvalidateChangedValues();
    if (msg == UWM_CONNECTION) {
        UpdateTimeSyncEnabled();
        UpdateAbsence();
    } else if (msg == UWM_ACTIVATE) {
        BringToFront();
    }
}

bool CMainDlg::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent*>(e)->pos();
        const QString absence = AbsenceText();
        if (!absence.isEmpty() &&
            (kLinkIconRect.ToQRect().contains(at) || kAbsenceRect.ToQRect().contains(at))) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), absence, this);
        } else {
            QToolTip::hideText();
            // Tells Qt that no tip was shown at this spot.
            e->ignore();
        }
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_F1) {
            ShowAbout();
            return true;
        }
        // Gets the keys that the focused control left unused, such as Up and Down from the edit;
        // dialLocked_ keeps those from turning the dial.
        if (HandleDialKey(key->key())) return true;
    }
    return ProgramWindow::event(e);
}

bool CMainDlg::HandleDialKey(int key) {
    // Set while the edit has the focus, where the arrow keys belong to the caret.
    if (dialLocked_) return false;
    switch (key) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            NextDialPosition(this);
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            PrevDialPosition(this);
            break;
        default:
            return false;
    }
    ShowAnalogOutputScale();
    return true;
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* e) {
    // Keys reach the focused control first; the dial's keys and F1 are the
    // window's, whichever control has the focus.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Tested before the dial keys and apart from the lock, so F1 also works from the edit.
        if (key->key() == Qt::Key_F1) {
            ShowAbout();
            return true;
        }
        if (HandleDialKey(key->key())) return true;
    } else if (watched == &analogEdit_) {
        // Both events still go on to the edit. Switching to another program takes the focus and
        // unlocks the dial; coming back to the edit locks it again.
        if (e->type() == QEvent::FocusIn) dialLocked_ = 1;
        if (e->type() == QEvent::FocusOut) dialLocked_ = 0;
    }
    return ProgramWindow::eventFilter(watched, e);
}

void CMainDlg::mouseReleaseEvent(QMouseEvent* e) {
    // HitTestDial gives 1 only when the selection changed, so a click on the position already
    // selected keeps a typed scale. The mouse turns the dial even while the edit has the focus.
    if (e->button() == Qt::LeftButton && HitTestDial(this, e->position().toPoint())) {
        ShowAnalogOutputScale();
    }
    ProgramWindow::mouseReleaseEvent(e);
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QAction* about = menu.addAction(QString::fromLatin1(kAboutMenuText));
    QAction* choose = nullptr;
    if (realInstrument_) choose = menu.addAction(Text(TextId::W_CHOOSE_MENU));
    QAction* picked = menu.exec(e->globalPos());
    // Has to come before the comparisons: on the simulator choose is null as well and would match
    // a dismissed menu.
    if (picked == nullptr) return;
    if (picked == about) {
        ShowAbout();
    } else if (picked == choose) {
        ChooseInstrument();
    }
}

void CMainDlg::ShowAbout() {
    ShownStates.syncState.store(SyncState::Idle);
    CAboutDlg about(this);
    about.exec();
    update(clockBox_.GetRect().ToQRect());
}

void CMainDlg::Paint(QPainter& p, QPaintEvent* e) {
    const Colour bg = ColourOf(ColourId::W_MAIN_COLOR_BG);
    FillSolid(p, Rect::FromQRect(rect()), bg);
    p.setPen(Gdi().blackPen);
    p.setBrush(Gdi().whiteBrush);

    // The instrument face and the dial fill the column left of the buttons
    // and are the costly part: a repaint to the right of it (the edit's
    // caret, a count box) leaves them out, the clip would drop them anyway.
    const bool leftColumn = e->rect().left() < kLeftColumnRight;
    if (leftColumn) {
        // Raw code -1 makes the display show dashes, as this window has no measured value to show.
        const CMeasValue noValue(-1.0f, currentSetting.load());
        DrawInstrument(p, noValue, bg);
    }
    UpdateClockText(clockBox_);
    if (leftColumn) {
        DrawFunctionDial(p);
        clockBox_.Draw(p);
    }

    const Colour warn = ColourOf(ColourId::W_MAIN_COLOR_WARN);
    // Read afresh here and not taken from shown_, so each paint shows the newest count.
    stdCountBox_.SetText(QString::number(LinkStatus.stdCount.load()));
    stdCountBox_.Draw(p, LinkStatus.stdHasData.load() ? warn : kSysColour);
    stdLabel_.Draw(p);
    aveCountBox_.SetText(QString::number(LinkStatus.aveCount.load()));
    aveCountBox_.Draw(p, LinkStatus.aveHasData.load() ? warn : kSysColour);
    aveLabel_.Draw(p);

    analogLabel_.Draw(p);
    analogFrame_.Draw(p);
    analogUnitBox_.Draw(p);
    if (RunGoing()) runMark_.Draw(p, warn);

    p.setPen(Gdi().blackPen);
    // QPainter draws the end point too, so the line covers x = 252 to 599.
    p.drawLine(QPoint(252, 144), QPoint(600 - 1, 144));

    // Draws the stored text, not a new AbsenceText(): a repaint of part of the area would
    // otherwise mix pieces of two messages.
    if (!shownAbsence_.isEmpty()) {
        p.setFont(CaptionFont());
        p.setPen(Gdi().blackPen);
        p.drawText(kAbsenceRect.ToQRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   shownAbsence_);
    }
}

}  // namespace korvin::ui
