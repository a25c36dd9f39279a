// The data line of the graph, one pixel column at a time.
//
// Consecutive samples that fall in one pixel column draw, together, exactly
// the vertical run from their lowest to their highest point, and the line
// between two columns joins the last point of one to the first of the next.
// So the line is known from each column's first, last, lowest and highest
// sample.  A small summary per block (the same four figures over each run of
// kSummaryBucket records, and the reading in force at its end) gives them
// without visiting every record: the work follows the plot's width, not the
// block's length.  The summary is brought up to date as records are
// published and started over when the block's records change.
#pragma once

#include <cstdint>
#include <vector>

namespace korvin::ui {

inline constexpr int kSummaryBucket = 64;

// One pixel column of the data line, in raw figures: the first and last
// displayed sample in it and the smallest and largest.
struct GraphColumn {
    int x = 0;
    float first = 0.0f;
    float last = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    int samples = 0;  // displayed samples in the column
};

// What part of which block the line shows.  Records xPos .. xPos + span - 1
// (and below n) are on the X axis, record i at
// x0 + (i - xPos + 1) x (x1 - x0) / span; every ratio-th record is a
// displayed sample, and a record without a reading repeats the one before.
struct GraphLineQuery {
    std::uint64_t id = 0;  // the block's (RealBlock::id)
    int n = 0;
    int ratio = 1;
    int xPos = 0;
    int span = 1;
    int x0 = 0;
    int x1 = 0;
};

// Brings the summary of the published records of the block with that id
// up to date, holding
// the store lock for a bounded stretch of records at a time so that the
// worker is never kept waiting for a long catch-up.  Nothing for an invalid
// block.  User-interface thread.
void UpdateGraphSummary(std::uint64_t id);

// The columns of the line, left to right, into out (cleared first).  Uses
// the summary where it is up to date and the records themselves elsewhere,
// so the result is the same with or without it.  Reads the records below
// q.n, which stay as they are while the worker appends, taking the store
// lock for each short read only.  User-interface thread (as the summaries).
void GatherGraphColumns(const GraphLineQuery& q, std::vector<GraphColumn>& out);

// Forgets every summary (tests, benchmarks).
void ResetGraphSummaries();
// Records covered by the summary of the block with that id (0 when it has
// none).
int GraphSummaryRecords(std::uint64_t id);

}  // namespace korvin::ui
