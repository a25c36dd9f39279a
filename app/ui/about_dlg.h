// The About box of the main window.
#pragma once

#include <QDialog>

namespace korvin::ui {

inline constexpr const char* kAboutMenuText = "&About Main...";
inline constexpr const char* kAboutTitle = "About KORVIN for PC Windows";
inline constexpr const char* kAboutText = "KORVIN for PC Windows Version 0.9";

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace korvin::ui
