// The texts the memory windows show: figures, dates and times of day.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "app/data/meas_value.h"
#include "app/data/mem_images.h"

namespace korvin::ui {

// "MM/DD/YYYY hh:mm:ss" of a calendar time in local time; empty when the
// platform cannot convert it.
QString LocalDateTimeText(std::int64_t t);
// "hh:mm:ss" in local time; empty when it cannot be converted.
QString LocalTimeOfDayText(std::int64_t t);
// A figure as a value box or a list cell shows it.
QString FigureText(const CMeasValue& v);
// The unit code of a setting (setting 0's for an invalid index).
QString UnitCodeText(int setting);

// The figures of a block's first n records as its list shows them: each
// converted in the block's setting with the range state of the row above,
// starting at 1, so a column near a resolution boundary keeps one
// resolution.
using StdRowFigures = std::array<CMeasValue, kStdRecordsPerBlock>;
void StdBlockFigures(const StdMemBlock& block, int n, StdRowFigures& out);

}  // namespace korvin::ui
