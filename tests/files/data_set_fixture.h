// A scripted operator for the File Save and Restore commands, and a fixture
// with a fresh folder, empty stores and an empty profile.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QSettings>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/files/qt/data_set_files.h"
#include "tests/files/csv_test_util.h"

class ScriptedUi : public CsvFileUi {
public:
    QString ChooseFile(QWidget*, const CsvFileRequest& request) override {
        requests.push_back(request);
        if (afterChoice) afterChoice();
        return answer;
    }
    void ShowWriteFailure(QWidget*, const QString& path, const QString& reason) override {
        failures.push_back({path, reason});
    }
    void ShowRestoreFailure(QWidget*, const QString& path, const QString& reason) override {
        refusals.push_back({path, reason});
    }

    QString answer;
    std::function<void()> afterChoice;  // runs once the operator has chosen
    std::vector<CsvFileRequest> requests;
    std::vector<std::pair<QString, QString>> failures;  // write failures: file, reason
    std::vector<std::pair<QString, QString>> refusals;  // restore failures: file, reason
};

inline QSettings Profile() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TAVELCO", "KORVIN");
}

class DataSetFilesTest : public testing::Test {
protected:
    void SetUp() override {
        ResetStores();
        Profile().clear();
        // mkdtemp overwrites the X characters in place, so the template is a writable array.
        char pattern[] = "/tmp/korvin-ds-XXXXXX";
        dir_ = QString::fromLocal8Bit(mkdtemp(pattern));
        SetCsvFileUi(&ui_);
    }
    void TearDown() override {
        // Uninstalled while ui_ still exists.
        SetCsvFileUi(nullptr);
        QDir(dir_).removeRecursively();
        Profile().clear();
        ResetStores();
    }
    std::string Path(const char* name) const { return (dir_ + "/" + name).toStdString(); }

    const TimeZoneGuard zone_{kZoneWithoutDst};
    ScriptedUi ui_;
    QString dir_;
};
