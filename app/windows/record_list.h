// The record list of the USB Mode window: the current block's displayed
// samples as cells of a row number and a value, flowing down and then into
// the next column, under the block tabs and beside a vertical scroll bar;
// the selection of records by click and drag, and scrolling.
//
// A paint costs what is visible, not the block's length: the statistics are
// kept per block (ComputeBlockStats), the range-state carry that a row's
// figure depends on is checkpointed every kCarryStep records, and the
// painted rectangles are derived from the list's geometry (ListGeometry,
// kept by the store) instead of being written for every record.  The store lock is
// held only while the picture is gathered, not while it is drawn.  A text is
// drawn once and kept in an atlas (record_list_texts.h); one the list has
// not drawn before, as a growing block moves its columns along, is put
// together from its glyphs, so a repaint costs its cells whatever they show.
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/data/meas_value.h"
#include "app/ui/ui_types.h"
#include "app/windows/block_stats.h"
#include "app/windows/record_list_texts.h"

namespace korvin::ui {

inline constexpr int kListColumnWidth = 96;
inline constexpr int kListNumberWidth = 40;
inline constexpr int kListRowHeight = 24;
// The widest row number drawn in the list's face: centred in its cell, it
// clears the column's double line on the left and the separator on the
// right.  A wider number is drawn in a condensed (and, at many digits, a
// smaller) face of the same family that makes it this wide at most.
inline constexpr int kListNumberRoom = kListNumberWidth - 6;

// Rows that fit below the header row: list height / 24 - 1 (rows 0 .. page
// are drawn, the last one may be cut).
int ListPage(const Rect& area);
// Columns of 96 pixels in the list, at least 1.
int ListColumns(const Rect& area);

// One drawn cell: a displayed sample's row.
struct ListCell {
    Rect rect;
    int number = 0;           // displayed sample + 1
    std::int32_t record = 0;  // the displayed sample's record index
    CMeasValue value;         // its figure, with the range state carried along the block
    bool selected = false;
    // None of the records the row stands for has a reading (a sample the
    // pipe did not deliver): the row shows its number and no figure, since
    // value only repeats an earlier reading.
    bool gap = false;
};

// What one paint of the list shows, gathered in one pass under the store
// lock.
struct ListPicture {
    int block = -1;   // the block's index (its colours); -1: no block, nothing drawn
    int records = 0;  // published count; 0: nothing drawn, the boxes keep their texts
    int setting = 0;
    int ratio = 1;
    BlockStats stats;  // stats.count: the displayed samples
    Rect area;
    int page = 0;
    int cols = 1;
    int rows = 0;    // rows of each column
    int topRow = 0;  // first row shown
    bool scrollEnabled = false;
    int scrollMax = 0;  // the scroll bar's range is 0 .. scrollMax with a page of `page`
    int scrollPos = 0;
    std::vector<ListCell> cells;  // in the order of their records
    std::int64_t startTime = 0;
    std::int64_t stopTime = 0;
    int measInterval = 0;
    int displayInterval = 0;
};

// What the value boxes and the face show for a picture (outside measure
// mode): Max., Min., Ave., the number of displayed samples, the start and
// end times ("%m/%d/%Y %H:%M:%S" local, empty when the time cannot be
// converted), and the last sample on the face.  When every displayed sample
// is over range, Min. shows the over-range text.  A last sample that is a
// gap puts the no-reading figure (raw -1.0, dashes) on the face, and when
// no displayed sample has a reading of its own Max., Min. and Ave. are
// empty: the statistics count the gaps as repetitions, but the operator is
// shown no figure that was never measured.
struct ListValueTexts {
    QString max, min, ave, records, start, end;
    CMeasValue face;
};
ListValueTexts ValueTexts(const ListPicture& picture);
QString ListTimeText(std::int64_t time);

// The list's side of its window.
class RecordListHost {
public:
    virtual ~RecordListHost() = default;
    // The id of the current block (RealBlock::id); 0 for none.
    virtual std::uint64_t CurrentBlockId() const = 0;
    // The list area in client pixels.
    virtual Rect ListArea() const = 0;
    virtual void MeasureModeOff() = 0;
    virtual void FocusTabStrip() = 0;
    // RefreshRealView with only the list flag, and with both flags.
    virtual void RefreshList() = 0;
    virtual void RefreshAll() = 0;
};

// The records a list row stands for.
struct RowRecords {
    std::int32_t first = -1;
    std::int32_t last = -1;
    friend bool operator==(const RowRecords&, const RowRecords&) = default;
};

// The range-state walks of the last blocks shown and the buffer their raw
// figures are read into (record_list.cpp).
struct ListWalks;

class RecordList {
public:
    explicit RecordList(RecordListHost& host);
    ~RecordList();

