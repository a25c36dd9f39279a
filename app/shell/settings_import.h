// Import of a registry-export text file into the profile.
//
// The file is what the Windows registry editor writes: UTF-16 little-endian
// with a byte-order mark (big-endian with its mark FE FF is read too), or
// 8-bit text (read as UTF-8 when it is valid
// UTF-8, else as Windows-1252).  Lines split at every CR and LF; empty lines
// and the text after the last line break are not processed.
//  - "[...]" names a key; the text after its fourth backslash, without the
//    line's last character, becomes the current section.  Fewer than four
//    backslashes leave the section unchanged.
//  - "name"=dword:XXXXXXXX (a "d" right after the "=") writes an integer
//    (up to 8 hexadecimal digits); "name"="value" writes a text.  No escapes
//    are processed.  A text without its closing quote, a value that does not
//    start with a quote and an entry with an empty name are skipped.
//  - An entry before any section, and every other line, is ignored.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace korvin {

struct ImportEntry {
    QString section;
    QString name;
    bool isNumber = false;
    int number = 0;
    QString text;
    friend bool operator==(const ImportEntry&, const ImportEntry&) = default;
};

// Largest file an import reads.
inline constexpr qint64 kMaxImportBytes = qint64{16} << 20;

// Decodes the file's bytes (byte-order mark, code page) to text.
QString DecodeExportText(const QByteArray& bytes);
// The entries of an export file, in file order.  Reads the bytes line by
// line; no decoded copy of the whole file is made.
std::vector<ImportEntry> ParseSettingsExport(const QByteArray& bytes);
// Writes entries into the profile.
void WriteImportEntries(const std::vector<ImportEntry>& entries);

enum class ImportResult {
    kImported,   // the entries are in the profile
    kNotOpened,  // no such file, a folder, or it cannot be opened: nothing written,
                 // *refusal says why
    kRefused,    // not a regular file, larger than kMaxImportBytes, or a read
                 // failed: nothing written, *refusal says why
};
// Reads the file at path and copies its entries into the profile.  Only a
// regular file of at most kMaxImportBytes is read.
ImportResult ImportSettingsFile(const QString& path, QString* refusal = nullptr);
// Whether a command-line path makes the run an import run: it opens for
// reading, or it is something other than a regular file or a folder (which
// the import refuses with a reason, without opening it).
bool NamesImportFile(const QString& path);

}  // namespace korvin
