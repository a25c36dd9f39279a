// The program's side of the recording journal (app/files/journal_keeper.h):
// at start-up, before the main window shows, the journals an earlier run
// left behind are recovered into the recovered folder and one message names
// the files; then every live block of this run is journaled until it is
// saved or deleted. A journal that cannot be written is told once per block,
// in the program's message box on the UI thread.
#pragma once

#include <QObject>
#include <memory>

class JournalKeeper;

namespace korvin::ui {

class RecordingJournal {
public:
    // Recovers (and tells), then starts the keeper. Its failure notices are
    // queued to notices, a long-lived object of the UI thread that must
    // outlive Detach().
    explicit RecordingJournal(QObject& notices);
    ~RecordingJournal();
    RecordingJournal(const RecordingJournal&) = delete;
    RecordingJournal& operator=(const RecordingJournal&) = delete;

    // The process ends: the journals are brought up to date and left on the
    // disk, for the next start to recover; they stay locked until
    // RemoveJournals or the process's end.
    void Detach();
    // The program ends normally, after the exit questions were answered:
    // this run's journals are removed.
    void RemoveJournals();

private:
    std::unique_ptr<JournalKeeper> keeper_;
};

// Recovers the journals left over in the user's journal folder and shows
// the message naming the files, if there are any. The recovered files.
QStringList RecoverLeftOverJournals();

}  // namespace korvin::ui