    // The paint pass: gathers the picture of the block with that id in area
    // from one snapshot and writes what the paint writes (the page as the block's visible
    // rows, the selection extended to the end of a selected row, the layout
    // the rectangles are derived from).  Remembers the scroll bar's state.
    const ListPicture& Gather(std::uint64_t id, const Rect& area);
    const ListPicture& Picture() const { return picture_; }
    // Draws the picture gathered last (header, cells, grid lines).
    void Draw(QPainter& p) const;

    // The row whose painted cell contains pt, from the last paint of the
    // block with that id, read in one hold of the lock.
    static RowRecords RowAt(std::uint64_t id, QPoint pt);
    // The mouse, from the window's handlers.
    void OnLeftDown(QPoint pt);
    void OnMouseMove(QPoint pt);
    void OnLeftUp() { anchor_ = {}; }
    const RowRecords& Anchor() const { return anchor_; }
    bool InHitArea(QPoint pt) const;

    // Scrolls by whole rows, delta positive towards the first row; only
    // with a current block and an enabled scroll bar.
    void ScrollRows(int delta);
    // The scroll bar's commands.
    enum class ScrollCommand { LineUp, LineDown, PageUp, PageDown, Thumb, Top, Bottom, Other };
    void OnScroll(ScrollCommand command, int thumbPos);

    // Forgets the texts kept drawn (the atlas keeps its fixed image); the
    // next paint draws them again.
    void ForgetDrawnTexts() {
        atlas_.Clear();
        texts_.clear();
        headers_.clear();
    }

    bool ScrollEnabled() const { return scrollEnabled_; }
    int ScrollMax() const { return scrollMax_; }
    int ScrollPage() const { return scrollPage_; }

private:
    struct TextKeyHash {
        std::size_t operator()(const TextKey& key) const { return key.Hash(); }
    };

    void MakeFaces() const;
    GlyphTexts& NumberFace(int length) const;
    // Text in face (0: the list's face, n: the number face of n
    // characters) in r, vertically centred, centred or right-aligned; drawn
    // once and kept from paint to paint, since a repaint mostly shows the
    // texts of the one before.
    void DrawCellText(QPainter& p, const Rect& r, int faceIndex, GlyphTexts& face,
                      std::string_view text, bool alignRight, qreal ratio) const;
    const QImage& HeaderImage(const QString& text, qreal ratio) const;
    static void DrawCellImage(QPainter& p, const Rect& r, const QImage& image, const QRect& part,
                              bool alignRight);
    void ForgetTextsAtOtherRatio(qreal ratio) const;

    // Texts kept drawn: the rows of a few screens (about 4 KB each).
    static constexpr std::size_t kKeptTexts = TextAtlas::kSlots;
    static constexpr std::size_t kNumberFaces = 16;

    RecordListHost& host_;
    std::unique_ptr<ListWalks> walks_;
    ListPicture picture_;
    RowRecords anchor_;
    bool scrollEnabled_ = false;
    int scrollMax_ = 0;
    int scrollPage_ = 0;
    // Made on the first paint, after the settings are loaded.
    mutable std::unique_ptr<GlyphTexts> face_;
    mutable std::array<std::unique_ptr<GlyphTexts>, kNumberFaces> numberFaces_;
    mutable TextAtlas atlas_;
    // The texts the atlas does not keep (drawn at another ratio, or not put
    // together from glyphs).
    mutable std::unordered_map<TextKey, QImage, TextKeyHash> texts_;
    mutable QHash<QString, QImage> headers_;
    mutable qreal textsRatio_ = 0.0;
};

// The range-state carry of a block: the list's figure of record i depends on
// the readings before it (the auto-ranging of CMeasValue keeps the coarser
// resolution near a band edge), so the running value is kept every
// kCarryStep records and a row's figure is found from the nearest one.
inline constexpr int kCarryStep = 128;

}  // namespace korvin::ui
