#include "app/ui/recording_journal.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "app/files/csv_file.h"
#include "app/files/journal_keeper.h"
#include "app/files/journal_recovery.h"
#include "app/shell/catalogue.h"
#include "app/shell/data_folders.h"
#include "app/shell/text_format.h"
#include "app/ui/ui_port.h"

namespace korvin::ui {
namespace {

QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

void ShowNotProtected(int error) {
    const QString reason = QString::fromLocal8Bit(DescribeFileError(error).c_str());
    CurrentUiPort().ShowBox(QApplication::activeWindow(), QString::fromLatin1(kProductName),
                            FormatAppText(TextId::MESSAGE_NOT_PROTECTED, {reason}), BoxKind::Error);
}

// The keeper's failures on their way to the UI thread.  Qt's event queue
// hands the wake-up over under a lock of its own that thread checkers do not
// see; the failures, and the wake-up itself, are posted under this lock, which
// the UI thread takes before it reads them.
std::mutex g_failuresLock;
std::vector<int> g_failures;

void ShowFailuresHandedOver() {
    std::vector<int> failures;
    {
        const std::lock_guard<std::mutex> lock(g_failuresLock);
        failures.swap(g_failures);
    }
    for (const int error : failures) ShowNotProtected(error);
}

}  // namespace

QStringList RecoverLeftOverJournals() {
    const JournalRecovery result = RecoverJournals(JournalFolder(), RecoveredFolder());
    for (const std::string& kept : result.kept) {
        std::fprintf(stderr, "KORVIN: the journal %s could not be recovered (%s); it is kept.\n",
                     kept.c_str(),
                     DescribeFileError(result.error != 0 ? result.error : EIO).c_str());
    }
    QStringList files;
    for (const std::string& file : result.recovered) files << PathText(file);
    if (!files.isEmpty()) {
        CurrentUiPort().ShowBox(nullptr, QString::fromLatin1(kProductName),
                                FormatAppText(files.size() > 1 ? TextId::MESSAGE_RECOVERED_MANY
                                                               : TextId::MESSAGE_RECOVERED,
                                              {files.join(QLatin1Char('\n'))}),
                                BoxKind::Notice);
    }
    return files;
}

RecordingJournal::RecordingJournal(QObject& notices) {
    RecoverLeftOverJournals();
    QObject* target = &notices;
    keeper_ = std::make_unique<JournalKeeper>(JournalFolder(), [target](int error) {
        const std::lock_guard<std::mutex> lock(g_failuresLock);
        g_failures.push_back(error);
        // A functor with nothing in it: the UI thread reads nothing the
        // keeper wrote before it takes the lock.
        QMetaObject::invokeMethod(
            target, [] { ShowFailuresHandedOver(); }, Qt::QueuedConnection);
    });
}

RecordingJournal::~RecordingJournal() {
    Detach();
}

void RecordingJournal::Detach() {
    if (keeper_) keeper_->Detach();
}

void RecordingJournal::RemoveJournals() {
    if (keeper_) keeper_->RemoveJournals();
}

}  // namespace korvin::ui
