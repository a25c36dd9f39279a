/*
 * Does the list's scrolling and selection arithmetic on plain integers. Fit comes first: it sets v
 * and t, which the bars and FollowSelection read. Moves and clicks change s, then FollowSelection
 * pulls t after it.
 */
#include "app/windows/ave_list_view.h"

#include <algorithm>

namespace korvin::ui {

// A list 300 wide from h = 0 takes 40 + 84 + 84 + 56 = 264; the next 56 would make 320, so 4 fit.
int FittedColumns(int listWidth, int h) {
    int count = 0;
    int width = 0;
    for (int c = std::max(h, 0); c < kAveColumns; ++c) {
        width += kAveColumnWidths[static_cast<std::size_t>(c)];
        if (width > listWidth) break;
        ++count;
    }
    return count;
}

ScrollBarState AveListView::HorizontalBar(int listWidth) const {
    const int count = FittedColumns(listWidth, h);
    // All eight can fit only from column 0, so a scrolled list keeps its bar enabled and can come
    // back.
    if (count == kAveColumns) return ScrollBarState{false, 0, kAveColumns - 1, count, h};
    return ScrollBarState{true, 0, kAveColumns - 1, count, h};
}

ScrollBarState AveListView::VerticalBar(int records) const {
    if (records < v) return ScrollBarState{false, 0, records > 0 ? records - 1 : 0, v, t};
    return ScrollBarState{true, 0, records - 1, v, t};
}

void AveListView::Fit(int listHeight, int records) {
    v = RowsFor(listHeight);
    t = std::clamp(t, 0, std::max(0, records - std::max(v, 0)));
    if (s < 0) return;
    if (records <= 0) {
        // Nothing to select (a file with no records was restored): the
        // next download selects its first record again.
        s = -1;
        marker = -1;
        return;
    }
    s = std::clamp(s, t, std::max(t, t + v - 1));
    s = std::min(s, records - 1);
}

void AveListView::FollowSelection() {
    if (s < t) t = s;
    if (s >= t + v) t = s - v + 1;
    if (t < 0) t = 0;
}

bool AveListView::MoveSelection(int n, int records) {
    if (s < 0 || records <= 0) return false;
    s = std::clamp(s - n, 0, records - 1);
    FollowSelection();
    return true;
}

bool AveListView::Click(int y, int listTop, int records) {
    if (s < 0 || records <= 0) return false;
    // An offset of 50 with t = 3 gives 50 / 24 + 3 - 1 = record 4.
    s = std::clamp((y - listTop) / kAveRowHeight + t - 1, 0, records - 1);
    FollowSelection();
    return true;
}

bool AveListView::StepColumns(int delta, const ScrollBarState& bar) {
    if (!bar.enabled || h < 0) return false;
    const int next = std::clamp(h + delta, bar.min, bar.LastPos());
    if (next == h) return false;
    h = next;
    return true;
}

}  // namespace korvin::ui
