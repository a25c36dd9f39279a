#include "app/windows/record_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "app/data/calendar_time.h"
#include "app/data/list_geometry.h"
#include "app/data/meas_tables.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/shell/app_style.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/profile_lookup.h"

namespace korvin::ui {
namespace {

// The running list figure of a block every kCarryStep records: at[m] is the
// value before record m * kCarryStep is taken in.  Brought up to date with
// the records published since the last paint; started again when the
// block's version changes.
struct CarryCheckpoints {
    std::uint64_t version = 0;
    int setting = 0;
    // Records taken into running so far. at holds one entry per started group of kCarryStep
    // records, so 300 walked records give at[0], at[1] and at[2], for records 0, 128 and 256.
    std::int64_t walked = 0;
    CMeasValue running;
    std::vector<CMeasValue> at;
    // The value of g_carryUse when the slot was last asked for; the smallest one marks the slot to
    // give up.
    std::uint64_t used = 0;
};

constexpr std::size_t kKeptCarries = 4;

}  // namespace

// A list's walks: the carries of the last blocks it showed, and the buffer
// the raw figures are read into.
struct ListWalks {
    std::array<CarryCheckpoints, kKeptCarries> carries;
    std::uint64_t carryUse = 0;
    std::vector<float> raws;
};

namespace {

// The raw figures of records first .. first + count - 1 (all published),
// read into buffer.
const float* Raws(std::vector<float>& buffer, int block, std::int64_t first, std::int64_t count) {
    if (buffer.size() < static_cast<std::size_t>(count))
        buffer.resize(static_cast<std::size_t>(count));
    const int got =
        CopyRecordRaws(block, static_cast<int>(first), static_cast<int>(count), buffer.data());
    std::fill(buffer.begin() + got, buffer.begin() + count, -1.0f);
    return buffer.data();
}

// Takes one reading into the list's running figure.
inline void TakeIn(CMeasValue& v, float raw, int setting) {
    // A negative raw leaves v as it was, so such a record repeats the figure before it. The range
    // state reached so far is passed back in, which is why readings must be taken in record order,
    // without gaps.
    if (raw >= 0.0f) v.FromRaw(raw, setting, v.RangeState());
}

CarryCheckpoints& CarryFor(ListWalks& walks, int block, std::uint64_t version, int setting,
                           std::int64_t published) {
    CarryCheckpoints* slot = &walks.carries[0];
    bool found = false;
    for (CarryCheckpoints& c : walks.carries) {
        if (c.version == version) {
            slot = &c;
            found = true;
            break;
        }
        if (c.used < slot->used) slot = &c;
    }
    if (!found || slot->setting != setting || slot->walked > published) {
        slot->version = version;
        slot->setting = setting;
        slot->walked = 0;
        // A new value, not an assignment: assigning keeps the range state
        // the slot's last walk ended in, and the first rows would take it.
        std::destroy_at(&slot->running);
        std::construct_at(&slot->running);
        slot->at.clear();
    }
    slot->used = ++walks.carryUse;
    CarryCheckpoints& c = *slot;
    constexpr std::int64_t kPass = 8192;
    while (c.walked < published) {
        const std::int64_t count = std::min(kPass, published - c.walked);
        const float* raws = Raws(walks.raws, block, c.walked, count);
        for (std::int64_t j = 0; j < count; ++j) {
            if ((c.walked + j) % kCarryStep == 0) c.at.emplace_back(c.running);
            TakeIn(c.running, raws[j], setting);
        }
        c.walked += count;
    }
    return c;
}

}  // namespace

RecordList::RecordList(RecordListHost& host) : host_(host), walks_(std::make_unique<ListWalks>()) {}

RecordList::~RecordList() = default;

QString ListTimeText(std::int64_t time) {
    std::tm tm{};
    if (!LocalFields(time, tm)) return QString();
    // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and + 1900.
    return QString::asprintf("%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                             tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

ListValueTexts ValueTexts(const ListPicture& pic) {
    const BlockStats& s = pic.stats;
    ListValueTexts t;
    if (s.count > 0 && !s.anyReading) {
        t.records = QString::asprintf("%d", s.count);
        t.start = ListTimeText(pic.startTime);
        t.end = ListTimeText(pic.stopTime);
        t.face = CMeasValue(-1.0f, pic.setting);
        return t;
    }
    t.max = QString::fromStdString(s.max.Format());
    // Every sample over range leaves Min. at its start value, a figure no
    // reading had: it shows as over range.
    const bool minUnset = s.count > 0 && s.min.Raw() == -1.0f;
    t.min = minUnset ? QStringLiteral("-----") : QString::fromStdString(s.min.Format());
    t.ave = QString::fromStdString(s.ave.Format());
    t.records = QString::asprintf("%d", s.count);
    t.start = ListTimeText(pic.startTime);
    t.end = ListTimeText(pic.stopTime);
    t.face = s.lastGap ? CMeasValue(-1.0f, pic.setting) : CMeasValue(s.last);
    return t;
}

int ListPage(const Rect& area) {
    // One row is taken off for the header: a height of 250 holds 10 rows of 24, so the page is 9.
    return area.Height() / kListRowHeight - 1;
}

int ListColumns(const Rect& area) {
    // A list narrower than one column still shows one (it is cut at the
    // edge), and its rows per column stay a sound number.
    return std::max(1, area.Width() / kListColumnWidth);
}

const ListPicture& RecordList::Gather(std::uint64_t id, const Rect& area) {
    ListPicture& pic = picture_;
    pic.cells.clear();
    pic.area = area;
    pic.records = 0;
    pic.block = -1;

    // The block as one hold shows it. Records below its published count do
    // not change while its version stays, and only this thread changes the
    // version or the blocks' order: the records read below are the
    // snapshot's, whatever the worker appends meanwhile, and the index the
    // snapshot gives stays the block's for the pass.
    const std::optional<BlockSnapshot> snap = SnapshotById(id);
    if (!snap) return pic;
    const int block = snap->index;
    const RealBlockView& view = snap->view;
    pic.block = block;
    const int n = view.publishedCount;
    pic.records = n;
    if (n < 1) return pic;

    pic.setting = snap->setting;
    pic.measInterval = snap->measInterval;
    pic.displayInterval = snap->displayInterval;
    pic.startTime = snap->startTime;
    pic.stopTime = snap->stopTime;
    const int ratio = DisplayRatio(pic.displayInterval, pic.measInterval);
    pic.ratio = ratio;
    pic.stats = ComputeBlockStats(*snap);
    const int samples = pic.stats.count;

    const int page = ListPage(area);
    const int cols = ListColumns(area);
    pic.page = page;
    pic.cols = cols;

    const ListGeometry geometry =
        ListGeometry::Of(n, ratio, cols, page, view.firstVisibleRow, area.left, area.top,
                         kListColumnWidth, kListRowHeight);
    const int rows = geometry.rows;
    if (ListGeometry::RowsNeeded(samples, cols) < page) {
        pic.scrollEnabled = false;
    } else {
        // A range no longer than the page leaves nothing to scroll: the bar
        // is shown disabled.
        pic.scrollEnabled = geometry.Scrolls();
        pic.scrollMax = rows - 1;
        pic.scrollPos = view.firstVisibleRow;
    }
    pic.rows = rows;
    scrollEnabled_ = pic.scrollEnabled;
    if (rows >= page) {
        scrollMax_ = pic.scrollMax;
        scrollPage_ = page;
    }
    pic.topRow = geometry.topRow;

    SetListLayout(block, geometry);

    // The visible rows of each column are consecutive samples, so their
    // figures come from one walk that starts at the checkpoint before the
    // column's first record.
    const CarryCheckpoints& carry = CarryFor(*walks_, block, snap->version, pic.setting, n);
    for (int c = 0; c < cols; ++c) {
        const SampleRange drawn = geometry.DrawnSamples(c);
        if (drawn.Empty()) continue;
        const std::int64_t recFirst = geometry.FirstRecordOfRow(geometry.RecordOf(drawn.first));
        const std::int64_t recLast = geometry.RecordOf(drawn.last);
        const std::int64_t m = recFirst / kCarryStep;
        CMeasValue v(carry.at[static_cast<std::size_t>(m)]);
        const std::int64_t from = m * kCarryStep;
        const float* raws = Raws(walks_->raws, block, from, recLast - from + 1);
        std::int64_t lastReading = -1;
        for (std::int64_t j = from; j <= recLast; ++j) {
            const float raw = raws[j - from];
            TakeIn(v, raw, pic.setting);
            if (raw >= 0.0f) lastReading = j;
            if (j < recFirst) continue;
            const std::int64_t d = geometry.SampleOf(j);
            if (d < 0) continue;
            const RealRect r = geometry.CellOfSample(d);
            ListCell cell;
            cell.rect = Rect{r.left, r.top, r.right, r.bottom};
            cell.number = static_cast<int>(d + 1);
            cell.record = static_cast<std::int32_t>(j);
            cell.value = v;
            // A row none of whose records has a reading shows no figure.
            cell.gap = lastReading < geometry.FirstRecordOfRow(j);
            pic.cells.push_back(cell);
        }
    }

    // A selected row is drawn in the block's companion colour, and a row
    // that stands for several records extends the selection to its last.
    const std::int64_t selFirst = view.selectionFirst;
    std::int64_t selLast = view.selectionLast;
    for (ListCell& cell : pic.cells) {
        const std::int64_t rowFirst = geometry.FirstRecordOfRow(cell.record);
        cell.selected =
            std::max(rowFirst, selFirst) <= std::min<std::int64_t>(cell.record, selLast);
        if (cell.selected && selLast < cell.record) selLast = cell.record;
    }
    WithBlockAt(block, snap->id, [&](RealBlockView& v) {
        v.visibleRows = page;
        v.selectionLast = static_cast<std::int32_t>(selLast);
    });
    return pic;
}

void RecordList::MakeFaces() const {
    if (face_) return;
    QFont font;
    CreateAppFont(font, NumFontName(), AppNumber(NumberId::APP_NUM_FONT_SIZE), -1, false);
    face_ = std::make_unique<GlyphTexts>(font);
}

GlyphTexts& RecordList::NumberFace(int length) const {
    const std::size_t at =
        std::clamp<std::size_t>(static_cast<std::size_t>(length), 1, kNumberFaces - 1);
    std::unique_ptr<GlyphTexts>& slot = numberFaces_[at];
    if (slot) return *slot;
    slot = std::make_unique<GlyphTexts>(
        FittingNumberFont(face_->Font(), static_cast<int>(at), kListNumberRoom));
    return *slot;
}

void RecordList::ForgetTextsAtOtherRatio(qreal ratio) const {
    if (ratio == textsRatio_) return;
    texts_.clear();
    headers_.clear();
    textsRatio_ = ratio;
}

void RecordList::DrawCellText(QPainter& p, const Rect& r, int faceIndex, GlyphTexts& face,
                              std::string_view text, bool alignRight, qreal ratio) const {
    const TextKey key = TextKey::Of(faceIndex, text);
    if (ratio == 1.0) {
        const QRect* kept = atlas_.Find(key);
        if (kept == nullptr) kept = atlas_.Add(key, face, text);
        if (kept != nullptr) {
            DrawCellImage(p, r, atlas_.Image(), *kept, alignRight);
            return;
        }
    }
    auto found = texts_.find(key);
    if (found == texts_.end()) {
        if (texts_.size() >= kKeptTexts) texts_.clear();
        found = texts_.emplace(key, face.Draw(text, ratio)).first;
    }
    DrawCellImage(p, r, found->second, found->second.rect(), alignRight);
}

const QImage& RecordList::HeaderImage(const QString& text, qreal ratio) const {
    auto found = headers_.find(text);
    if (found == headers_.end()) found = headers_.insert(text, face_->Draw(text, ratio));
    return *found;
}

void RecordList::Draw(QPainter& p) const {
    const ListPicture& pic = picture_;
    if (pic.block < 0 || pic.records < 1) return;
    MakeFaces();
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    ForgetTextsAtOtherRatio(ratio);
    PainterState keep(p);
    const Rect& a = pic.area;
    const QString no = Text(TextId::CAPTION_NO);
    const QString unit = QString::fromLatin1(
        kUnitCodes[kMeasSettings[IsValidSetting(pic.setting) ? pic.setting : 0].unitIndex]);
    // The cells' backgrounds are filled before their texts, so the texts
    // lie on them; each text is drawn once into an image of its own extent
    // and then blended, a few hundred pixels.
    p.setPen(ToQColor(kBlack));
    p.setBackgroundMode(Qt::TransparentMode);
    for (int c = 0; c < pic.cols; ++c) {
        const int x = a.left + kListColumnWidth * c;
        if (!no.isEmpty()) {
            const QImage& image = HeaderImage(no, ratio);
            DrawCellImage(p, Rect{x, a.top, x + kListNumberWidth, a.top + kListRowHeight}, image,
                          image.rect(), false);
        }
        if (!unit.isEmpty()) {
            const QImage& image = HeaderImage(unit, ratio);
            DrawCellImage(
                p, Rect{x + kListNumberWidth, a.top, x + kListColumnWidth, a.top + kListRowHeight},
                image, image.rect(), false);
        }
    }

    const Colour selectedBack = BlockCompanionColour(pic.block);
    char text[16];
    for (const ListCell& cell : pic.cells) {
        const Rect& r = cell.rect;
        if (cell.selected) FillSolid(p, r, selectedBack);
        const int length = std::snprintf(text, sizeof text, "%d", cell.number);
        const std::string_view number(text, static_cast<std::size_t>(length));
        // A number wider than its room is drawn in the number face that
        // fits its length, never over the separators.
        const Rect numberCell{r.left, r.top, r.left + kListNumberWidth, r.bottom};
        if (face_->Advance(number) <= kListNumberRoom) {
            DrawCellText(p, numberCell, 0, *face_, number, false, ratio);
        } else {
            DrawCellText(p, numberCell, length, NumberFace(length), number, false, ratio);
        }
        if (cell.gap) continue;
        const int valueLength =
            std::min<int>(cell.value.Format(text, sizeof text), sizeof text - 1);
        if (valueLength > 0) {
            DrawCellText(p, Rect{r.left + kListNumberWidth, r.top, r.left + 94, r.bottom}, 0,
                         *face_, std::string_view(text, static_cast<std::size_t>(valueLength)),
                         true, ratio);
        }
    }

    p.setPen(SolidPen(BlockColour(pic.block)));
    p.drawLine(a.left, a.top + 22, a.right - 1, a.top + 22);
    for (int m = 0; m <= pic.page; ++m) {
        const int y = a.top + kListRowHeight * (m + 1);
        p.drawLine(a.left, y, a.right - 1, y);
    }
    for (int c = 0; c < pic.cols; ++c) {
        const int x = a.left + kListColumnWidth * c;
        for (int dx : {kListNumberWidth, kListColumnWidth, kListColumnWidth + 2}) {
            p.drawLine(x + dx, a.top, x + dx, a.bottom - 1);
        }
    }
}

void RecordList::DrawCellImage(QPainter& p, const Rect& r, const QImage& image, const QRect& part,
                               bool alignRight) {
    const QSizeF size = QSizeF(part.size()) / image.devicePixelRatio();
    const qreal x = alignRight ? r.right - size.width() : r.left + (r.Width() - size.width()) / 2;
    const qreal y = r.top + (r.Height() - size.height()) / 2;
    p.drawImage(QPointF(std::floor(x), std::floor(y)), image, QRectF(part));
}

RowRecords RecordList::RowAt(std::uint64_t id, QPoint pt) {
    StoreLock lock;
    const int block = BlockIndexOfId(id);
    if (block < 0) return {};
    const int record = RecordAtPoint(block, pt.x(), pt.y());
    if (record < 0) return {};
    ListGeometry geometry = ListLayout(block);
    // Without a paint since the records changed, the block's own ratio.
    if (geometry.records < 1)
        geometry.ratio = DisplayRatio(DisplayInterval(block), MeasInterval(block));
    // The row stands for the records after the previous displayed sample up
    // to its own sample, whether or not the rows above it are painted.
    return RowRecords{static_cast<std::int32_t>(geometry.FirstRecordOfRow(record)), record};
}

// The area is wider than the list: it goes 24 pixels past the right edge and starts near the top
// of the client area, so a drag above the first row still reaches the scrolling in OnMouseMove.
bool RecordList::InHitArea(QPoint pt) const {
    const Rect a = host_.ListArea();
    return pt.x() > a.left && pt.x() < a.right + 24 && pt.y() > 1 && pt.y() < a.bottom;
}

void RecordList::OnLeftDown(QPoint pt) {
    anchor_ = {};
    if (!InHitArea(pt)) return;
    const std::uint64_t id = host_.CurrentBlockId();
    if (BlockIndexOfId(id) < 0) return;
    host_.MeasureModeOff();
    host_.FocusTabStrip();
    const RowRecords row = RowAt(id, pt);
    if (row.first >= 0) {
        WithBlock(id, [&row](RealBlockView& view) {
            view.selectionFirst = row.first;
            view.selectionLast = row.last;
        });
        anchor_ = row;
    }
    host_.RefreshList();
}

void RecordList::OnMouseMove(QPoint pt) {
    if (anchor_.first < 0 && anchor_.last < 0) return;
    const std::uint64_t id = host_.CurrentBlockId();
    if (!InHitArea(pt) || BlockIndexOfId(id) < 0) {
        anchor_ = {};
        return;
    }
    const Rect a = host_.ListArea();
    bool changed = false;
    bool scrolled = false;
    if (pt.y() < a.top + kListRowHeight) {
        ScrollRows(1);
        changed = scrolled = true;
    }
    if (pt.y() > a.bottom - kListRowHeight) {
        ScrollRows(-1);
        changed = scrolled = true;
    }
    const RowRecords row = RowAt(id, pt);
    if (row.first >= 0) {
        WithBlock(id, [&](RealBlockView& view) {
            if (anchor_.last < row.last) {
                view.selectionFirst = anchor_.first;
                view.selectionLast = row.last;
                changed = true;
            }
            if (row.first < anchor_.first) {
                view.selectionFirst = row.first;
                view.selectionLast = anchor_.last;
                changed = true;
            }
        });
    } else if (!scrolled) {
        anchor_ = {};
    }
    if (changed) host_.RefreshList();
}

void RecordList::ScrollRows(int delta) {
    const std::uint64_t id = host_.CurrentBlockId();
    if (!scrollEnabled_) return;
    bool scrolled = false;
    WithBlock(id, [&](RealBlockView& view) {
        if (view.firstVisibleRow < 0) return;
        std::int64_t row = std::int64_t{view.firstVisibleRow} - delta;
        row = std::max<std::int64_t>(row, 0);
        row = std::min<std::int64_t>(row, std::int64_t{scrollMax_} - scrollPage_ + 1);
        view.firstVisibleRow = static_cast<std::int32_t>(row);
        scrolled = true;
    });
    if (!scrolled) return;
    host_.FocusTabStrip();
    host_.RefreshList();
}

void RecordList::OnScroll(ScrollCommand command, int thumbPos) {
    const std::uint64_t id = host_.CurrentBlockId();
    const int last = std::max(0, scrollMax_ - scrollPage_ + 1);
    bool moved = false;
    WithBlock(id, [&](RealBlockView& view) {
        const int pos = std::clamp(view.firstVisibleRow, 0, last);
        std::int64_t next = pos;
        switch (command) {
            case ScrollCommand::LineUp:
                next = pos - 1;
                break;
            case ScrollCommand::LineDown:
                next = pos + 1;
                break;
            case ScrollCommand::PageUp:
                next = std::int64_t{pos} - scrollPage_;
                break;
            case ScrollCommand::PageDown:
                next = std::int64_t{pos} + scrollPage_;
                break;
            case ScrollCommand::Thumb:
                next = thumbPos;
                break;
            case ScrollCommand::Top:
                next = 0;
                break;
            case ScrollCommand::Bottom:
                next = last;
                break;
            case ScrollCommand::Other:
                break;
        }
        next = std::clamp<std::int64_t>(next, 0, last);
        if (next == pos) return;
        view.firstVisibleRow = static_cast<std::int32_t>(next);
        moved = true;
    });
    if (!moved) return;
    host_.FocusTabStrip();
    host_.RefreshAll();
}

}  // namespace korvin::ui
