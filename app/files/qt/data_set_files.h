// The File Save and Restore commands of the windows: the file dialog, the
// remembered folders and the messages for a file that could not be written
// or restored.
//
// The dialog and the message sit behind CsvFileUi so that the program can
// show them with its own texts and tests can choose a path without a person.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What the file dialog is asked for.
struct CsvFileRequest {
    bool save = true;       // save dialog (asks before overwriting); else open (file must exist)
    QString initialName;    // the remembered folder followed by "*.csv", or "*.csv"
    QString defaultSuffix;  // added when the operator types a name without one
    QStringList filters;    // name filters, the first one selected
};

// The operator's side of saving and restoring.
class CsvFileUi {
public:
    virtual ~CsvFileUi() = default;
    // Shows the dialog; the chosen path, or an empty text when cancelled.
    virtual QString ChooseFile(QWidget* owner, const CsvFileRequest& request) = 0;
    // Tells the operator that the data set could not be written to path,
    // and why (the system's error text).
    virtual void ShowWriteFailure(QWidget* owner, const QString& path, const QString& reason) = 0;
    // Tells the operator that the data set could not be restored from path,
    // and why (the system's error text, or the line of the file and what
    // was wrong with it).
    virtual void ShowRestoreFailure(QWidget* owner, const QString& path, const QString& reason) = 0;
};

// Catalogue entry of the write-failure message (section MESSAGE) and its
// English default, the same as the program's catalogue; the two %s are the
// file and the reason.
inline constexpr char kFailWriteKey[] = "FAIL_WRITE";
inline constexpr char kFailWriteDefault[] = "The file %s could not be written.\n%s";
// The same for the restore-failure message.
inline constexpr char kFailReadKey[] = "FAIL_READ";
inline constexpr char kFailReadDefault[] = "The file %s could not be restored.\n%s";

// The built-in side: a QFileDialog, and error boxes titled "KORVIN" with
// the given message texts (printf-style, two %s each).
class QtCsvFileUi : public CsvFileUi {
public:
    explicit QtCsvFileUi(QString failWriteText = QString::fromLatin1(kFailWriteDefault),
                         QString failReadText = QString::fromLatin1(kFailReadDefault));
    QString ChooseFile(QWidget* owner, const CsvFileRequest& request) override;
    void ShowWriteFailure(QWidget* owner, const QString& path, const QString& reason) override;
    void ShowRestoreFailure(QWidget* owner, const QString& path, const QString& reason) override;

private:
    QString failWriteText_;
    QString failReadText_;
};

// Replaces each "%s" of a printf-style text, in order, by the arguments (an
// empty text once they run out), with the safe formatter of
// app/files/message_format.h: other conversions stay as written, "%%"
// prints "%".
QString FillMessageText(const QString& text, const QStringList& arguments);

// Installs the program-wide operator's side used by SaveDataSet and
// RestoreDataSet; the object must live while it is installed. nullptr
// restores the built-in one.
void SetCsvFileUi(CsvFileUi* ui);
// The installed operator's side; nullptr while the built-in one is used.
CsvFileUi* InstalledCsvFileUi();
// The side SaveDataSet and RestoreDataSet use: the installed one, or the
// built-in QtCsvFileUi with the English message.
CsvFileUi& CurrentCsvFileUi();

// Profile keys (section APP) of the remembered folders.
inline constexpr char kFileSaveDirKey[] = "APP/FILE_SAVE_DIR";
inline constexpr char kFileOpenDirKey[] = "APP/FILE_OPEN_DIR";

// The folder the file dialog opens in for a request's initial name: the
// folder it names, or, with only a pattern (nothing remembered yet), the
// user's documents folder (the home folder when there is none).
QString DialogFolder(const QString& initialName);

// The dialog filters: CSV files and all files.
QStringList CsvFileFilters();
// The folder of path, ending in its separator, followed by "*.csv".
QString CsvFolderPattern(const QString& path);

// How a save ended.
enum class SaveResult {
    Saved,      // the file was written
    Cancelled,  // no file was chosen: the operator closed the dialog, or the
                // data set cannot be written at all (then no dialog is shown)
    NotOpened,  // the chosen file could not be opened for writing (or is no
                // regular file); the file side has shown the file and the
                // reason, and the file is unchanged
    Failed,     // the save failed after the file was opened; the file side has
                // shown the file and the reason, an existing file is unchanged
};

// Asks through files for a file name and writes the data set of the kind
// (block for kind 1, else -1). Every failure (the file could not be opened,
// or is a folder, a FIFO or a device; the temporary file beside it could
// not be created, or writing, flushing, closing or replacing failed) goes to
// files.ShowWriteFailure with the file and the reason. The folder is
// remembered once the file could be opened.
// chosenPath, when given, receives the file chosen (empty when cancelled).
SaveResult SaveDataSetWith(CsvFileUi& files, QWidget* owner, int kind, int block = -1,
                           QString* chosenPath = nullptr);

// SaveDataSetWith through the program-wide side (CurrentCsvFileUi()).
// Returns 1 when the file was written, else 0.
int SaveDataSet(QWidget* owner, int kind, int block);

// Asks through files for a file and reads the data set of the kind from it.
// Returns 1 when the data set was restored, 0 when the operator cancelled,
// the file could not be opened (or is no regular file) or its content was
// rejected; the last two go to files.ShowRestoreFailure with the file and
// the reason (the error text, or the line and what was wrong with it). The
// folder is remembered once the file was opened.
int RestoreDataSetWith(CsvFileUi& files, QWidget* owner, int kind);

// RestoreDataSetWith through the program-wide side (CurrentCsvFileUi()).
int RestoreDataSet(QWidget* owner, int kind);
