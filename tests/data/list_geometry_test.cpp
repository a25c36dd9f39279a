// The record list's geometry: the rows and the first row shown by the
// scroll rule, the cells of records, and the drawn samples of a column and
// the record under a point, each against the cells themselves.
#include "app/data/list_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

std::string Text(const RealRect& r) {
    std::ostringstream out;
    out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
    return out.str();
}

// Rows of each column: samples / columns + 1, at least the page.  The first
// row shown: 0 when every row fits the page, else the first visible row,
// never past the top of the last page.
TEST(ListGeometry, RowsAndFirstRowFollowTheScrollRule) {
    struct Row {
        const char* what;
        int records, ratio, columns, page, firstVisible;
        int rows, topRow;
        bool scrolls;
    };
    // clang-format off
    const Row rows[] = {
        {"25 samples need 9 rows: a page",          25,  1, 3, 10, 0,   10, 0, false},
        {"40 samples need 14 rows",                 40,  1, 3, 10, 0,   14, 0, true},
        {"scrolled within the range",               40,  1, 3, 10, 3,   14, 3, true},
        {"scrolled to the last page",               40,  1, 3, 10, 4,   14, 4, true},
        {"scrolled past the last page",             40,  1, 3, 10, 5,   14, 4, true},
        {"far past the last page",                  40,  1, 3, 10, 900, 14, 4, true},
        {"every tenth record: 40 samples",          409, 10, 3, 10, 2,  14, 2, true},
        {"a row more than the samples fill",        30,  1, 3, 10, 1,   11, 1, true},
        {"exactly a page: from the first row",      27,  1, 3, 10, 3,   10, 0, false},
        {"no samples: a page of empty rows",        0,   1, 3, 10, 2,   10, 0, false},
        {"fewer records than the ratio",            9,   10, 3, 10, 0,  10, 0, false},
        {"no columns count as one",                 5,   1, 0, 3,  9,   6,  3, true},
        {"ratio 0 counts as 1",                     5,   0, 1, 3,  1,   6,  1, true},
        {"a page of no whole row",                  3,   1, 1, 0,  9,   4,  4, true},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ListGeometry g = ListGeometry::Of(row.records, row.ratio, row.columns, row.page,
                                                row.firstVisible, 336, 24, 96, 24);
        EXPECT_EQ(g.rows, row.rows);
        EXPECT_EQ(g.topRow, row.topRow);
        EXPECT_EQ(g.Scrolls(), row.scrolls);
        EXPECT_EQ(g.records, row.records);
        EXPECT_EQ(g.page, row.page);
    }
}

// Ratio 2, columns of 6 rows shown from row 1, rows 0 .. 3 drawn, the list
// at (100, 20): every other record is a sample, and only samples whose row
// is drawn have a cell.
TEST(ListGeometry, CellsOfRecords) {
    const ListGeometry g{30, 2, 6, 1, 3, 100, 20, 96, 24};
    struct Row {
        std::int64_t record, sample, firstOfRow;
        RealRect cell;
    };
    // clang-format off
    const Row rows[] = {
        {0,  -1, 0,  {}},                     // no sample; its row would start at record 0
        {1,  0,  0,  {}},                     // row 0 - 1: above the view
        {2,  -1, 1,  {}},
        {3,  1,  2,  {100, 44, 196, 68}},     // the first row shown
        {9,  4,  8,  {100, 116, 196, 140}},   // row 3, the last drawn
        {11, 5,  10, {}},                     // row 4: below the drawn rows
        {13, 6,  12, {}},                     // second column, above the view
        {15, 7,  14, {196, 44, 292, 68}},     // second column, first row shown
        {29, 14, 28, {292, 68, 388, 92}},     // third column, the last record
        {31, -1, 30, {}},                     // beyond the records
        {-1, -1, 0,  {}},
    };
    // clang-format on
    EXPECT_EQ(g.Samples(), 15);
    EXPECT_EQ(g.Columns(), 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "record " << row.record);
        EXPECT_EQ(g.SampleOf(row.record), row.sample);
        EXPECT_EQ(g.FirstRecordOfRow(row.record), row.firstOfRow);
        EXPECT_EQ(Text(g.CellOf(row.record)), Text(row.cell));
        if (row.sample >= 0) {
            EXPECT_EQ(g.RecordOf(row.sample), row.record);
            EXPECT_EQ(Text(g.CellOfSample(row.sample)), Text(row.cell));
        }
    }
}

// For geometries of every shape, the drawn samples of each column are
// exactly the samples of that column that have a cell, and the record under
// each point is the one whose cell holds it (left and top edges inside),
// found by looking at every record's cell.
TEST(ListGeometry, DrawnSamplesAndRecordAtAgreeWithTheCells) {
    struct Row {
        const char* what;
        ListGeometry g;
    };
    // clang-format off
    const Row rows[] = {
        {"three columns, scrolled",         {30, 2, 6, 1, 3, 100, 20, 96, 24}},
        {"a short last column",             {23, 1, 5, 0, 5, 10, 24, 96, 24}},
        {"scrolled to the last page",       {40, 1, 14, 4, 10, 336, 24, 96, 24}},
        {"a page longer than the rows",     {7, 1, 10, 0, 10, 0, 0, 96, 24}},
        {"a first row above the list",      {20, 1, 8, -2, 4, 5, 5, 96, 24}},
        {"a ratio left over at the end",    {29, 3, 4, 0, 2, 0, 24, 40, 10}},
        {"ratio 0 and rows 0",              {9, 0, 0, 0, 3, 0, 24, 20, 10}},
        {"no whole row in the page",        {6, 1, 4, 1, 0, 0, 24, 20, 10}},
        {"nothing drawn",                   {0, 1, 10, 0, 10, 0, 24, 96, 24}},
        {"cells of no width",               {6, 1, 4, 0, 3, 0, 24, 0, 10}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ListGeometry& g = row.g;
        const std::int64_t rowsOf = g.rows < 1 ? 1 : g.rows;
        for (std::int64_t column = -1; column <= g.Columns() + 1; ++column) {
            SampleRange want;
            for (std::int64_t sample = 0; sample < g.Samples(); ++sample) {
                if (sample / rowsOf != column || g.CellOfSample(sample).IsEmpty()) continue;
                if (want.Empty()) want.first = sample;
                want.last = sample;
            }
            const SampleRange got = g.DrawnSamples(column);
            EXPECT_EQ(got.Empty(), want.Empty()) << "column " << column;
            if (!want.Empty()) {
                EXPECT_EQ(got.first, want.first) << "column " << column;
                EXPECT_EQ(got.last, want.last) << "column " << column;
            }
        }
        int wrong = 0;
        std::string first;
        const std::int64_t bottom = g.top + std::int64_t{g.page + 3} * g.cellHeight;
        const std::int64_t right = g.left + (g.Columns() + 1) * g.cellWidth + 5;
        for (std::int64_t y = g.top - 5; y < bottom; ++y) {
            for (std::int64_t x = g.left - 5; x < right; ++x) {
                std::int64_t want = -1;
                for (std::int64_t record = 0; record < g.records && want < 0; ++record) {
                    const RealRect c = g.CellOf(record);
                    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) want = record;
                }
                const std::int64_t got = g.RecordAt(x, y);
                if (got == want) continue;
                if (wrong++ == 0) {
                    first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                            std::to_string(got) + " instead of " + std::to_string(want);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << first;
    }
}

}  // namespace
