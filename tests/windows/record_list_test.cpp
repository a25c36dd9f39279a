// The record list against the straightforward walk (reference_list.h) on
// random blocks, the statistics kept per block against one walk, the
// rectangles derived from the layout, and the list's edge cases.
#include "app/windows/record_list.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <random>
#include <string>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/meas_tables.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/shell/app_style.h"
#include "app/ui/profile_lookup.h"
#include "app/windows/record_list_texts.h"
#include "tests/windows/reference_list.h"

namespace korvin::ui {
namespace {

class Host : public RecordListHost {
public:
    int block = -1;
    Rect area{336, 24, 782, 575};
    int listRefreshes = 0;
    int allRefreshes = 0;
    bool measureOff = false;
    std::uint64_t CurrentBlockId() const override { return BlockId(block); }
    Rect ListArea() const override { return area; }
    void MeasureModeOff() override { measureOff = true; }
    void FocusTabStrip() override {}
    void RefreshList() override { ++listRefreshes; }
    void RefreshAll() override { ++allRefreshes; }
};

RealBlockView ViewOf(int block) {
    StoreLock lock;
    return *BlockView(block);
}
void SetView(int block, const RealBlockView& v) {
    StoreLock lock;
    *BlockView(block) = v;
}

// Raw figures that land near the resolution bands of the setting, with
// gaps, zeros and over-range readings among them.
float RandomRaw(std::mt19937& rng, int setting) {
    const MeasSetting& s = kMeasSettings[setting];
    static const float edges[] = {9.99f,   10.0f,   99.5f,   99.7f,   100.0f,   995.0f,   997.0f,
                                  1000.0f, 9950.0f, 9960.0f, 9999.0f, 10000.0f, 50000.0f, 99999.0f};
    std::uniform_int_distribution<int> pick(0, 19);
    const int p = pick(rng);
    if (p == 0) return -1.0f;
    if (p == 1) return 0.0f;
    if (p == 2) return s.rawMax * 1.5f;  // over range
    std::uniform_real_distribution<float> wiggle(-0.003f, 0.003f);
    const float display = edges[static_cast<std::size_t>(p) % std::size(edges)];
    return display / s.factor * (1.0f + wiggle(rng));
}

struct Ratio {
    int meas, display;
};

void ExpectSamePicture(const ListPicture& got, const reference::List::Picture& want) {
    ASSERT_EQ(got.records > 0, want.drawn);
    if (!want.drawn) return;
    EXPECT_EQ(got.stats.count, want.stats.count);
    EXPECT_EQ(got.page, want.page);
    EXPECT_EQ(got.cols, want.cols);
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.topRow, want.top);
    EXPECT_EQ(got.scrollEnabled, want.scrollEnabled);
    if (want.rows >= want.page) {
        EXPECT_EQ(got.scrollMax, want.scrollMax);
        EXPECT_EQ(got.scrollPos, want.scrollPos);
    }
    const ListValueTexts t = ValueTexts(got);
    EXPECT_EQ(t.max, want.maxText);
    EXPECT_EQ(t.min, want.minText);
    EXPECT_EQ(t.ave, want.aveText);
    EXPECT_EQ(t.records, want.recordsText);
    EXPECT_EQ(t.face.Raw(), want.face.Raw());
    EXPECT_EQ(t.face.Format(), want.face.Format());
    ASSERT_EQ(got.cells.size(), want.cells.size());
    for (std::size_t c = 0; c < got.cells.size(); ++c) {
        const ListCell& g = got.cells[c];
        const reference::Cell& w = want.cells[c];
        ASSERT_EQ(g.rect, w.rect) << "cell " << c;
        ASSERT_EQ(g.number, w.number) << "cell " << c;
        ASSERT_EQ(g.gap ? std::string() : g.value.Format(), w.text)
            << "cell " << c << " number " << w.number;
        ASSERT_EQ(g.selected, w.selected) << "cell " << c;
    }
}

class RecordListTest : public testing::Test {
protected:
    void SetUp() override {
        InitDataStores(300);
        FreeAllBlocks();
    }
    void TearDown() override { FreeAllBlocks(); }
};

// Random blocks, viewed and clicked and dragged in the real list and in
// the reference: the same picture, value boxes, face, rectangles, rows
// under the pointer and drag steps, also after the block has grown.
//
// Each round is a row: it draws from a generator of its own, and its first
// failure ends it alone (an ASSERT returns from the round), so that every
// failing round is told and can be run again by itself.
TEST_F(RecordListTest, SameAsTheStraightforwardWalk) {
    const Ratio ratios[] = {{50, 50}, {50, 100}, {100, 1000}, {50, 30000}, {0, 100}, {500, 100}};
    const auto failures = [] {
        return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    const auto checkRound = [&](int round) {
        std::mt19937 rng(20261218u + static_cast<unsigned>(round));
        const int failuresBefore = failures();
        FreeAllBlocks();
        const int setting = std::uniform_int_distribution<int>(0, 9)(rng);
        const Ratio ratio = ratios[round % std::size(ratios)];
        const bool restoredFirst = round % 3 == 0;
        if (restoredFirst) {
            const int r = AddBlock(setting, ratio.meas, ratio.display, 1, 1000, 2000);
            AppendRecord(r, 1.0f);
            SetPublishedCount(r, 1);
        }
        const int block = AddBlock(setting, ratio.meas, ratio.display, 0, 0, 0);
        const int records =
            std::uniform_int_distribution<int>(0, round % 6 == 0 ? 20000 : 3000)(rng);
        for (int i = 0; i < records; ++i) AppendRecord(block, RandomRaw(rng, setting));
        SetPublishedCount(block, records);

        const int cols = 1 + round % 5;
        Host host;
        host.block = block;
        const int width =
            round % 17 == 0 ? 60 : cols * 96 + std::uniform_int_distribution<int>(0, 95)(rng);
        const int height = std::uniform_int_distribution<int>(60, 700)(rng);
        host.area = Rect{336, 24, 336 + width, 24 + height};
        RecordList list(host);
        reference::List ref;

        for (int grow = 0; grow < 2; ++grow) {
            SCOPED_TRACE(testing::Message() << "grown " << grow);
            if (grow == 1) {
                // The block goes on growing while it is shown.
                const int more = std::uniform_int_distribution<int>(1, 2000)(rng);
                for (int i = 0; i < more; ++i) AppendAndPublish(block, RandomRaw(rng, setting));
            }
            RealBlockView v = ViewOf(block);
            const int n = v.publishedCount;
            v.firstVisibleRow = std::uniform_int_distribution<int>(0, std::max(1, n / 20))(rng);
            v.selectionFirst = std::uniform_int_distribution<int>(-2, n + 2)(rng);
            v.selectionLast = v.selectionFirst + std::uniform_int_distribution<int>(-3, 900)(rng);
            SetView(block, v);

            const ListPicture& got = list.Gather(BlockId(block), host.area);
            const RealBlockView afterGot = ViewOf(block);
            SetView(block, v);
            const reference::List::Picture want = ref.Paint(block, host.area);
            const RealBlockView afterWant = ViewOf(block);
            ExpectSamePicture(got, want);
            EXPECT_EQ(afterGot.selectionLast, afterWant.selectionLast);
            EXPECT_EQ(afterGot.visibleRows, afterWant.visibleRows);
            if (failures() != failuresBefore) return;

            // Every record's rectangle, and the row under points all over
            // the list (the header row and the cut last row included).
            for (int i = 0; i < RecordCount(block); ++i) {
                ASSERT_EQ(RecordRect(block, i), ref.RectOf(i)) << "record " << i;
            }
            for (int y = host.area.top - 3; y < host.area.bottom + 3; y += 7) {
                for (int x = host.area.left - 3; x < host.area.right + 30; x += 11) {
                    ASSERT_EQ(RecordList::RowAt(BlockId(block), QPoint(x, y)),
                              ref.RowAt(block, x, y))
                        << x << "," << y;
                }
            }

            // A press and a few drag steps, up into the header and down to
            // the bottom rows (which scroll), and back.
            const RealBlockView before = ViewOf(block);
            std::vector<QPoint> path;
            std::uniform_int_distribution<int> px(host.area.left - 5, host.area.right + 25);
            std::uniform_int_distribution<int> py(-2, host.area.bottom + 2);
            for (int i = 0; i < 8; ++i) path.push_back(QPoint(px(rng), py(rng)));
            path.push_back(QPoint(host.area.left + 20, host.area.top + 5));
            path.push_back(QPoint(host.area.left + 20, host.area.bottom - 5));
            for (int start = 0; start < 3; ++start) {
                SetView(block, before);
                list.Gather(BlockId(block), host.area);
                const QPoint press = path[static_cast<std::size_t>(start) * 3];
                list.OnLeftDown(press);
                std::vector<RealBlockView> gotSteps{ViewOf(block)};
                std::vector<RowRecords> gotAnchors{list.Anchor()};
                for (const QPoint& p : path) {
                    list.OnMouseMove(p);
                    gotSteps.push_back(ViewOf(block));
                    gotAnchors.push_back(list.Anchor());
                }
                const int gotRefreshes = host.listRefreshes;
                host.listRefreshes = 0;

                SetView(block, before);
                ref.Paint(block, host.area);
                SetView(block, before);
                ref.refreshes = 0;
                ref.LeftDown(block, host.area, press.x(), press.y());
                std::size_t step = 0;
                auto same = [&](const char* what) {
                    const RealBlockView w = ViewOf(block);
                    const RealBlockView& g = gotSteps[step];
                    ASSERT_EQ(g.selectionFirst, w.selectionFirst) << what << " step " << step;
                    ASSERT_EQ(g.selectionLast, w.selectionLast) << what << " step " << step;
                    ASSERT_EQ(g.firstVisibleRow, w.firstVisibleRow) << what << " step " << step;
                    ASSERT_EQ(gotAnchors[step], ref.Anchor()) << what << " step " << step;
                };
                same("press");
                for (const QPoint& p : path) {
                    ++step;
                    ref.Move(block, host.area, p.x(), p.y());
                    same("move");
                }
                EXPECT_EQ(gotRefreshes, ref.refreshes);
                list.OnLeftUp();
                if (failures() != failuresBefore) return;
            }
        }
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        checkRound(round);
    }
}

// The statistics as one walk would give them, at every length of a block
// that grows in steps, across a change of the display interval and a
// KeepSelection that shortens it.
TEST_F(RecordListTest, KeptStatisticsEqualOneWalk) {
    std::mt19937 rng(7);
    const int block = AddBlock(2, 50, 100, 0, 0, 0);
    auto expectSame = [&](const char* when) {
        const BlockStats got = ComputeBlockStats(block, MeasInterval(block));
        const reference::Stats want = reference::WalkStats(block);
        ASSERT_EQ(got.count, want.count) << when;
        ASSERT_EQ(got.max.Raw(), want.max.Raw()) << when;
        ASSERT_EQ(got.min.Raw(), want.min.Raw()) << when;
        ASSERT_EQ(got.ave.Raw(), want.ave.Raw()) << when;
        ASSERT_EQ(got.last.Raw(), want.last.Raw()) << when;
    };
    for (int step = 0; step < 60; ++step) {
        const int more = std::uniform_int_distribution<int>(0, 700)(rng);
        for (int i = 0; i < more; ++i) AppendAndPublish(block, RandomRaw(rng, 2));
        expectSame("growing");
    }
    SetDisplayInterval(block, 500);
    expectSame("display interval");
    {
        StoreLock lock;
        BlockView(block)->selectionFirst = 100;
        BlockView(block)->selectionLast = 5000;
    }
    KeepSelection(block);
    expectSame("kept selection");
    SetPublishedCount(block, 30);
    expectSame("published count lowered");
    // Another measurement interval than the block's: another ratio.
    const BlockStats other = ComputeBlockStats(block, 250);
    EXPECT_EQ(other.count, 15);
}

// A day at 50 ms of one reading, or of two in turn: Ave. is their mean
// however many samples are added up (summed as floats, 1,728,000 samples of
// 249.9 round every addition to a step of 32 and end near 256).
TEST_F(RecordListTest, AveOfADayIsTheMeanOfItsReadings) {
    struct Row {
        float a, b;
        int setting, ratio;
    };
    // clang-format off
    const Row rows[] = {
        {249.9f,  249.9f,  0, 1},
        {1.23f,   1.23f,   0, 1},
        {200.0f,  300.5f,  0, 1},
        {1500.5f, 1499.5f, 1, 20},
    };
    // clang-format on
    constexpr int kDay = 1728000;
    std::vector<float> raws(kDay);
    for (const Row& r : rows) {
        FreeAllBlocks();
        const int block = AddBlock(r.setting, 50, 50 * r.ratio, 0, 0, 0);
        for (int i = 0; i < kDay; ++i)
            raws[static_cast<std::size_t>(i)] = (i / r.ratio) % 2 ? r.b : r.a;
        AppendRecords(block, raws.data(), kDay);
        SetPublishedCount(block, kDay);
        const BlockStats s = ComputeBlockStats(block, 50);
        const float mean = static_cast<float>((double{r.a} + double{r.b}) / 2.0);
        EXPECT_EQ(s.count, kDay / r.ratio);
        EXPECT_EQ(s.ave.Format(), CMeasValue(mean, r.setting).Format()) << r.a << " / " << r.b;
    }
}

// The ratio and the columns are never 0: a block measured at 0 ms or shown
// faster than measured counts every record, in the list and in the
// statistics alike, and a list narrower than a column shows one column.
TEST_F(RecordListTest, RatioAndColumnsAreAtLeastOne) {
    EXPECT_EQ(DisplayRatio(100, 0), 1);
    EXPECT_EQ(DisplayRatio(50, 100), 1);
    EXPECT_EQ(DisplayRatio(1000, 100), 10);
    EXPECT_EQ(ListColumns(Rect{336, 24, 336 + 50, 400}), 1);
    EXPECT_EQ(ListColumns(Rect{336, 24, 336 + 191, 400}), 1);
    EXPECT_EQ(ListColumns(Rect{336, 24, 336 + 192, 400}), 2);

    const struct { int meas, display; } rows[] = {{0, 100}, {500, 100}, {-5, 100}};
    for (const auto& row : rows) {
        FreeAllBlocks();
        const int b = AddBlock(0, row.meas, row.display, 0, 0, 0);
        for (int i = 0; i < 7; ++i) AppendAndPublish(b, 1.0f + static_cast<float>(i));
        Host host;
        host.block = b;
        host.area = Rect{336, 24, 336 + 40, 300};
        RecordList list(host);
        const ListPicture& pic = list.Gather(BlockId(b), host.area);
        EXPECT_EQ(pic.stats.count, 7);
        EXPECT_EQ(pic.cells.size(), 7u);
        EXPECT_EQ(pic.cols, 1);
    }
}

// Every displayed sample over range: Min. shows the over-range text, not
// the start value's negative figure.
TEST_F(RecordListTest, AllOverRangeMinShowsOverRange) {
    const int b = AddBlock(0, 100, 100, 0, 0, 0);
    for (int i = 0; i < 4; ++i) AppendAndPublish(b, 5000.0f);
    Host host;
    host.block = b;
    RecordList list(host);
    const ListValueTexts t = ValueTexts(list.Gather(BlockId(b), host.area));
    EXPECT_EQ(t.min, QStringLiteral("-----"));
    EXPECT_EQ(t.records, QStringLiteral("4"));
    // One reading in range: that is the minimum.
    AppendAndPublish(b, 10.0f);
    EXPECT_EQ(ValueTexts(list.Gather(BlockId(b), host.area)).min, QStringLiteral("600.0"));
}

// The list keeps the range-state walks of four blocks.  A walk that takes
// over a slot starts from range state 1, whatever the walk before it in that
// slot ended with: a first row of 9951 rpm shows "9951.0" after blocks that
// ended at 10,500 rpm (their walks in the coarser state), when a fifth block
// is shown and when one of the four changes its version.
TEST_F(RecordListTest, ReusedWalkStartsFromTheFirstRangeState) {
    const float factor = kMeasSettings[0].factor;
    auto rpm = [&](float display) { return display / factor; };
    // clang-format off
    const struct {
        const char* name;
        bool fifthBlock;  // else: block 0's display interval changes
    } cases[] = {
        {"a fifth block shown", true},
        {"a block's version changes", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreeAllBlocks();
        Host host;
        RecordList list(host);
        for (int b = 0; b < 4; ++b) {
            const int block = AddBlock(0, 100, 100, 0, 0, 0);
            // 9951 in the first state first, so that block 0, shown again
            // after its version changed, starts with that row.
            AppendAndPublish(block, rpm(9951.0f));
            AppendAndPublish(block, rpm(10500.0f));
            host.block = block;
            list.Gather(BlockId(block), host.area);
        }
        int shown = 0;
        if (c.fifthBlock) {
            shown = AddBlock(0, 100, 100, 0, 0, 0);
            AppendAndPublish(shown, rpm(9951.0f));
        } else {
            SetDisplayInterval(shown, 200);
            SetDisplayInterval(shown, 100);
        }
        host.block = shown;
        const ListPicture& pic = list.Gather(BlockId(shown), host.area);
        if (pic.cells.empty()) {
            ADD_FAILURE() << "the block shows no cells";
            continue;
        }
        EXPECT_EQ(pic.cells[0].value.Format(), "9951.0");
        reference::List ref;
        EXPECT_EQ(pic.cells[0].value.Format(), ref.Paint(shown, host.area).cells.at(0).text);
    }
}

// Row numbers of 4 to 8 digits stay inside their 40-pixel cell: between the
// column's double line (its first three pixels) and the separator at 40,
// clear of the figures.  The list of a long block, scrolled so that both
// columns are full of such numbers, is drawn beside the same list of a
// short block of the same readings (numbers of one or two digits): outside
// the numbers' room the two pictures are the same pixel for pixel, and in
// it each number left ink more than half the room wide.
TEST_F(RecordListTest, LongRowNumbersStayInTheirCell) {
    constexpr int kRoomLeft = 3;    // the double line is at 0 and 2
    constexpr int kRoomRight = 37;  // the separator is at 40, a pixel kept on either side
    const Rect area{40, 24, 40 + 2 * 96, 24 + 11 * 24};  // two columns, page 10
    // clang-format off
    const struct { int records; const char* digits; } rows[] = {
        {9998,     "4"},
        {20000,    "5"},
        {200000,   "6"},
        {2000000,  "7"},
        {10000100, "7 and 8"},
    };
    // clang-format on
    const float raw = 1234.5f / kMeasSettings[0].factor;
    auto paint = [&](int records, bool scrolled) {
        FreeAllBlocks();
        const int b = AddBlock(0, 100, 100, 0, 0, 0);
        std::vector<float> raws(static_cast<std::size_t>(records), raw);
        AppendRecords(b, raws.data(), records);
        SetPublishedCount(b, records);
        Host host;
        host.block = b;
        host.area = area;
        RecordList list(host);
        RealBlockView v = ViewOf(b);
        v.selectionFirst = v.selectionLast = -5;
        SetView(b, v);
        if (scrolled) {
            // The last rows of the second column end at the last record.
            const ListPicture& pic = list.Gather(BlockId(b), area);
            v.firstVisibleRow = records - 1 - pic.rows - pic.page;
            SetView(b, v);
        }
        QImage image(area.right + 40, area.bottom + 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        const ListPicture& pic = list.Gather(BlockId(b), area);
        list.Draw(p);
        p.end();
        std::vector<ListCell> cells = pic.cells;
        FreeAllBlocks();
        return std::make_pair(image, cells);
    };
    const auto [shortImage, shortCells] = paint(30, false);
    ASSERT_EQ(shortCells.size(), 22u);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.records << " records, " << row.digits << " digits");
        const auto [image, cells] = paint(row.records, true);
        if (cells.size() != 22u) {
            ADD_FAILURE() << cells.size() << " cells, not 22";
            continue;
        }
        auto inRoom = [&](int x, int y) {
            for (const ListCell& c : cells) {
                if (x >= c.rect.left + kRoomLeft && x < c.rect.left + kRoomRight &&
                    y > c.rect.top && y < c.rect.bottom)
                    return true;
            }
            return false;
        };
        int outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!inRoom(x, y) && image.pixel(x, y) != shortImage.pixel(x, y)) ++outside;
            }
        }
        EXPECT_EQ(outside, 0) << "pixels drawn outside the numbers' room";
        for (const ListCell& c : cells) {
            int left = 1000;
            int right = -1;
            for (int y = c.rect.top + 1; y < c.rect.bottom; ++y) {
                for (int x = c.rect.left + kRoomLeft; x < c.rect.left + kRoomRight; ++x) {
                    if (image.pixel(x, y) == qRgb(255, 255, 255)) continue;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
            EXPECT_GT(right - left + 1, (kRoomRight - kRoomLeft) / 2) << "number " << c.number;
        }
    }
}

// A sample the pipe did not deliver (a short read keeps raw -1.0): its row
// shows its number and no figure, though the statistics count it as a
// repetition; a row that stands for several records is a gap only when none
// of them has a reading.  The face shows dashes while the last sample is a
// gap, and a block with no reading at all shows no Max., Min. and Ave.
TEST_F(RecordListTest, GapRowsShowNoFigure) {
    const float r1 = 10.0f;  // 600 rpm
    const float r2 = 20.0f;  // 1200 rpm
    // clang-format off
    const struct { int display; std::vector<float> raws; std::vector<bool> gaps; bool faceDashes;
                   bool boxesEmpty; } rows[] = {
        {100, {r1, r2, -1.0f, r1},          {false, false, true, false}, false, false},
        {100, {r1, r2, -1.0f},              {false, false, true},        true,  false},
        {100, {-1.0f},                      {true},                      true,  true},
        {100, {-1.0f, -1.0f, r2},           {true, true, false},         false, false},
        {200, {r1, -1.0f, -1.0f, -1.0f},    {false, true},               true,  false},
        {200, {-1.0f, r1, r2, -1.0f},       {false, false},              false, false},
    };
    // clang-format on
    const Rect area{40, 24, 40 + 96, 24 + 11 * 24};
    for (std::size_t n = 0; n < std::size(rows); ++n) {
        const auto& row = rows[n];
        SCOPED_TRACE(testing::Message() << "row " << n);
        FreeAllBlocks();
        const int b = AddBlock(0, 100, row.display, 0, 0, 0);
        for (float raw : row.raws) AppendAndPublish(b, raw);
        RealBlockView v = ViewOf(b);
        v.selectionFirst = v.selectionLast = -5;
        SetView(b, v);
        Host host;
        host.block = b;
        host.area = area;
        RecordList list(host);
        QImage image(area.right + 10, area.bottom + 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        const ListPicture& pic = list.Gather(BlockId(b), area);
        list.Draw(p);
        p.end();
        const std::size_t cells = pic.cells.size();
        EXPECT_EQ(cells, row.gaps.size());
        // The statistics still count every displayed sample.
        EXPECT_EQ(pic.stats.count, static_cast<int>(row.gaps.size()));
        for (std::size_t c = 0; c < std::min(cells, row.gaps.size()); ++c) {
            const ListCell& cell = pic.cells[c];
            EXPECT_EQ(cell.gap, row.gaps[c]) << "cell " << c;
            // Ink in the value cell, inside its separators.
            int inked = 0;
            for (int y = cell.rect.top + 2; y < cell.rect.bottom - 1; ++y) {
                for (int x = cell.rect.left + kListNumberWidth + 2; x < cell.rect.left + 94; ++x) {
                    if (image.pixel(x, y) != qRgb(255, 255, 255)) ++inked;
                }
            }
            EXPECT_EQ(inked > 0, !row.gaps[c]) << "cell " << c << ": " << inked << " pixels";
        }
        const ListValueTexts t = ValueTexts(pic);
        EXPECT_EQ(t.face.Raw() == -1.0f, row.faceDashes);
        EXPECT_EQ(t.max.isEmpty() && t.min.isEmpty() && t.ave.isEmpty(), row.boxesEmpty);
        EXPECT_EQ(t.records, QString::number(pic.stats.count));
    }
}

// 25 and 40 samples in three columns with a page of 10 rows.
TEST_F(RecordListTest, SamplesFlowIntoColumns) {
    const struct {
        int samples;
        int rows;
        bool scroll;
        std::vector<int> columnStarts;  // numbers at the top of each column
    } cases[] = {
        {25, 10, false, {1, 11, 21}},
        {40, 14, true, {1, 15, 29}},
        {7, 10, false, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        FreeAllBlocks();
        const int b = AddBlock(0, 100, 100, 0, 0, 0);
        for (int i = 0; i < c.samples; ++i) AppendAndPublish(b, 1.0f);
        Host host;
        host.block = b;
        // A page of 10: 11 rows of 24 pixels below the header.
        host.area = Rect{336, 24, 336 + 3 * 96, 24 + 11 * 24 + 5};
        RecordList list(host);
        const ListPicture& pic = list.Gather(BlockId(b), host.area);
        EXPECT_EQ(pic.page, 10);
        EXPECT_EQ(pic.rows, c.rows);
        EXPECT_EQ(pic.scrollEnabled, c.scroll);
        if (c.scroll) {
            EXPECT_EQ(pic.scrollMax, 13);
        }
        std::vector<int> starts;
        for (const ListCell& cell : pic.cells) {
            if (cell.rect.top == host.area.top + 24) starts.push_back(cell.number);
        }
        EXPECT_EQ(starts, c.columnStarts);
    }
}

// Every tenth record at 100 ms shown every second: row numbers count rows,
// the records box counts rows, and a click selects the ten records of the
// row, also in a scrolled list.
TEST_F(RecordListTest, EveryTenthRecordAndClickSelectsItsRecords) {
    const int b = AddBlock(0, 100, 1000, 0, 0, 0);
    for (int i = 0; i < 1000; ++i) AppendAndPublish(b, static_cast<float>(i) * 0.1f);
    Host host;
    host.block = b;
    host.area = Rect{336, 24, 336 + 96, 24 + 11 * 24};  // one column, page 10
    RecordList list(host);
    const ListPicture& pic = list.Gather(BlockId(b), host.area);
    EXPECT_EQ(ValueTexts(pic).records, QStringLiteral("100"));
    ASSERT_FALSE(pic.cells.empty());
    EXPECT_EQ(pic.cells[0].number, 1);
    EXPECT_EQ(pic.cells[0].record, 9);
    EXPECT_EQ(pic.cells[0].value.Format(), CMeasValue(0.9f, 0).Format());
    EXPECT_EQ(pic.cells[1].record, 19);

    // Scrolled down 30 rows: the top row is row 31, records 300 .. 309.
    {
        StoreLock lock;
        BlockView(b)->firstVisibleRow = 30;
    }
    list.Gather(BlockId(b), host.area);
    list.OnLeftDown(QPoint(host.area.left + 10, host.area.top + 24 + 5));
    EXPECT_TRUE(host.measureOff);
    const RealBlockView v = ViewOf(b);
    EXPECT_EQ(v.selectionFirst, 300);
    EXPECT_EQ(v.selectionLast, 309);
    // The kept records are exactly those of the row.
    KeepSelection(b);
    ASSERT_EQ(RecordCount(b), 10);
    EXPECT_EQ(RecordRaw(b, 0), 300 * 0.1f);
}

// Scrolling clamps to the range and needs an enabled bar; the scroll
// bar's commands move by line, page, thumb, top and bottom.
TEST_F(RecordListTest, ScrollingKeepsToTheRange) {
    const int b = AddBlock(0, 100, 100, 0, 0, 0);
    for (int i = 0; i < 100; ++i) AppendAndPublish(b, 1.0f);
    Host host;
    host.block = b;
    host.area = Rect{336, 24, 336 + 96, 24 + 11 * 24};  // page 10, rows 101
    RecordList list(host);
    list.Gather(BlockId(b), host.area);
    auto fvr = [&] { return ViewOf(b).firstVisibleRow; };
    using C = RecordList::ScrollCommand;
    const struct {
        C command;
        int thumb;
        int want;
    } steps[] = {{C::LineDown, 0, 1},  {C::PageDown, 0, 11}, {C::Bottom, 0, 91},
                 {C::LineDown, 0, 91}, {C::PageUp, 0, 81},   {C::Thumb, 40, 40},
                 {C::Top, 0, 0},       {C::LineUp, 0, 0},    {C::Thumb, 500, 91}};
    for (const auto& s : steps) {
        list.OnScroll(s.command, s.thumb);
        EXPECT_EQ(fvr(), s.want);
    }
    list.ScrollRows(-5);  // towards the end
    EXPECT_EQ(fvr(), 91);
    list.ScrollRows(200);
    EXPECT_EQ(fvr(), 0);

    // A short block disables the bar: the wheel does nothing.
    FreeAllBlocks();
    const int shortBlock = AddBlock(0, 100, 100, 0, 0, 0);
    AppendAndPublish(shortBlock, 1.0f);
    host.block = shortBlock;
    list.Gather(BlockId(shortBlock), host.area);
    EXPECT_FALSE(list.ScrollEnabled());
    list.ScrollRows(-3);
    EXPECT_EQ(ViewOf(shortBlock).firstVisibleRow, 0);
}

// The store keeps 4 bytes a record: the rectangles are derived from the
// list's layout, and a rectangle set one by one still wins and moves with
// its record.
TEST_F(RecordListTest, RectanglesAreDerivedFromTheLayout) {
    EXPECT_EQ(sizeof(RealRecord), 4u);
    const int b = AddBlock(0, 100, 200, 0, 0, 0);
    for (int i = 0; i < 30; ++i) AppendAndPublish(b, 1.0f);
    SetRecordRect(b, 3, RealRect{1, 2, 3, 4});
    Host host;
    host.block = b;
    RecordList list(host);
    list.Gather(BlockId(b), host.area);
    // The paint empties the rectangles of the published records and sets
    // those of the drawn rows: record 1 is the first sample's.
    EXPECT_EQ(RecordRect(b, 1), (RealRect{336, 48, 432, 72}));
    EXPECT_TRUE(RecordRect(b, 0).IsEmpty());
    EXPECT_EQ(RecordRect(b, 3), (RealRect{336, 72, 432, 96}));
    // A record appended after the paint was not drawn.
    AppendAndPublish(b, 1.0f);
    AppendAndPublish(b, 1.0f);
    EXPECT_TRUE(RecordRect(b, 31).IsEmpty());
    // Set one by one after the paint: it wins, and moves with its record.
    SetRecordRect(b, 5, RealRect{9, 9, 19, 19});
    EXPECT_EQ(RecordAtPoint(b, 10, 10), 5);
    {
        StoreLock lock;
        BlockView(b)->selectionFirst = 4;
        BlockView(b)->selectionLast = 9;
    }
    KeepSelection(b);
    EXPECT_EQ(RecordRect(b, 1), (RealRect{9, 9, 19, 19}));
    EXPECT_EQ(RecordRect(b, 3), (RealRect{336, 120, 432, 144}));  // was record 7's
    EXPECT_TRUE(RecordRect(b, 0).IsEmpty());
}

// A text put together from its glyphs has drawText's pixels, in the list's
// face and in condensed and smaller faces of it, as an image of its own and
// in a slot of the atlas: numbers, figures with points, the over-range
// dashes, and texts that take every position between two pixels.
TEST(ListTextsTest, PutTogetherGivesDrawTextsPixels) {
    QFont listFace;
    CreateAppFont(listFace, NumFontName(), AppNumber(NumberId::APP_NUM_FONT_SIZE), -1, false);
    QFont condensed = listFace;
    condensed.setStretch(70);
    QFont small = listFace;
    small.setStretch(60);
    small.setPixelSize(9);
    std::vector<std::string> texts = {"0",     "7",       "9951.0",   "-----",     "0.0000",
                                      "1.1.1", "12345.6", "10000100", "2147483647"};
    std::mt19937 rng(5);
    for (int i = 0; i < 60; ++i) {
        std::string t = std::to_string(std::uniform_int_distribution<int>(0, 99999999)(rng));
        if (i % 2 == 0) t.insert(t.size() / 2 + 1, ".");
        texts.push_back(t);
    }
    for (const QFont& font : {listFace, condensed, small}) {
        SCOPED_TRACE(testing::Message()
                     << "stretch " << font.stretch() << " px " << font.pixelSize());
        GlyphTexts face(font);
        TextAtlas atlas;
        for (const std::string& t : texts) {
            SCOPED_TRACE(t);
            const QImage want = face.Draw(QString::fromStdString(t), 1.0);
            EXPECT_EQ(face.Draw(std::string_view(t), 1.0), want);
            EXPECT_EQ(face.Advance(t), want.width());
            const QRect* kept = atlas.Add(TextKey::Of(0, t), face, t);
            if (face.PutsTogether() && want.width() <= TextAtlas::kSlotWidth) {
                ASSERT_NE(kept, nullptr);
                EXPECT_EQ(atlas.Image().copy(*kept), want);
                EXPECT_EQ(atlas.Find(TextKey::Of(0, t)), kept);
            }
        }
    }
}

// The atlas keeps the texts on the screen while thousands of new ones pass
// through its slots, and a text it finds is always its own: the texts drawn
// at every repaint stay, the last 500 kept are all found, and every text
// found has its pixels.
TEST(ListTextsTest, AtlasKeepsTheTextsOnTheScreen) {
    QFont listFace;
    CreateAppFont(listFace, NumFontName(), AppNumber(NumberId::APP_NUM_FONT_SIZE), -1, false);
    GlyphTexts face(listFace);
    ASSERT_TRUE(face.PutsTogether()) << "the list's face is drawn by drawText here";
    TextAtlas atlas;
    auto key = [](const std::string& t) { return TextKey::Of(0, t); };
    auto same = [&](const QRect* kept, const std::string& t) {
        return kept != nullptr &&
               atlas.Image().copy(*kept) == face.Draw(QString::fromStdString(t), 1.0);
    };
    const std::vector<std::string> screen = {"9951.0", "-----", "12", "1234.5"};
    for (const std::string& t : screen) atlas.Add(key(t), face, t);
    std::vector<std::string> added;
    for (int i = 0; i < 5000; ++i) {
        added.push_back(std::to_string(100000 + 7 * i));
        ASSERT_TRUE(same(atlas.Add(key(added.back()), face, added.back()), added.back()));
        if (i % 50 != 49) continue;
        // A repaint: the screen's texts are drawn again.
        for (const std::string& t : screen)
            ASSERT_TRUE(same(atlas.Find(key(t)), t)) << t << " at " << i;
    }
    for (std::size_t k = 0; k < added.size(); ++k) {
        const QRect* kept = atlas.Find(key(added[k]));
        if (k + 500 >= added.size()) {
            ASSERT_NE(kept, nullptr) << added[k];
        }
        if (kept != nullptr) {
            ASSERT_TRUE(same(kept, added[k])) << added[k];
        }
    }
}

}  // namespace
}  // namespace korvin::ui
