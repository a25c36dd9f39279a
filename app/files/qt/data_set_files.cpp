/*
 * Takes the operator from a file dialog to the CSV reader or writer and reports what went wrong.
 * SaveDataSetWith and RestoreDataSetWith follow the same path: a request built from the remembered
 * folder goes to a CsvFileUi, the chosen path goes to the CSV code, the folder is stored again if
 * the file opened, and a failure is shown through the same CsvFileUi. SaveDataSet and
 * RestoreDataSet run that path with the process-wide side, which is a shared pointer with a
 * built-in fallback.
 */
#include "app/files/qt/data_set_files.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <vector>

#include "app/files/csv_file.h"
#include "app/files/csv_writer.h"
#include "app/files/message_format.h"

namespace {

// Borrowed: nothing here deletes it, and null selects the built-in side.
CsvFileUi* installedUi = nullptr;

// QSettings can be neither copied nor moved, so returning it by value relies on C++17 elision.
// Callers use a temporary for one read or write; objects for the same settings share their data
// within the process, so a later call sees an earlier setValue.
QSettings Profile() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("TAVELCO"),
                     QStringLiteral("KORVIN"));
}

const QString kCsvPattern = QStringLiteral("*.csv");

// With nothing stored under key, the initial name is the bare "*.csv", which DialogFolder
// recognises by its lack of a separator.
CsvFileRequest MakeRequest(bool save, const char* key) {
    CsvFileRequest request;
    request.save = save;
    request.initialName = Profile().value(QString::fromLatin1(key), kCsvPattern).toString();
    request.defaultSuffix = QStringLiteral("csv");
    request.filters = CsvFileFilters();
    return request;
}

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

QtCsvFileUi::QtCsvFileUi(QString failWriteText, QString failReadText)
    : failWriteText_(std::move(failWriteText)), failReadText_(std::move(failReadText)) {}

QString QtCsvFileUi::ChooseFile(QWidget* owner, const CsvFileRequest& request) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setNameFilters(request.filters);
    // The initial name is a folder with a pattern: open in that folder and
    // let the pattern stand as the selected filter.
    const QFileInfo initial(request.initialName);
    dialog.setDirectory(DialogFolder(request.initialName));
    const QString name = initial.fileName();
    // Only a real file name is preselected; a wildcard would otherwise stand in the name field as
    // if it were the file to use.
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

// The text is filled by position, so it must mention the file before the reason. The box is modal,
// and the save returns only after it is dismissed.
void QtCsvFileUi::ShowWriteFailure(QWidget* owner, const QString& path, const QString& reason) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("KORVIN"),
                    FillMessageText(failWriteText_, {path, reason}), QMessageBox::Ok, owner);
    box.exec();
}

void QtCsvFileUi::ShowRestoreFailure(QWidget* owner, const QString& path, const QString& reason) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("KORVIN"),
                    FillMessageText(failReadText_, {path, reason}), QMessageBox::Ok, owner);
    box.exec();
}

QString FillMessageText(const QString& text, const QStringList& arguments) {
    // Each %s of the text is one text conversion of the reference; those
    // past the arguments take empty text.
    const qsizetype count = text.count(QStringLiteral("%s"));
    std::vector<korvin::FormatArg> args(arguments.begin(), arguments.end());
    // The count can be too high but not too low: "%%s" is counted, yet FormatText reads it as "%"
    // followed by "s". The spare argument then goes unused.
    if (static_cast<qsizetype>(args.size()) < count) args.resize(count, QString());
    return korvin::FormatText(text, QStringLiteral("%s").repeated(count), args);
}

void SetCsvFileUi(CsvFileUi* ui) {
    installedUi = ui;
}

CsvFileUi* InstalledCsvFileUi() {
    return installedUi;
}

CsvFileUi& CurrentCsvFileUi() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static QtCsvFileUi builtIn;
    return installedUi != nullptr ? *installedUi : builtIn;
}

QString DialogFolder(const QString& initialName) {
    if (initialName.contains(QLatin1Char('/')) || initialName.contains(QLatin1Char('\\')))
        return QFileInfo(initialName).path();
    // Nothing remembered yet: the documents folder, never the working
    // directory (wherever the program happened to be started from).
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The reported location may name a folder that does not exist, hence the isDir test.
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

QStringList CsvFileFilters() {
    return {QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*.*)")};
}

QString CsvFolderPattern(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    const qsizetype cut = native.lastIndexOf(QDir::separator());
    return native.left(cut + 1) + kCsvPattern;
}

SaveResult SaveDataSetWith(CsvFileUi& files, QWidget* owner, int kind, int block,
                           QString* chosenPath) {
    // Cleared first so that the early return below also leaves it empty.
    if (chosenPath != nullptr) chosenPath->clear();
    if (!CanWriteDataSet(kind, block)) return SaveResult::Cancelled;
    const QString path = files.ChooseFile(owner, MakeRequest(true, kFileSaveDirKey));
    if (chosenPath != nullptr) *chosenPath = path;
    if (path.isEmpty()) return SaveResult::Cancelled;
    const CsvSaveResult result = SaveCsvFile(LocalPath(path), kind, block);
    if (result.status == CsvSaveStatus::kSaved) {
        Profile().setValue(QString::fromLatin1(kFileSaveDirKey), CsvFolderPattern(path));
        return SaveResult::Saved;
    }
    // The operator takes the data set as saved unless told otherwise: say
    // which file did not get it and why. The folder of a file that could
    // not even be opened is not remembered.
    const bool opened = result.status != CsvSaveStatus::kOpenFailed;
    if (opened) Profile().setValue(QString::fromLatin1(kFileSaveDirKey), CsvFolderPattern(path));
    files.ShowWriteFailure(owner, QDir::toNativeSeparators(path),
                           QString::fromLocal8Bit(DescribeFileError(result.error)));
    return opened ? SaveResult::Failed : SaveResult::NotOpened;
}

int SaveDataSet(QWidget* owner, int kind, int block) {
    // A cancelled save and a failed one both give 0; a caller that must tell them apart needs
    // SaveDataSetWith.
    return SaveDataSetWith(CurrentCsvFileUi(), owner, kind, block) == SaveResult::Saved ? 1 : 0;
}

int RestoreDataSetWith(CsvFileUi& files, QWidget* owner, int kind) {
    const QString path = files.ChooseFile(owner, MakeRequest(false, kFileOpenDirKey));
    // Cancelling has to leave here, because the test on restored further down would report it as a
    // failure.
    if (path.isEmpty()) return 0;
    bool opened = false;
    std::string reason;
    const int restored = RestoreCsvFile(LocalPath(path), kind, &opened, &reason);
    // A file that opened but was rejected still updates the folder, so the next dialog starts
    // where the operator was looking.
    if (opened) Profile().setValue(QString::fromLatin1(kFileOpenDirKey), CsvFolderPattern(path));
    // Otherwise the operator cannot tell a refused file from one that
    // holds nothing new.
    if (restored != 1)
        files.ShowRestoreFailure(owner, QDir::toNativeSeparators(path),
                                 QString::fromLocal8Bit(reason));
    return restored;
}

int RestoreDataSet(QWidget* owner, int kind) {
    return RestoreDataSetWith(CurrentCsvFileUi(), owner, kind);
}
