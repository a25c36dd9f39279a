// The program icon: the instrument's face in miniature, drawn at the sizes
// the window system asks for.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace korvin::ui {

QIcon ProgramIcon();

// The icon drawn at one size (square, transparent background); the
// installed PNG files are rendered from it at build time.
QPixmap DrawProgramIcon(int size);

}  // namespace korvin::ui

using korvin::ui::ProgramIcon;
