// The Average Memory window's list as numbers: which columns and rows are
// in view, what the two scroll bars show, and how the selection moves with
// the keys, the wheel and the mouse.  No widgets here, so the rules can be
// checked on their own.
#pragma once

#include <array>

namespace korvin::ui {

inline constexpr int kAveColumns = 8;
inline constexpr int kAveRowHeight = 24;
// Widths of No., Start, End, Last, Max., Min., Ave., Unit.
inline constexpr std::array<int, kAveColumns> kAveColumnWidths = {40, 84, 84, 56, 56, 56, 56, 48};

// A scroll bar in the classic terms: range min..max, page, position; the
// thumb can go from min to max - page + 1.
struct ScrollBarState {
    bool enabled = false;
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
    // The last position the thumb can take (never below min).
    int LastPos() const { return max - page + 1 > min ? max - page + 1 : min; }
    friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};

// Columns from h on whose summed width does not exceed listWidth.
int FittedColumns(int listWidth, int h);

struct AveListView {
    int h = 0;        // leading columns scrolled out of view
    int t = 0;        // record shown in the first row
    int v = 0;        // rows below the header that fit
    int s = -1;       // selected record, -1 for none
    int marker = -1;  // -1 until a download or offline notice selected record 0

    // The rows that fit a list of that height (the header row taken off).
    static int RowsFor(int listHeight) { return listHeight / kAveRowHeight - 1; }

    // The bars for a list of that width and records held.
    ScrollBarState HorizontalBar(int listWidth) const;
    ScrollBarState VerticalBar(int records) const;

    // What a paint does first: v from the list height; the first row kept
    // on the data (at most records - v, so a smaller image never leaves the
    // list scrolled past its end); the selection carried into the rows in
    // view and onto a record (none without records).
    void Fit(int listHeight, int records);

    // Up arrow n = 1, down arrow n = -1, wheel n = notches; only with a
    // selection.  True when something changed.
    bool MoveSelection(int n, int records);
    // A left-button press at y inside a list whose top is listTop; only
    // with a selection.  The header row selects the row above the first
    // visible one.
    bool Click(int y, int listTop, int records);
    // Left (-1) and right (+1) arrows on the columns; only while the bar is
    // enabled.
    bool StepColumns(int delta, const ScrollBarState& bar);
    // Keeps the selection in view after it moved.
    void FollowSelection();
};

}  // namespace korvin::ui
