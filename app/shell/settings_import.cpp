#include "app/shell/settings_import.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

#include "app/shell/profile.h"

namespace korvin {
namespace {

// Windows-1252 for 0x80..0x9F (the rest of the page equals Latin-1); the
// five unassigned bytes map to themselves like the system converter does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeCp1252(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        text += (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

// The UTF-8 text of bytes; false when they are no valid UTF-8.
bool DecodeUtf8(QByteArrayView bytes, QString* text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = utf8.decode(bytes);
    return !utf8.hasError();
}

// 16-bit units, little- or big-endian; an odd last byte is no unit.
QString DecodeUtf16(QByteArrayView bytes, bool bigEndian) {
    QString text;
    const qsizetype units = bytes.size() / 2;
    text.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        text += QChar(static_cast<char16_t>(bigEndian ? (a << 8) | b : a | (b << 8)));
    }
    return text;
}

enum class Encoding { kUtf16Le, kUtf16Be, kUtf8, kCp1252 };

// A byte-order mark selects UTF-16: FE FF big-endian, any other start with
// FF or FE little-endian (as the registry editor writes it).  Else 8-bit
// text: UTF-8 when the whole file is valid UTF-8, else Windows-1252.
Encoding Utf16EncodingOf(QByteArrayView bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                   static_cast<unsigned char>(bytes[1]) == 0xFF
               ? Encoding::kUtf16Be
               : Encoding::kUtf16Le;
}

bool StartsWithByteOrderMark(QByteArrayView bytes) {
    if (bytes.isEmpty()) return false;
    const auto first = static_cast<unsigned char>(bytes[0]);
    return first == 0xFF || first == 0xFE;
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

// The lines of the text, one at a time and each decoded on its own, so that
// no decoded copy of the whole file is ever made.  Lines end at every CR
// and LF (neither is ever part of a longer UTF-8 or UTF-16 character); the
// text after the last break is no line.  For UTF-8, false as soon as a part
// of the bytes is no valid UTF-8 (the caller then reads them as
// Windows-1252).
template <typename OnLine>
bool ForEachLine(QByteArrayView bytes, Encoding encoding, OnLine onLine) {
    const bool utf16 = encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be;
    const qsizetype step = utf16 ? 2 : 1;
    const qsizetype low = encoding == Encoding::kUtf16Be ? 1 : 0;
    qsizetype start = 0;
    QString line;
    for (qsizetype i = 0; i + step <= bytes.size(); i += step) {
        const char c = bytes[i + low];
        const bool breakUnit = (c == '\r' || c == '\n') && (!utf16 || bytes[i + 1 - low] == 0);
        if (!breakUnit) continue;
        const QByteArrayView part = bytes.sliced(start, i - start);
        start = i + step;
        switch (encoding) {
            case Encoding::kUtf8:
                if (!DecodeUtf8(part, &line)) return false;
                break;
            case Encoding::kCp1252:
                line = DecodeCp1252(part);
                break;
            case Encoding::kUtf16Le:
            case Encoding::kUtf16Be:
                line = DecodeUtf16(part, encoding == Encoding::kUtf16Be);
                break;
        }
        onLine(line);
    }
    // The unprocessed rest still decides whether the file is UTF-8.
    return encoding != Encoding::kUtf8 || DecodeUtf8(bytes.sliced(start), &line);
}

class EntryCollector {
public:
    void Line(const QString& line) {
        if (line.isEmpty()) return;
        if (line[0] == u'[') {
            QString next;
            if (SectionOfKeyLine(line, &next)) section_ = next;
        } else if (line[0] == u'"' && !section_.isEmpty()) {
            ImportEntry entry;
            if (ParseEntryLine(line, section_, &entry)) entries_.push_back(std::move(entry));
        }
    }
    std::vector<ImportEntry> Take() { return std::move(entries_); }

private:
    QString section_;
    std::vector<ImportEntry> entries_;
};

}  // namespace

QString DecodeExportText(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QString();
    if (StartsWithByteOrderMark(bytes))
        return DecodeUtf16(QByteArrayView(bytes).sliced(2),
                           Utf16EncodingOf(bytes) == Encoding::kUtf16Be);
    QString text;
    return DecodeUtf8(bytes, &text) ? text : DecodeCp1252(bytes);
}

std::vector<ImportEntry> ParseSettingsExport(const QByteArray& bytes) {
    if (StartsWithByteOrderMark(bytes)) {
        EntryCollector entries;
        // The byte-order mark is two bytes; one alone leaves no text.
        const QByteArrayView units =
            QByteArrayView(bytes).sliced(std::min<qsizetype>(2, bytes.size()));
        ForEachLine(units, Utf16EncodingOf(bytes), [&](const QString& l) { entries.Line(l); });
        return entries.Take();
    }
    {
        EntryCollector entries;
        if (ForEachLine(bytes, Encoding::kUtf8, [&](const QString& l) { entries.Line(l); }))
            return entries.Take();
    }
    EntryCollector entries;
    ForEachLine(bytes, Encoding::kCp1252, [&](const QString& l) { entries.Line(l); });
    return entries.Take();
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

ImportResult ImportSettingsFile(const QString& path, QString* refusal) {
    const QFileInfo info(path);
    auto notOpened = [refusal](const QString& why) {
        if (refusal) *refusal = why;
        return ImportResult::kNotOpened;
    };
    if (info.isDir()) return notOpened(QStringLiteral("it is a folder"));
    QFile file(path);
    if (!info.exists()) {
        // The system's reason: no such file, a loop of links, no permission.
        (void)file.open(QIODevice::ReadOnly);
        return notOpened(QStringLiteral("it cannot be opened (%1)").arg(file.errorString()));
    }
    auto refuse = [refusal](const QString& why) {
        if (refusal) *refusal = why;
        return ImportResult::kRefused;
    };
    // Checked before opening: a FIFO or a device would block or never end.
    if (!info.isFile()) return refuse(QStringLiteral("it is not a regular file"));
    const QString tooLarge = QStringLiteral(
        "it is larger than %1 MB (an export of this program's settings is a few kilobytes)");
    if (info.size() > kMaxImportBytes) return refuse(tooLarge.arg(kMaxImportBytes >> 20));
    if (!file.open(QIODevice::ReadOnly))
        return notOpened(QStringLiteral("it cannot be opened (%1)").arg(file.errorString()));
    // At most one byte past the bound: a file that grew since is refused too.
    const QByteArray bytes = file.read(kMaxImportBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    if (bytes.size() > kMaxImportBytes) return refuse(tooLarge.arg(kMaxImportBytes >> 20));
    WriteImportEntries(ParseSettingsExport(bytes));
    return ImportResult::kImported;
}

bool NamesImportFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) return false;
    if (!info.isFile()) return true;  // refused with a reason, never opened
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

}  // namespace korvin
