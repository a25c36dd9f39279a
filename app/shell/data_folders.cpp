#include "app/shell/data_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/shell/profile.h"

namespace korvin {
namespace {

// The location Qt gives the organisation and application names of the
// profile, without setting those names for the whole process.
std::string DataFolder(const char* sub) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString path = base + QLatin1Char('/') + QLatin1String(kProfileOrganisation) +
                         QLatin1Char('/') + QLatin1String(kProfileApplication) + QLatin1Char('/') +
                         QLatin1String(sub);
    return QFile::encodeName(QDir::cleanPath(path)).toStdString();
}

}  // namespace

std::string JournalFolder() {
    return DataFolder("journal");
}

std::string RecoveredFolder() {
    return DataFolder("recovered");
}

}  // namespace korvin
