// A straightforward USB Mode record list, kept as the reference the real one
// is checked and measured against: every paint walks every published record
// from record 0, converts each reading with the carried range state, keeps a
// rectangle per record, and the statistics are one more walk over the block.
// Mouse and scrolling follow the same rules over those rectangles.  The rows
// of a column and the first row shown are worked out as the scroll rule is
// worded, not with the list's formulas (ListGeometry).  It has
// the program's sound rules: the ratio and the columns are at least 1, a row
// stands for the records after the previous displayed sample up to its own,
// and a block of over-range samples only shows every figure as over range.
#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/data/meas_value.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/ui/ui_types.h"
#include "app/windows/record_list.h"

namespace korvin::ui::reference {

// A row that was drawn; number counts displayed samples from 1, so with a ratio of 10 the row
// ending at record 309 is number 31.
struct Cell {
    Rect rect;
    int number = 0;
    std::string text;
    bool selected = false;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Stats {
    int count = 0;
    CMeasValue max, ave, min, last;
    // The last displayed sample has no reading among its records; some
    // displayed sample has one.
    bool lastGap = false, anyReading = false;
};

// The statistics walk, record by record.
inline Stats WalkStats(int block) {
    StoreLock lock;
    Stats s;
    const int setting = BlockSetting(block);
    const int mi = MeasInterval(block);
    const int di = DisplayInterval(block);
    const int ratio = mi <= 0 ? 1 : std::max(1, di / mi);
    s.max = CMeasValue(0.0f, setting);
    s.ave = CMeasValue(0.0f, setting);
    s.last = CMeasValue(0.0f, setting);
    s.min = CMeasValue(-1.0f, setting);
    CMeasValue cur(0.0f, setting);
    double sum = 0.0;  // wide, so that Ave. stays the mean in long blocks
    const int n = PublishedCount(block);
    int k = 0;
    bool rowReading = false;
    for (int i = 0; i < n; ++i) {
        const float raw = RecordRaw(block, i);
        if (raw >= 0.0f) cur = CMeasValue(raw, setting);
        if (raw >= 0.0f) rowReading = true;
        k += 1;
        if (k < ratio) continue;
        k = 0;
        s.count += 1;
        s.lastGap = !rowReading;
        if (rowReading) s.anyReading = true;
        rowReading = false;
        if (cur.IsOverRange()) continue;
        if (cur.Raw() > s.max.Raw()) s.max = cur;
        if (s.min.Raw() == -1.0f) s.min = cur;
        if (cur.Raw() < s.min.Raw()) s.min = cur;
        sum += cur.Raw();
        s.last = cur;
    }
    if (s.count > 0 && s.min.Raw() == -1.0f) {
        // Every sample over range: every figure is over range.
        s.max.FromDisplay(CMeasValue::kOverRange, 0, setting);
        s.ave = s.min = s.last = s.max;
    } else if (s.count > 0) {
        s.ave = CMeasValue(static_cast<float>(sum / s.count), setting);
    } else {
        s.min = CMeasValue(0.0f, setting);
    }
    return s;
}

class List {
public:
    struct Picture {
        bool drawn = false;
        Stats stats;
        QString maxText, minText, aveText, recordsText;
        CMeasValue face;  // the no-reading figure when the last sample is a gap
        int page = 0, cols = 0, rows = 0, top = 0;
        bool scrollEnabled = false;
        int scrollMax = 0, scrollPos = 0;
        std::vector<Cell> cells;
    };

