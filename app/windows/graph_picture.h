// The graph as a picture file: PNG, or PDF as vector drawing when the name
// ends in .pdf, drawn by PaintRealGraph at a given size (not a screen grab).
#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace korvin::ui {

// Writes the picture of the current block's graph to path, replacing the
// file only once the picture is complete.  False with the system's reason
// in error when it could not be written.
bool WriteGraphPicture(const QString& path, const QSize& size, QString* error = nullptr);

// The "Save Graph As" command: the file dialog in the remembered save
// folder, then the picture; a failed write is shown as a failed CSV save
// is.  Returns true when a file was written.
bool SaveGraphPictureAs(QWidget* owner, const QSize& size);

}  // namespace korvin::ui
