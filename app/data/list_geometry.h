// The USB Mode record list's geometry as one value: which record each cell
// of the list stands for and which cell each record has, for a block shown
// ratio records to a row in columns scrolled to a first visible row.  The
// list's paint and hit test and the store's painted rectangles all ask it.
#pragma once

#include <cstdint>

// The rectangle where the USB Mode list last drew a record's row; all zero
// (the empty rectangle) when it was not drawn.
struct RealRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool IsEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    friend bool operator==(const RealRect&, const RealRect&) = default;
};

// Displayed samples first .. last; none when last < first.
struct SampleRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
    bool Empty() const { return last < first; }
    friend bool operator==(const SampleRange&, const SampleRange&) = default;
};

// Where the list draws a block.  Every ratio-th record (counting from the
// first, below records) is a displayed sample d = (record + 1) / ratio - 1,
// and its row also stands for the ratio - 1 records before it.  Sample d
// lies in column d / rows at row d % rows - topRow; rows 0 .. page of each
// column are drawn below a header row, the last one possibly cut by the
// list's edge.  A record's cell is that of its sample when it is a displayed
// sample whose row is drawn, and the empty rectangle otherwise.  records =
// 0: nothing drawn.  A ratio or rows below 1 counts as 1.
struct ListGeometry {
    std::int32_t records = 0;  // published count at the paint
    std::int32_t ratio = 1;    // records per displayed sample
    std::int32_t rows = 1;     // rows of each column
    std::int32_t topRow = 0;   // first row shown
    std::int32_t page = 0;     // rows 0 .. page are drawn
    std::int32_t left = 0;     // the list area's left-top corner
    std::int32_t top = 0;
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;

    // Rows the samples need in columns: one more than they fill across the
    // columns (samples / columns + 1; at least one column).
    static std::int32_t RowsNeeded(std::int64_t samples, std::int32_t columns);
    // The geometry of a paint of records published records in columns
    // (at least one) with a page of page rows, scrolled to firstVisibleRow:
    // the rows needed, and at least the page; the first row shown is 0 when
    // every row fits the page, else the first visible row, but never past
    // the top of the last page (rows - page).
    static ListGeometry Of(std::int32_t records, std::int32_t ratio, std::int32_t columns,
                           std::int32_t page, std::int32_t firstVisibleRow, std::int32_t left,
                           std::int32_t top, std::int32_t cellWidth, std::int32_t cellHeight);

    std::int64_t Ratio() const { return ratio < 1 ? 1 : ratio; }
    std::int64_t Rows() const { return rows < 1 ? 1 : rows; }
    // Displayed samples: records / ratio.
    std::int64_t Samples() const { return records < 1 ? 0 : records / Ratio(); }
    // Columns that hold samples.
    std::int64_t Columns() const;
    // More rows than the page: there is something to scroll.
    bool Scrolls() const { return rows > page; }

    // The displayed sample that record is; -1 when it is none (not every
    // ratio-th, or not below records).
    std::int64_t SampleOf(std::int64_t record) const;
    // The record that displayed sample is: the last of its row's records.
    std::int64_t RecordOf(std::int64_t sample) const { return (sample + 1) * Ratio() - 1; }
    // The first of the records a row ending at record stands for: the
    // ratio records up to it, from record 0 at the least.
    std::int64_t FirstRecordOfRow(std::int64_t record) const;
    // The drawn samples of column: its rows 0 .. page that lie in the column
    // and hold a sample.
    SampleRange DrawnSamples(std::int64_t column) const;
    // The cell of displayed sample (the empty rectangle when its row is not
    // drawn), and that of record (empty when it is no displayed sample).
    // Products are taken wide, so any index is safe.
    RealRect CellOfSample(std::int64_t sample) const;
    RealRect CellOf(std::int64_t record) const;
    // The record whose cell contains (x, y), left and top edges inside,
    // right and bottom outside; -1 when there is none.
    std::int64_t RecordAt(std::int64_t x, std::int64_t y) const;

    friend bool operator==(const ListGeometry&, const ListGeometry&) = default;
};
