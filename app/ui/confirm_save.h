// The offer to save every unsaved data set before the program ends.
#pragma once

class QWidget;
class CsvFileUi;

namespace korvin::ui {

// CSV kinds of the data sets.
inline constexpr int kKindRealBlock = 1;
inline constexpr int kKindStdMemory = 3;
inline constexpr int kKindAveMemory = 4;

enum class SaveOutcome {
    Saved,      // the file was written
    Cancelled,  // the operator closed the file dialog
    Failed,     // the file could not be written (the saver has told the operator)
};

// Saves one data set: kind 1 with the block index, kinds 3 and 4 without.
class DataSetSaver {
public:
    virtual ~DataSetSaver() = default;
    virtual SaveOutcome Save(QWidget* owner, int kind, int block) = 0;
};

// Asks for the Standard image, the Average image and each unsaved live
// block in turn.  Returns 1 when the program may end; 0 when the operator
// cancelled a question, or when a save asked for failed (the data would be
// lost otherwise).  A cancelled file dialog counts as No.
int ConfirmSaveAll(QWidget* owner, DataSetSaver& saver);
// The program's CSV save command as a saver.  The file dialog and the
// failure message go through fileUi (nullptr: the installed program-wide
// side, or the built-in Qt ones when none is installed).  A file that was
// chosen but not written counts as a failure, and the operator is told about
// it.
class CsvDataSetSaver : public DataSetSaver {
public:
    explicit CsvDataSetSaver(::CsvFileUi* fileUi = nullptr) : fileUi_(fileUi) {}
    SaveOutcome Save(QWidget* owner, int kind, int block) override;

private:
    ::CsvFileUi* fileUi_;
};
// With the program's CSV save command.
int ConfirmSaveAll(QWidget* owner);

}  // namespace korvin::ui
