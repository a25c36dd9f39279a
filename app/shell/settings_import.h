// Import of a registry-export text file into the profile.
//
// The file is what the Windows registry editor writes: UTF-16 little-endian
// with a byte-order mark, or 8-bit text (read as UTF-8 when it is valid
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

// Decodes the file's bytes (byte-order mark, code page) to text.
QString DecodeExportText(const QByteArray& bytes);
// The entries of an export file, in file order.
std::vector<ImportEntry> ParseSettingsExport(const QByteArray& bytes);
// Writes entries into the profile.
void WriteImportEntries(const std::vector<ImportEntry>& entries);
// Reads the file at path and copies its entries into the profile; false
// when it cannot be opened (nothing is written then).
bool ImportSettingsFile(const QString& path);

}  // namespace korvin
