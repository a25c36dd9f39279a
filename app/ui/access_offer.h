// The offer to install the instrument's access rule, when the chosen
// instrument is attached but this user may not open it: said once, in
// words, with a button that runs
//   pkexec korvin-probe --install-udev-rule vvvv:pppp
// (dist/com.tavelco.korvin.udev-rule.policy lets an administrator allow it)
// and the same as a command for a machine without polkit.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;
class QWidget;

namespace korvin::ui {

class AccessOffer : public QObject {
    Q_OBJECT
public:
    explicit AccessOffer(QWidget* parent);
    ~AccessOffer() override;

    // Says that id may not be opened and offers the rule; nothing when the
    // offer for id was made before in this run (unless again: the operator
    // chose the device anew) or an install runs.
    void Offer(const QString& id, bool again = false);
    // The command the install runs (program and arguments).
    static QStringList InstallCommand(const QString& id);
    // The command for those without polkit.
    static QString ManualCommand(const QString& id);
    bool Installing() const { return install_ != nullptr; }

signals:
    // The rule was installed (the worker should look again).
    void installed();

private:
    void Install(const QString& id);
    void Finished(const QString& id, int code, bool ran, const QString& output);

    QWidget* window_;
    QStringList offered_;
    QProcess* install_ = nullptr;
};

}  // namespace korvin::ui
