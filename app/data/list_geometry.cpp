// The record list's geometry: the cells of records and the records of cells.
#include "app/data/list_geometry.h"

#include <algorithm>

// Converts between records, displayed samples and list cells by arithmetic on one value, with no
// shared state and no lock. Of builds that value from the measures of a paint. SampleOf and
// RecordOf go between records and samples, and CellOfSample places a sample by its column and
// scrolled row. RecordAt works backwards from a point and then checks its answer against
// CellOfSample, so a hit test uses the same cell edges as the paint.
std::int32_t ListGeometry::RowsNeeded(std::int64_t samples, std::int32_t columns) {
    return static_cast<std::int32_t>(samples / std::max<std::int64_t>(1, columns) + 1);
}

ListGeometry ListGeometry::Of(std::int32_t records, std::int32_t ratio, std::int32_t columns,
                              std::int32_t page, std::int32_t firstVisibleRow, std::int32_t left,
                              std::int32_t top, std::int32_t cellWidth, std::int32_t cellHeight) {
    // The 1 and 0 stand in for rows and topRow; Samples() needs only records and ratio, so it can
    // be called before they are set.
    ListGeometry g{records, ratio, 1, 0, page, left, top, cellWidth, cellHeight};
    // Ten samples in 3 columns need 10 / 3 + 1 = 4 rows; a page of 6 raises that to 6.
    g.rows = std::max(RowsNeeded(g.Samples(), columns), page);
    const std::int64_t lastPageTop = std::int64_t{g.rows} - page;
    if (g.rows > page)
        g.topRow = static_cast<std::int32_t>(std::min<std::int64_t>(firstVisibleRow, lastPageTop));
    return g;
}

std::int64_t ListGeometry::Columns() const {
    const std::int64_t samples = Samples();
    // Rounds up: 10 samples in 4 rows give 9 / 4 + 1 = 3 columns.
    return samples < 1 ? 0 : (samples - 1) / Rows() + 1;
}

std::int64_t ListGeometry::SampleOf(std::int64_t record) const {
    // With ratio 5, records 4 and 9 are samples 0 and 1, while record 5 gives -1.
    if (record < 0 || record >= records || (record + 1) % Ratio() != 0) return -1;
    return (record + 1) / Ratio() - 1;
}

std::int64_t ListGeometry::FirstRecordOfRow(std::int64_t record) const {
    return std::max<std::int64_t>(0, record - Ratio() + 1);
}

SampleRange ListGeometry::DrawnSamples(std::int64_t column) const {
    if (column < 0) return {};
    const std::int64_t rowsOf = Rows();
    // A negative topRow puts the column's first row further down the page, so the rows above it
    // are skipped.
    const std::int64_t rowFirst = std::max<std::int64_t>(0, -std::int64_t{topRow});
    const std::int64_t rowLast = std::min<std::int64_t>(page, rowsOf - 1 - topRow);
    if (rowFirst > rowLast) return {};
    const std::int64_t columnTop = column * rowsOf + topRow;
    const std::int64_t first = columnTop + rowFirst;
    const std::int64_t last = std::min(columnTop + rowLast, Samples() - 1);
    if (first > last) return {};
    return SampleRange{first, last};
}

RealRect ListGeometry::CellOfSample(std::int64_t sample) const {
    if (sample < 0 || sample >= Samples()) return {};
    const std::int64_t column = sample / Rows();
    const std::int64_t row = sample % Rows() - topRow;
    if (row < 0 || row > page) return {};
    const std::int64_t x = left + std::int64_t{cellWidth} * column;
    // Row 0 lies one cell height below top, under the header row.
    const std::int64_t y = top + std::int64_t{cellHeight} * (row + 1);
    return RealRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                    static_cast<std::int32_t>(x + cellWidth),
                    static_cast<std::int32_t>(y + cellHeight)};
}

RealRect ListGeometry::CellOf(std::int64_t record) const {
    return CellOfSample(SampleOf(record));
}

std::int64_t ListGeometry::RecordAt(std::int64_t x, std::int64_t y) const {
    if (records < 1 || cellWidth < 1 || cellHeight < 1 || x < left || y < top + cellHeight)
        return -1;
    const std::int64_t row = (y - top) / cellHeight - 1;
    const std::int64_t inColumn = topRow + row;
    if (row > page || inColumn < 0 || inColumn >= Rows()) return -1;
    const std::int64_t sample = (x - left) / cellWidth * Rows() + inColumn;
    const RealRect cell = CellOfSample(sample);
    // An undrawn sample has the empty rectangle, which contains no point, so it ends as -1.
    const bool inside = x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
    return inside ? RecordOf(sample) : -1;
}
