// Unit codes, unit display names and the ten measurement settings.
#pragma once

#include <cstdint>

inline constexpr int kUnitCount = 31;
inline constexpr int kSettingCount = 10;

// Kinds of measurement, as the instrument reports them.
inline constexpr int kKindContact = 11;     // rotation or surface speed through the contact wheel
inline constexpr int kKindLength = 12;      // contact length
inline constexpr int kKindNonContact = 13;  // non-contact rotation

// Device unit codes, index 0..30 (the index the instrument sends). Every code
// is exactly three characters; spaces belong to the code. The narrow and the
// wide table hold identical texts.
inline constexpr const char* kUnitCodes[kUnitCount] = {
    " CM", "CMS", " FT", "F/H", "F/M", "F/S", " HR", "I/M", "I/S", " IN", "KIN",
    " m ", "m/H", "m/M", "MLE", "MIN", "REV", "R/H", "R/S", "RPM", "SEC", "YRd",
    "Y/H", "Y/M", "Y/S", "   ", "KMH", "KM ", "m/S", "KIH", "M/H"};
inline constexpr const wchar_t* kUnitCodesW[kUnitCount] = {
    L" CM", L"CMS", L" FT", L"F/H", L"F/M", L"F/S", L" HR", L"I/M", L"I/S", L" IN", L"KIN",
    L" m ", L"m/H", L"m/M", L"MLE", L"MIN", L"REV", L"R/H", L"R/S", L"RPM", L"SEC", L"YRd",
    L"Y/H", L"Y/M", L"Y/S", L"   ", L"KMH", L"KM ", L"m/S", L"KIH", L"M/H"};

// Display names parallel to kUnitCodes (analog-output label, graph axis).
inline constexpr const char* kUnitNames[kUnitCount] = {
    "cm",  "cm/s", " FT",   "F/H", "F/M",  "F/S", " HR",   "I/M",   "I/S", " IN", "KIN",
    " m ", "m/h",  "m/min", "MLE", "MIN",  "rev", "rev/h", "rev/s", "rpm", "SEC", "YRd",
    "Y/H", "Y/M",  "Y/S",   "   ", "km/h", "km",  "m/s",   "KIH",   "M/H"};
inline constexpr const wchar_t* kUnitNamesW[kUnitCount] = {
    L"cm",  L"cm/s", L" FT",   L"F/H", L"F/M",  L"F/S", L" HR",   L"I/M",   L"I/S", L" IN", L"KIN",
    L" m ", L"m/h",  L"m/min", L"MLE", L"MIN",  L"rev", L"rev/h", L"rev/s", L"rpm", L"SEC", L"YRd",
    L"Y/H", L"Y/M",  L"Y/S",   L"   ", L"km/h", L"km",  L"m/s",   L"KIH",   L"M/H"};

// One measurement setting: how the instrument senses and which unit it shows.
struct MeasSetting {
    std::int32_t kind;          // kKindContact, kKindLength or kKindNonContact
    std::int32_t unitIndex;     // into kUnitCodes / kUnitNames
    std::int32_t baseDecimals;  // finest resolution, 0..4
    float step;                 // rounding granularity of length figures (kind 12 only)
    float factor;               // display figure per raw unit
    float displayMax;           // largest display figure
    float rawMax;               // raw figure of the full scale
};

// The ten settings; the row index is the setting index kept with every block
// and record. Setting 8's raw maximum is used as listed.
inline constexpr MeasSetting kMeasSettings[kSettingCount] = {
    {13, 19, 1, 0.00001f, 60.0f, 99999.0f, 1666.65f},
    {11, 19, 1, 0.00001f, 7.5f, 25000.0f, 3333.34f},
    {11, 13, 2, 0.00001f, 1.143f, 3810.0f, 3333.34f},
    {11, 23, 2, 0.00001f, 1.25f, 4167.0f, 3333.6f},
    {11, 4, 1, 0.00001f, 3.75f, 12500.0f, 3333.34f},
    {11, 7, 0, 0.00001f, 45.0f, 99999.0f, 2222.19f},
    {12, 9, 0, 1.0f, 0.75f, 99999.0f, 133331.312f},
    {12, 2, 1, 0.1f, 0.0625f, 99999.0f, 1599984.0f},
    {12, 21, 2, 0.02f, 0.0208333f, 99999.0f, 479995.781f},
    {12, 11, 2, 0.02f, 0.01905f, 99999.0f, 5249291.5f},
};

// True when s is a valid setting index.
constexpr bool IsValidSetting(int s) {
    return s >= 0 && s < kSettingCount;
}
