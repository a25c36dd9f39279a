/*
 * Lists the attached USB devices, lets one be picked, tests it through a child process and stores
 * its id. Refresh rebuilds devices_ and the rows together, and a row is tied to its device by the
 * path kept in it, so a pick survives a new listing. StartTest launches the probe and returns; its
 * end, its failure to start and the watchdog's kill come back through EndTest, which sets the
 * verdict. A non-null probe_ is what marks a test as running. accept stores the id first and only
 * then raises the worker's requests.
 */
#include "app/ui/choose_instrument_dlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/link/link_state.h"
#include "app/shell/profile.h"
#include "app/shell/text_format.h"
#include "app/ui/device_watch.h"
#include "app/ui/profile_lookup.h"
#include "app/ui/ui_port.h"
#include "usblib/usb_id.h"

namespace korvin::ui {
namespace {

// A probe that has not ended by then is ended: its transfers are bounded
// (a few seconds each), so it has hung.
constexpr int kProbeWatchdogMs = 30000;
// Item data role, used on column 0, that holds the device's path.
constexpr int kPathRole = Qt::UserRole + 1;

QString Id(const korvinusb::UsbDeviceEntry& d) {
    return QString::fromStdString(korvinusb::FormatUsbId(d.id));
}

// The id of this run, when it is a valid one.
bool ChosenId(korvinusb::UsbId* id) {
    // On false the callers leave id unread: each tests the result before comparing.
    return korvinusb::ParseUsbId(korvinusb::ChosenUsbId().text, id);
}

}  // namespace

ChooseInstrumentDialog::ChooseInstrumentDialog(QWidget* parent, Lister lister,
                                               DeviceChangeWatch* watch)
    : QDialog(parent), lister_(std::move(lister)), probeProgram_(FindProbeProgram()) {
    if (!lister_) lister_ = [] { return korvinusb::ListUsbDevices(); };
    setWindowTitle(Text(TextId::W_CHOOSE_TITLE));
    setObjectName(QStringLiteral("chooseInstrument"));
    // As the program's other dialogs: title, system menu and close button;
    // a fixed size, never minimised or maximised.
    setWindowFlags(kBoxFrameFlags);

    auto* intro = new QLabel(Text(TextId::W_CHOOSE_INTRO), this);
    intro->setWordWrap(true);
    envNote_ = new QLabel(this);
    envNote_->setWordWrap(true);
    const korvinusb::UsbIdChoice chosen = korvinusb::ChosenUsbId();
    envNote_->setVisible(chosen.source == korvinusb::UsbIdSource::kEnvironment);
    envNote_->setText(FormatAppText(TextId::W_CHOOSE_ENV, {QString::fromStdString(chosen.text)}));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("devices"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderLabels({Text(TextId::W_CHOOSE_COL_ID), Text(TextId::W_CHOOSE_COL_DEVICE),
                            Text(TextId::W_CHOOSE_COL_PLACE), Text(TextId::W_CHOOSE_COL_NOTE)});
    list_->header()->setStretchLastSection(true);
    list_->setMinimumSize(600, 200);

    verdict_ = new QLabel(Text(TextId::W_CHOOSE_PICK), this);
    verdict_->setObjectName(QStringLiteral("verdict"));
    verdict_->setWordWrap(true);
    // Room for three lines, since the dialog's size is fixed below and verdicts differ in length.
    verdict_->setMinimumHeight(verdict_->fontMetrics().lineSpacing() * 3);
    verdict_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    testButton_ = new QPushButton(Text(TextId::W_CHOOSE_TEST), this);
    okButton_ = new QPushButton(Text(TextId::W_CHOOSE_OK), this);
    cancelButton_ = new QPushButton(Text(TextId::W_CHOOSE_CANCEL), this);
    okButton_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(testButton_);
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(envNote_);
    layout->addWidget(list_, 1);
    layout->addWidget(verdict_);
    layout->addLayout(buttons);

    connect(list_, &QTreeWidget::currentItemChanged, this, [this] {
        // During a test the line keeps its text when the pick moves; EndTest replaces it.
        if (!Testing()) verdict_->setText(Text(TextId::W_CHOOSE_PICK));
        UpdateButtons();
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(testButton_, &QPushButton::clicked, this, [this] { StartTest(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });

    if (watch == nullptr) watch = new DeviceChangeWatch(this);
    connect(watch, &DeviceChangeWatch::devicesChanged, this, [this] { Refresh(); });

    // Fills devices_ and the rows, which the picks below search; the connections above are already
    // live, so a pick made here also updates the verdict and the buttons.
    Refresh();
    // The pick starts on the chosen instrument, else on the first device
    // that looks like one.
    korvinusb::UsbId id;
    const bool haveId = ChosenId(&id);
    for (const korvinusb::UsbDeviceEntry& d : devices_) {
        if (haveId && d.id == id) {
            Pick(d.path);
            break;
        }
    }
    // Also reached with a valid id whose device is not attached.
    if (list_->currentItem() == nullptr) {
        for (const korvinusb::UsbDeviceEntry& d : devices_) {
            if (d.instrument) {
                Pick(d.path);
                break;
            }
        }
    }
    UpdateButtons();
    setFixedSize(sizeHint().expandedTo(QSize(760, 400)));
}

ChooseInstrumentDialog::~ChooseInstrumentDialog() {
    if (probe_ != nullptr) {
        // Without this the kill would bring finished, and with it EndTest, into a dialog being
        // destroyed.
        probe_->disconnect(this);
        probe_->kill();
        // Waits up to two seconds for the process to end, as a QProcess should not be destroyed
        // while it runs.
        probe_->waitForFinished(2000);
    }
}

QString ChooseInstrumentDialog::FindProbeProgram() {
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {here + QStringLiteral("/korvin-probe"),
                                     here + QStringLiteral("/../tools/korvin-probe")}) {
        const QFileInfo info(candidate);
        // Resolves the ".." of the second candidate and symbolic links.
        if (info.isFile() && info.isExecutable()) return info.canonicalFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("korvin-probe"));
}

QString ChooseInstrumentDialog::DeviceName(const korvinusb::UsbDeviceEntry& d) const {
    QString name = QString::fromStdString(d.manufacturer);
    if (!d.product.empty()) {
        if (!name.isEmpty()) name += QLatin1Char(' ');
        name += QString::fromStdString(d.product);
    }
    return name.isEmpty() ? Text(TextId::W_CHOOSE_UNNAMED) : name;
}

void ChooseInstrumentDialog::Refresh() {
    // Read before clear(), which deletes the items.
    const QTreeWidgetItem* current = list_->currentItem();
    const QString pickedPath =
        current != nullptr ? current->data(0, kPathRole).toString() : QString();
    devices_ = lister_();
    korvinusb::UsbId chosen;
    const bool haveId = ChosenId(&chosen);
    list_->clear();
    for (const korvinusb::UsbDeviceEntry& d : devices_) {
        QStringList notes;
        if (d.instrument) notes << Text(TextId::W_CHOOSE_LOOKS_LIKE);
        if (haveId && d.id == chosen) notes << Text(TextId::W_CHOOSE_CHOSEN);
        // Most nodes are root's on a desktop: no access is news only for
        // the devices that may be the instrument.
        const bool candidate = d.instrument || (haveId && d.id == chosen);
        if (!d.accessible && candidate) notes << Text(TextId::W_CHOOSE_NO_ACCESS);
        auto* item = new QTreeWidgetItem(
            list_, {Id(d), DeviceName(d),
                    FormatAppText(TextId::W_CHOOSE_PLACE,
                                  {static_cast<long long>(d.bus), QString::fromStdString(d.port)}),
                    notes.join(QStringLiteral(", "))});
        item->setData(0, kPathRole, QString::fromStdString(d.path));
        if (d.instrument) {
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int c = 0; c < 4; ++c) item->setFont(c, bold);
        }
    }
    // The fourth column, the notes, stretches over the rest.
    for (int c = 0; c < 3; ++c) list_->resizeColumnToContents(c);
    // No row matches when the device has gone; Pick then changes nothing.
    if (!pickedPath.isEmpty()) Pick(pickedPath.toStdString());
    if (devices_.empty() && !Testing()) verdict_->setText(Text(TextId::W_CHOOSE_NONE));
    UpdateButtons();
}

bool ChooseInstrumentDialog::Pick(const std::string& path) {
    const QString wanted = QString::fromStdString(path);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(0, kPathRole).toString() == wanted) {
            list_->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

// The pointer leads into devices_ and holds only until the next listing replaces it.
const korvinusb::UsbDeviceEntry* ChooseInstrumentDialog::Picked() const {
    const QTreeWidgetItem* item = list_->currentItem();
    if (item == nullptr) return nullptr;
    const std::string path = item->data(0, kPathRole).toString().toStdString();
    for (const korvinusb::UsbDeviceEntry& d : devices_) {
        if (d.path == path) return &d;
    }
    return nullptr;
}

QString ChooseInstrumentDialog::Verdict() const {
    return verdict_->text();
}

bool ChooseInstrumentDialog::Testing() const {
    return probe_ != nullptr;
}

void ChooseInstrumentDialog::UpdateButtons() {
    const bool picked = Picked() != nullptr;
    testButton_->setEnabled(picked && !Testing());
    // OK does not depend on a test, finished or running.
    okButton_->setEnabled(picked);
}

void ChooseInstrumentDialog::StartTest() {
    const korvinusb::UsbDeviceEntry* d = Picked();
    if (d == nullptr || Testing()) return;
    const QString id = Id(*d);
    testedName_ = id + QLatin1Char(' ') + DeviceName(*d);
    // Kept apart from the pick, which may move or vanish with a refresh before the test ends.
    testedPath_ = d->path;
    korvinusb::UsbId chosen;
    if (ChosenId(&chosen) && chosen == d->id && ShownStates.connection.load() == 1) {
        // The worker has it open and it answers: asking it again from
        // another process could only fail.
        verdict_->setText(FormatAppText(TextId::W_CHOOSE_CONNECTED, {testedName_}));
        emit testFinished();
        return;
    }
    if (!d->accessible) {
        verdict_->setText(FormatAppText(TextId::W_CHOOSE_TEST_NO_ACCESS, {testedName_}));
        emit testFinished();
        return;
    }
    if (probeProgram_.isEmpty()) {
        // Works with no process and no timer: EndTest skips whichever is null.
        EndTest(0, false, QStringLiteral("korvin-probe not found"));
        return;
    }
    probe_ = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The probe gets a copy of this program's environment, changed in two places; the picked id
    // goes in through KORVIN_USB_ID, as start() passes no arguments.
    env.remove(QStringLiteral("KORVIN_SIMULATOR"));
    env.insert(QStringLiteral("KORVIN_USB_ID"), id);
    probe_->setProcessEnvironment(env);
    probe_->setProcessChannelMode(QProcess::MergedChannels);
    // Input is at its end at once, so a read cannot wait for the operator.
    probe_->setStandardInputFile(QProcess::nullDevice());
    probeWatchdog_ = new QTimer(this);
    probeWatchdog_->setSingleShot(true);
    connect(probeWatchdog_, &QTimer::timeout, this, [this] {
        // Killing it makes finished arrive with CrashExit, so a hung probe ends through the same
        // path with ran false.
        if (probe_ != nullptr) probe_->kill();
    });
    connect(probe_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        EndTest(code, status == QProcess::NormalExit, QStringLiteral("it did not end normally"));
    });
    connect(probe_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that fails to start sends no finished, so the test ends here. Other errors are
        // left alone: after a crash finished follows, and EndTest would run twice.
        if (error == QProcess::FailedToStart) EndTest(0, false, probe_->errorString());
    });
    // Verdict, buttons and watchdog are set before start(), so that an error reported during that
    // call finds them in place and EndTest has the last word.
    verdict_->setText(FormatAppText(TextId::W_CHOOSE_TESTING, {testedName_}));
    UpdateButtons();
    probeWatchdog_->start(kProbeWatchdogMs);
    probe_->start(probeProgram_, {});
}

void ChooseInstrumentDialog::EndTest(int exitCode, bool ran, const QString& why) {
    if (probe_ != nullptr) {
        // No second signal may end the test again, and deleteLater is needed because this can run
        // inside a signal of probe_ itself.
        probe_->disconnect(this);
        probe_->deleteLater();
        // From here Testing() is false, which lets Refresh and UpdateButtons act as with no test.
        probe_ = nullptr;
    }
    if (probeWatchdog_ != nullptr) {
        probeWatchdog_->stop();
        probeWatchdog_->deleteLater();
        probeWatchdog_ = nullptr;
    }
    QString text;
    // ran is false when there was no normal end; why then tells the reason and exitCode is
    // ignored.
    if (!ran) {
        text = FormatAppText(TextId::W_CHOOSE_NO_PROBE, {why});
    } else if (exitCode == 0) {
        text = FormatAppText(TextId::W_CHOOSE_PASSED, {testedName_});
    } else if (exitCode == 2) {
        text = FormatAppText(TextId::W_CHOOSE_FAILED, {testedName_});
    } else {
        // Nothing opened: gone, or held by another program.
        devices_ = lister_();
        // Looks for the tested path, not the pick: still listed gives W_CHOOSE_NOT_OPENED,
        // otherwise W_CHOOSE_GONE.
        bool listed = false;
        for (const korvinusb::UsbDeviceEntry& d : devices_)
            listed = listed || d.path == testedPath_;
        Refresh();
        text = FormatAppText(listed ? TextId::W_CHOOSE_NOT_OPENED : TextId::W_CHOOSE_GONE,
                             {testedName_});
    }
    // Set last: with the test over, Refresh above may pick a row again, and that puts the pick
    // prompt on the line.
    verdict_->setText(text);
    UpdateButtons();
    emit testFinished();
}

void ChooseInstrumentDialog::accept() {
    const korvinusb::UsbDeviceEntry* d = Picked();
    // OK and a double click both end here; with no pick the dialog stays open.
    if (d == nullptr) return;
    storedId_ = Id(*d);
    WriteProfileString(QString::fromLatin1(korvinusb::kUsbIdSection),
                       QString::fromLatin1(korvinusb::kUsbIdKey), storedId_);
    // Written out before the requests go up, so the new id is in the profile by the time the
    // worker acts on them.
    FlushProfile();
    // The worker lets go of whatever it has open and looks again.
    LinkRequests.reopen.store(1);
    LinkRequests.connect.store(1);
    QDialog::accept();
}

}  // namespace korvin::ui
