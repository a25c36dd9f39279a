#include "app/shell/profile.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <cstdint>

namespace korvin {
namespace {

QSettings& Profile() {
    // One object for the whole run; QSettings itself keeps the file in step.
    static QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                              QString::fromLatin1(kProfileOrganisation),
                              QString::fromLatin1(kProfileApplication));
    return settings;
}

QString PathOf(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

}  // namespace

int ReadProfileInt(const QString& section, const QString& key, int def) {
    const QVariant v = Profile().value(PathOf(section, key));
    if (!v.isValid()) return def;
    if (v.typeId() == QMetaType::QStringList) return def;
    bool ok = false;
    // Numbers are stored as decimal text in the file profile; a 32-bit
    // value written as unsigned (a dword of 0xFFFFFFFF) wraps like the
    // registry's.
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < -2147483648LL || n > 4294967295LL) return def;
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<qulonglong>(n) & 0xFFFFFFFFu));
}

QString ReadProfileString(const QString& section, const QString& key, const QString& def) {
    const QVariant v = Profile().value(PathOf(section, key));
    if (!v.isValid()) return def;
    // A hand-edited file with an unquoted comma reads back as a list.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    if (!v.canConvert<QString>()) return def;
    return v.toString();
}

void WriteProfileInt(const QString& section, const QString& key, int value) {
    Profile().setValue(PathOf(section, key), value);
}

void WriteProfileString(const QString& section, const QString& key, const QString& value) {
    Profile().setValue(PathOf(section, key), value);
}

void FlushProfile() {
    Profile().sync();
}

void ClearProfile() {
    Profile().clear();
    Profile().sync();
}

}  // namespace korvin
