#include "app/shell/settings_import.h"

#include <QFile>
#include <QStringDecoder>

#include "app/shell/profile.h"

namespace korvin {
namespace {

// Windows-1252 for 0x80..0x9F (the rest of the page equals Latin-1); the
// five unassigned bytes map to themselves like the system converter does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeAnsi(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    text.clear();
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        text += (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

QString DecodeUtf16(const QByteArray& bytes) {
    // Two bytes of byte-order mark, then 16-bit little-endian units; an odd
    // last byte is no unit.
    QString text;
    const qsizetype units = (bytes.size() - 2) / 2;
    text.reserve(units > 0 ? units : 0);
    for (qsizetype i = 0; i < units; ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 + 2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[3 + 2 * i]);
        text += QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
    return text;
}

// The section a key line selects: the text after its fourth backslash
// without the line's last character; nothing when it has fewer than four.
bool SectionOfKeyLine(const QString& line, QString* section) {
    qsizetype pos = -1;
    for (int found = 0; found < 4; ++found) {
        pos = line.indexOf(u'\\', pos + 1);
        if (pos < 0) return false;
    }
    const qsizetype length = line.size() - pos - 2;
    *section = length > 0 ? line.mid(pos + 1, length) : QString();
    return true;
}

int ParseHex(const QString& digits) {
    std::uint32_t value = 0;
    for (const QChar c : digits) {
        int d;
        if (c >= u'0' && c <= u'9') {
            d = c.unicode() - u'0';
        } else if (c >= u'a' && c <= u'f') {
            d = c.unicode() - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            d = c.unicode() - u'A' + 10;
        } else {
            break;
        }
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<int>(value);
}

// Reads an entry line; false when it is to be skipped.
bool ParseEntryLine(const QString& line, const QString& section, ImportEntry* entry) {
    const qsizetype closing = line.indexOf(u'"', 1);
    if (closing < 0) return false;
    const qsizetype nameLength = closing - 1;
    if (nameLength == 0) return false;
    const qsizetype valuePos = nameLength + 3;  // just after the '=' behind the name
    if (valuePos >= line.size()) return false;
    entry->section = section;
    entry->name = line.mid(1, nameLength);
    if (line[valuePos] == u'd') {
        // "name"=dword:XXXXXXXX: the digits follow the six-character prefix.
        entry->isNumber = true;
        entry->number = ParseHex(line.mid(nameLength + 9, 8));
        entry->text.clear();
        return true;
    }
    if (line[valuePos] != u'"') return false;
    const qsizetype end = line.indexOf(u'"', valuePos + 1);
    if (end < 0) return false;
    entry->isNumber = false;
    entry->number = 0;
    entry->text = line.mid(valuePos + 1, end - valuePos - 1);
    return true;
}

}  // namespace

QString DecodeExportText(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QString();
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first == 0xFF || first == 0xFE) return DecodeUtf16(bytes);
    return DecodeAnsi(bytes);
}

std::vector<ImportEntry> ParseSettingsExport(const QByteArray& bytes) {
    const QString text = DecodeExportText(bytes);
    std::vector<ImportEntry> entries;
    QString section;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        const QString line = text.mid(start, i - start);
        start = i + 1;
        if (line.isEmpty()) continue;
        if (line[0] == u'[') {
            QString next;
            if (SectionOfKeyLine(line, &next)) section = next;
        } else if (line[0] == u'"' && !section.isEmpty()) {
            ImportEntry entry;
            if (ParseEntryLine(line, section, &entry)) entries.push_back(std::move(entry));
        }
    }
    return entries;
}

void WriteImportEntries(const std::vector<ImportEntry>& entries) {
    for (const ImportEntry& e : entries) {
        if (e.isNumber) {
            WriteProfileInt(e.section, e.name, e.number);
        } else {
            WriteProfileString(e.section, e.name, e.text);
        }
    }
    FlushProfile();
}

bool ImportSettingsFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    WriteImportEntries(ParseSettingsExport(file.readAll()));
    return true;
}

}  // namespace korvin
