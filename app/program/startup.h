// The whole run of the program on the UI thread, in this order: single
// instance, settings-file import (then the run ends), settings, placements,
// data stores, fonts, main window, communication worker, the main window's
// modal loop, placements saved, wait for the worker (and, for a few seconds
// at most, for pages still on their way to the printer), end.  SIGTERM,
// SIGHUP and SIGINT end the modal loop as Exit does, without its questions.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace korvin {

// The command-line tail: the arguments after the program name joined by
// single blanks, taken literally (quotation marks stay).
QString CommandLineTail(int argc, char** argv);

// LoadSettings, LoadPlacements and InitDataStores.  Needs the QApplication.
void LoadSettingsAndStores();
// LoadSettingsAndStores and the two shared fonts.
void LoadRunState();

// Installs the measurement windows into the main window's table.
void InstallModeWindows();

// The main window.
std::unique_ptr<QDialog> MakeMainWindow();

// The program.  Returns the process exit code: 0, or 128 + the number of
// the signal that ended the run.
int RunKorvin(int& argc, char** argv);

}  // namespace korvin
