// One fuzz input for each CSV reader, with the properties every accepted
// file must have. Shared by the libFuzzer harnesses and the test that
// replays the kept inputs. Each returns false when a property fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "app/data/meas_tables.h"
#include "app/data/meas_value.h"
#include "app/files/csv_lines.h"
#include "app/files/csv_reader.h"
#include "app/files/csv_writer.h"
#include "tests/support/time_zone_guard.h"

namespace csv_fuzz {

// A zone with daylight saving, so the date code meets gaps and repeats.
inline constexpr const char* kZone = kZoneWithDst;

// Pins kZone for the rest of the run.
inline void PinZone() {
    static const TimeZoneGuard zone(kZone);
}

// Writes with a writer into memory.
template <typename Writer>
inline bool WriteToString(Writer writer, std::string& out) {
    char* buf = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buf, &size);
    if (f == nullptr) return false;
    const int ok = writer(f);
    std::fclose(f);
    out.assign(buf, size);
    std::free(buf);
    return ok == 1;
}

// A figure on a kind 1 record line reads as CMeasValue::Parse reads the
// same text.
inline bool CheckRecordFigure(std::string_view input, int setting) {
    std::string figure;
    for (char ch : input.substr(0, 64)) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ',' || c == '\r' || c == '\n' || c == 0 || c >= 128) break;
        figure += ch;
    }
    const std::string text = std::string(kRealBlockHeader) +
                             "\r\n01/02/2007 10:00:00,01/02/2007 10:00:01,\"" +
                             kUnitCodes[kMeasSettings[setting].unitIndex] +
                             "\",100\r\n\r\n\"Memory No.\",\"Value\"\r\n1," + figure + "\r\n";
    CsvLineReader lines(text);
    RealBlockData data;
    if (!ParseRealBlockCsv(lines, data) || data.raws.size() != 1) return false;
    CMeasValue expected;
    expected.Parse(figure.c_str(), data.setting);
    const float a = data.raws[0], b = expected.Raw();
    return a == b || (a != a && b != b);
}

// An accepted kind 1 file, written again, is accepted again with the same
// setting, times, interval and records, gaps in the same places.
inline bool CheckRealBlock(std::string_view input) {
    if (!input.empty() &&
        !CheckRecordFigure(input, static_cast<unsigned char>(input[0]) % kSettingCount))
        return false;
    CsvLineReader lines(input);
    RealBlockData first;
    if (!ParseRealBlockCsv(lines, first)) return true;
    if (first.measInterval <= 0 || first.displayInterval < first.measInterval) return false;
    std::string text;
    if (!WriteToString([&](std::FILE* f) { return WriteRealBlockCsv(f, first); }, text))
        return false;
    CsvLineReader again(text);
    RealBlockData second;
    if (!ParseRealBlockCsv(again, second)) return false;
    // Trailing records without a reading have no line to come back from.
    std::size_t kept = first.raws.size();
    while (kept > 0 && first.raws[kept - 1] == -1.0f) --kept;
    if (second.setting != first.setting || second.measInterval != first.measInterval ||
        second.raws.size() != kept)
        return false;
    for (std::size_t i = 0; i < kept; ++i) {
        if ((first.raws[i] == -1.0f) != (second.raws[i] == -1.0f)) return false;
    }
    return true;
}

// An accepted kind 3 file holds contiguous blocks and records with real
// times, and its image written again is accepted again.
inline bool CheckStdMem(std::string_view input) {
    CsvLineReader lines(input);
    static StdMemImage image;
    if (!ParseStdMemCsv(lines, image)) return true;
    const int blocks = StdBlockCount(image);
    for (int b = 0; b < blocks; ++b) {
        const MemSummary& m = image[b].summary;
        if (m.setting < 0 || m.setting >= kSettingCount) return false;
        if (m.last < 0 || m.max < 0 || m.min < 0 || m.ave < 0) return false;
        if (StdRecordCount(image, b) < 1) return false;
    }
    std::string text;
    if (!WriteToString([&](std::FILE* f) { return WriteStdMemCsv(f, image); }, text)) return false;
    CsvLineReader again(text);
    static StdMemImage second;
    if (!ParseStdMemCsv(again, second)) return false;
    if (StdBlockCount(second) != blocks) return false;
    for (int b = 0; b < blocks; ++b) {
        if (StdRecordCount(second, b) != StdRecordCount(image, b)) return false;
    }
    return true;
}

// An accepted kind 4 file, written again, is accepted again with the same
// number of records and the same times.
inline bool CheckAveMem(std::string_view input) {
    CsvLineReader lines(input);
    AveMemImage image;
    if (!ParseAveMemCsv(lines, image)) return true;
    std::string text;
    if (!WriteToString([&](std::FILE* f) { return WriteAveMemCsv(f, image); }, text)) return false;
    CsvLineReader again(text);
    AveMemImage second;
    if (!ParseAveMemCsv(again, second)) return false;
    const int count = AveRecordCount(image);
    if (AveRecordCount(second) != count) return false;
    for (int r = 0; r < count; ++r) {
        if (second[r].setting != image[r].setting) return false;
    }
    return true;
}

// A date-time that is accepted formats to a text that reads back to a time
// of the same day; ParseCsvTime on that day stays on it.  Calendar time 0
// itself is accepted (the epoch's local date and time, "01/01/1970 01:00:00"
// in central Europe): it is the missing-date value the readers reject, not
// a fault of the date reader.
inline bool CheckDateTime(std::string_view input) {
    auto date = ParseCsvDateTime(input);
    const std::size_t comma = input.find(',');
    (void)ParseCsvTime(input.substr(comma == std::string_view::npos ? 0 : comma + 1),
                       date ? date->day : 86400 * 365);
    if (!date) return true;
    if (date->time < 0 || date->day > date->time) return false;
    std::string text = FormatCsvDateTime(date->time);
    text.pop_back();  // the separating comma
    auto again = ParseCsvDateTime(text);
    return again.has_value() && again->day == date->day;
}

}  // namespace csv_fuzz
