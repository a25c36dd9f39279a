// The About box of the main window.
#pragma once

#include <QDialog>

namespace korvin::ui {

inline constexpr const char* kAboutMenuText = "&About Main...";
inline constexpr const char* kAboutTitle = "About KORVIN for PC Windows";
inline constexpr const char* kAboutText = "KORVIN for PC Windows Version 0.9";

// The width a window needs for its whole title in the title bar: the title
// in the title bar font (bold, the larger of the system's title font and
// the application font) beside the window icon and the frame's buttons.
int TitleBarWidth(const QString& title);

// Title, system menu and close button only: no minimise, no maximise.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace korvin::ui