    // The paint: the whole walk, writing the rectangles, the visible rows
    // and the selection extension as the paint does.
    Picture Paint(int block, const Rect& area) {
        StoreLock lock;
        Picture pic;
        RealBlockView* view = BlockView(block);
        if (view == nullptr) return pic;
        const int n = view->publishedCount;
        if (n < 1) return pic;
        pic.drawn = true;
        block_ = block;
        const int setting = BlockSetting(block);
        const int mi = MeasInterval(block);
        const int ratio = mi <= 0 ? 1 : std::max(1, DisplayInterval(block) / mi);
        ratio_ = ratio;
        pic.stats = WalkStats(block);
        const int count = pic.stats.count;
        const int page = area.Height() / 24 - 1;
        view->visibleRows = page;
        const int cols = std::max(1, area.Width() / 96);
        pic.page = page;
        pic.cols = cols;
        // Rows of each column, as the rule words them: the whole rows the
        // samples fill across the columns, and one more.  Fewer than a page
        // become a page, and the bar is disabled with its range left as it
        // was; otherwise the bar takes the rows as its range and scrolls
        // when some of them lie beyond the page.
        int filled = 0;
        while ((filled + 1) * cols <= count) ++filled;
        int rows = filled + 1;
        if (rows < page) {
            rows = page;
            pic.scrollEnabled = false;
        } else {
            pic.scrollEnabled = rows - page > 0;
            pic.scrollMax = rows - 1;
            pic.scrollPos = view->firstVisibleRow;
            scrollMax_ = rows - 1;
            page_ = page;
        }
        scrollEnabled_ = pic.scrollEnabled;
        pic.rows = rows;
        // The first row shown: the first visible row, moved up one row at a
        // time while fewer than a page of rows are left from it; the first
        // row when every row fits the page.
        int top = rows <= page ? 0 : view->firstVisibleRow;
        while (top > 0 && rows - top < page) --top;
        pic.top = top;

        rects_.assign(static_cast<std::size_t>(std::max(n, RecordCount(block))), RealRect{});
        CMeasValue v;
        int r = 1;
        int k = 0;
        int d = -1;
        bool s = false;
        bool rowReading = false;
        for (int i = 0; i < n; ++i) {
            if (view->selectionFirst <= i && i <= view->selectionLast) s = true;
            rects_[static_cast<std::size_t>(i)] = RealRect{};
            k += 1;
            const float raw = RecordRaw(block, i);
            if (raw >= 0.0f) {
                v.FromRaw(raw, setting, r);
                r = v.RangeState();
                rowReading = true;
            }
            if (k < ratio) continue;
            d += 1;
            k = 0;
            const bool gap = !rowReading;
            rowReading = false;
            const int column = d / rows;
            const int row = d % rows - top;
            if (row < 0 || row > page) {
                s = false;
                continue;
            }
            Cell cell;
            cell.rect = Rect{area.left + 96 * column, area.top + 24 * (row + 1),
                             area.left + 96 * column + 96, area.top + 24 * (row + 1) + 24};
            rects_[static_cast<std::size_t>(i)] =
                RealRect{cell.rect.left, cell.rect.top, cell.rect.right, cell.rect.bottom};
            if (s) {
                cell.selected = true;
                if (view->selectionLast <= i) s = false;
                if (view->selectionLast < i) view->selectionLast = i;
            }
            cell.number = d + 1;
            // A row with no reading of its own shows no figure.
            cell.text = gap ? std::string() : v.Format();
            pic.cells.push_back(cell);
        }
        pic.maxText = QString::fromStdString(pic.stats.max.Format());
        const bool minUnset = pic.stats.count > 0 && pic.stats.min.Raw() == -1.0f;
        pic.minText =
            minUnset ? QStringLiteral("-----") : QString::fromStdString(pic.stats.min.Format());
        pic.aveText = QString::fromStdString(pic.stats.ave.Format());
        pic.recordsText = QString::number(d + 1);
        pic.face = pic.stats.lastGap ? CMeasValue(-1.0f, setting) : pic.stats.last;
        if (pic.stats.count > 0 && !pic.stats.anyReading) {
            // No sample measured: no figure in the value boxes either.
            pic.maxText = pic.minText = pic.aveText = QString();
            pic.face = CMeasValue(-1.0f, setting);
        }
        return pic;
    }

    // The painted rectangle of a record as the last paint left it.
    RealRect RectOf(int record) const {
        if (record < 0 || static_cast<std::size_t>(record) >= rects_.size()) return {};
        return rects_[static_cast<std::size_t>(record)];
    }

