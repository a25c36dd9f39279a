// CMeasValue: one reading as its raw float plus its display form.
//
// The raw figure is what the instrument sent (Hz or pulses). The display form
// is an integer of at most five digits with 0..4 decimals, chosen by the
// setting's base resolution and the magnitude of the figure, with a range
// state that lets consecutive rows keep the coarser resolution near a band
// boundary. A display integer of -3 means over range, -1 no value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "app/data/meas_tables.h"

class CMeasValue {
public:
    CMeasValue() = default;
    // Converts raw in the given setting (previous range state 1).
    CMeasValue(float raw, int setting) { FromRaw(raw, setting); }

    // Copying copies all five fields ...
    CMeasValue(const CMeasValue&) = default;
    // ... assigning copies raw, setting, display integer and decimals and
    // keeps this value's range state.
    CMeasValue& operator=(const CMeasValue& other) {
        raw_ = other.raw_;
        setting_ = other.setting_;
        displayInt_ = other.displayInt_;
        decimals_ = other.decimals_;
        return *this;
    }

    // Fills all fields from a raw sample; returns the display integer.
    // prevRange is the range state of the previous row when drawing
    // consecutive rows (start with 1), else 1. An invalid setting index is
    // treated as setting 0. Allocates nothing.
    int FromRaw(float raw, int setting, int prevRange);
    int FromRaw(float raw, int setting) { return FromRaw(raw, setting, 1); }

    // Builds the value from its display form and computes the raw figure;
    // display integer -3 gives the setting's display maximum + 1 as raw.
    void FromDisplay(int displayInt, int decimals, int setting);

    // Builds the value from typed or restored text: "" gives 0, a leading
    // "-" gives over range, otherwise digits and one decimal point are taken
    // and every other character is skipped. A figure too large for the
    // display integer is over range.
    void Parse(const wchar_t* text, int setting);
    void Parse(const char* text, int setting);

    // Writes the display form ("-----" for -1 and -3). The buffer forms
    // write at most size-1 characters plus a terminator and return the full
    // length of the text (like snprintf).
    int Format(wchar_t* buf, std::size_t size) const;
    int Format(char* buf, std::size_t size) const;
    std::string Format() const;
    std::wstring FormatW() const;

    // The display integers of a and b brought to the larger of their two
    // decimal counts (saturating at the 64-bit limits).
    static std::pair<std::int64_t, std::int64_t> Align(const CMeasValue& a, const CMeasValue& b);
    // Order by display figure; false when the settings differ.
    static bool Less(const CMeasValue& a, const CMeasValue& b);
    static bool Greater(const CMeasValue& a, const CMeasValue& b);

    float Raw() const { return raw_; }
    int RangeState() const { return rangeState_; }
    int Setting() const { return setting_; }
    int DisplayInt() const { return displayInt_; }
    int Decimals() const { return decimals_; }
    bool IsOverRange() const { return displayInt_ == kOverRange; }

    // First setting whose kind and unit index match; 0 when none does.
    static int SettingFromWire(int kind, int unitIndex);
    // First setting whose unit code equals the three-character text
    // exactly; -1 when none does ("RPM" always gives setting 0).
    static int SettingFromCode(const wchar_t* code);
    static int SettingFromCode(const char* code);

    static constexpr int kNoValue = -1;
    static constexpr int kOverRange = -3;

private:
    float raw_ = 0.0f;
    std::int32_t rangeState_ = 1;
    std::int32_t setting_ = 0;
    std::int32_t displayInt_ = 0;
    std::int32_t decimals_ = 0;
};
