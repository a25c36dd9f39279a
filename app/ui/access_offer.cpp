#include "app/ui/access_offer.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "app/shell/catalogue.h"
#include "app/shell/text_format.h"
#include "app/ui/choose_instrument_dlg.h"
#include "app/ui/profile_lookup.h"
#include "app/ui/ui_port.h"

namespace korvin::ui {
namespace {

void ShowResult(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QString::fromLatin1(kProductName), text, QMessageBox::Ok, parent);
    box.setWindowFlags(kBoxFrameFlags);
    box.setObjectName(QStringLiteral("accessResult"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

}  // namespace

AccessOffer::AccessOffer(QWidget* parent) : QObject(parent), window_(parent) {}

AccessOffer::~AccessOffer() {
    if (install_ != nullptr) install_->disconnect(this);
}

QStringList AccessOffer::InstallCommand(const QString& id) {
    QString probe = ChooseInstrumentDialog::FindProbeProgram();
    if (probe.isEmpty()) probe = QStringLiteral("korvin-probe");
    return {QStringLiteral("pkexec"), probe, QStringLiteral("--install-udev-rule"), id};
}

QString AccessOffer::ManualCommand(const QString& id) {
    return QStringLiteral("sudo korvin-probe --install-udev-rule ") + id;
}

void AccessOffer::Offer(const QString& id, bool again) {
    if ((offered_.contains(id) && !again) || Installing()) return;
    if (!offered_.contains(id)) offered_ << id;
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProductName),
                    FormatAppText(TextId::ACCESS_TEXT, {id, ManualCommand(id)}),
                    QMessageBox::NoButton, window_);
    box.setWindowFlags(kBoxFrameFlags);
    box.setObjectName(QStringLiteral("accessOffer"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* install = box.addButton(Text(TextId::ACCESS_INSTALL), QMessageBox::AcceptRole);
    QPushButton* later = box.addButton(Text(TextId::ACCESS_LATER), QMessageBox::RejectRole);
    box.setDefaultButton(install);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == install) Install(id);
}

void AccessOffer::Install(const QString& id) {
    const QStringList command = InstallCommand(id);
    if (QStandardPaths::findExecutable(command[0]).isEmpty()) {
        Finished(id, 0, false, QStringLiteral("pkexec is not installed"));
        return;
    }
    install_ = new QProcess(this);
    install_->setProcessChannelMode(QProcess::MergedChannels);
    install_->setStandardInputFile(QProcess::nullDevice());
    connect(install_, &QProcess::finished, this, [this, id](int code, QProcess::ExitStatus status) {
        Finished(id, code, status == QProcess::NormalExit,
                 QString::fromLocal8Bit(install_->readAll()));
    });
    connect(install_, &QProcess::errorOccurred, this, [this, id](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) Finished(id, 0, false, install_->errorString());
    });
    install_->start(command[0], command.mid(1));
}

void AccessOffer::Finished(const QString& id, int code, bool ran, const QString& output) {
    if (install_ != nullptr) {
        install_->disconnect(this);
        install_->deleteLater();
        install_ = nullptr;
    }
    if (ran && code == 0) {
        emit installed();
        ShowResult(window_, QMessageBox::Information, FormatAppText(TextId::ACCESS_DONE, {id}));
        return;
    }
    QString why = output.trimmed();
    if (ran && code == 126) why = QStringLiteral("the administrator's password was not given");
    if (ran && code == 127 && why.isEmpty()) why = QStringLiteral("not authorised");
    const qsizetype lastLine = why.lastIndexOf(QLatin1Char('\n'));
    if (lastLine >= 0) why = why.mid(lastLine + 1);
    if (why.isEmpty()) why = QStringLiteral("exit status %1").arg(code);
    ShowResult(window_, QMessageBox::Warning,
               FormatAppText(TextId::ACCESS_FAILED, {why, ManualCommand(id)}));
}

}  // namespace korvin::ui