    // The row under pt: the first painted rectangle that contains it, and
    // the records from the one after the previous displayed sample.
    RowRecords RowAt(int block, int x, int y) const {
        // Records published since the last paint have no rectangle and are left out.
        const int n = std::min<int>(PublishedCount(block), static_cast<int>(rects_.size()));
        int previousSample = -1;
        for (int i = 0; i < n; ++i) {
            const bool sample = (i + 1) % ratio_ == 0;
            const RealRect& r = rects_[static_cast<std::size_t>(i)];
            if (!(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) && x >= r.left &&
                x < r.right && y >= r.top && y < r.bottom) {
                // At a ratio of 10 a hit on record 309 follows sample 299 and returns 300 to 309.
                return RowRecords{previousSample + 1, i};
            }
            if (sample) previousSample = i;
        }
        return {};
    }

    // The list's handlers over these rectangles; `refreshes` counts the
    // list refreshes asked for.
    void LeftDown(int block, const Rect& area, int x, int y) {
        anchor_ = {};
        if (!(x > area.left && x < area.right + 24 && y > 1 && y < area.bottom)) return;
        if (block < 0 || block >= BlockCount()) return;
        const RowRecords row = RowAt(block, x, y);
        if (row.first >= 0) {
            StoreLock lock;
            BlockView(block)->selectionFirst = row.first;
            BlockView(block)->selectionLast = row.last;
            anchor_ = row;
        }
        // A press inside the list counts a refresh even when it hits no row.
        ++refreshes;
    }
    void Move(int block, const Rect& area, int x, int y) {
        if (anchor_.first < 0 && anchor_.last < 0) return;
        if (!(x > area.left && x < area.right + 24 && y > 1 && y < area.bottom) || block < 0 ||
            block >= BlockCount()) {
            anchor_ = {};
            return;
        }
        bool changed = false;
        bool scrolled = false;
        if (y < area.top + 24) {
            Scroll(block, 1);
            // Scroll counts its own refresh and changed adds another below, so a step that scrolls
            // counts at least two.
            changed = scrolled = true;
        }
        if (y > area.bottom - 24) {
            Scroll(block, -1);
            changed = scrolled = true;
        }
        // Scrolling does not repaint, so this still looks at the rectangles of the last paint.
        const RowRecords row = RowAt(block, x, y);
        if (row.first >= 0) {
            StoreLock lock;
            RealBlockView* view = BlockView(block);
            // The anchor row stays selected whichever way the drag goes: from 300 to 309, row 320
            // to 329 gives 300 to 329 and row 280 to 289 gives 280 to 309. Over the anchor row
            // itself the selection stays as it is.
            if (anchor_.last < row.last) {
                view->selectionFirst = anchor_.first;
                view->selectionLast = row.last;
                changed = true;
            }
            if (row.first < anchor_.first) {
                view->selectionFirst = row.first;
                view->selectionLast = anchor_.last;
                changed = true;
            }
        } else if (!scrolled) {
            anchor_ = {};
        }
        if (changed) ++refreshes;
    }
    // A positive delta moves towards the first row.
    void Scroll(int block, int delta) {
        StoreLock lock;
        RealBlockView* view = BlockView(block);
        if (view == nullptr || !scrollEnabled_ || view->firstVisibleRow < 0) return;
        int row = view->firstVisibleRow - delta;
        if (row < 0) row = 0;
        // The limit equals rows - page: 101 rows and a page of 10 give 100 - 10 + 1 = 91.
        if (row > scrollMax_ - page_ + 1) row = scrollMax_ - page_ + 1;
        view->firstVisibleRow = row;
        ++refreshes;
    }
    const RowRecords& Anchor() const { return anchor_; }

    int refreshes = 0;

private:
    int block_ = -1;
    int ratio_ = 1;
    bool scrollEnabled_ = false;
    // This and page_ are set only when the rows reach the page; otherwise scrollEnabled_ is false
    // and Scroll does not read them.
    int scrollMax_ = 0;
    int page_ = 0;
    std::vector<RealRect> rects_;
    RowRecords anchor_;
};

}  // namespace korvin::ui::reference
