// The program icon: the instrument's face in miniature, drawn at the sizes
// the window system asks for.
#pragma once

#include <QIcon>

namespace korvin::ui {

QIcon ProgramIcon();

}  // namespace korvin::ui

using korvin::ui::ProgramIcon;
