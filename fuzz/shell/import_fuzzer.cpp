// Fuzzes the settings-file import parser with arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/shell/settings_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<korvin::ImportEntry> entries = korvin::ParseSettingsExport(bytes);
    for (const korvin::ImportEntry& e : entries) {
        // Every entry the parser gives has a section and a name, and a text
        // entry's value never holds the quote that ends it.
        if (e.section.isEmpty() || e.name.isEmpty()) std::abort();
        if (!e.isNumber && e.text.contains(QLatin1Char('"'))) std::abort();
    }
    return 0;
}
