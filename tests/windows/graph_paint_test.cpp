// PaintRealGraph offscreen: the column drawing against the plain polyline of
// every sample, the line far outside the window, the summary kept as a
// block grows, pixel probes of the layout, and the graph as a picture file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <random>

#include "app/data/store_lock.h"
#include "app/files/qt/data_set_files.h"
#include "app/shell/app_style.h"
#include "app/shell/settings_import.h"
#include "app/windows/graph_picture.h"
#include "app/windows/graph_rules.h"
#include "tests/ui/probe.h"
#include "tests/windows/graph_fixture.h"

namespace korvin::ui {
namespace {

using test::AddFilledBlock;
using test::DifferingPixels;
using test::FreshStore;
using test::PixelAt;
using test::ReferenceLine;
using test::RenderGraph;
using test::SetView;

struct GraphPaint : ::testing::Test {
    void SetUp() override {
        FreshStore();
        CreateSharedFonts();
    }
};

// Random blocks: gaps, ratios 1, 3 and 20, Auto and fixed scales, Y and X
// positions and ranges, window sizes, values outside the Y window.  The
// picture drawn from the per-column summary is the plain polyline's.  The
// painter widens a polyline by half a pixel where it turns back (unless it
// cuts that segment at the picture's edge), and the summary keeps each
// column's ends, not the order of its samples; so now and then the end of a
// column's run differs by one pixel.  That stays far below 0.1 %.
TEST_F(GraphPaint, ColumnsDrawThePictureOfEverySample) {
    std::mt19937 rng(20261218);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::int64_t differing = 0;
    std::int64_t plotPixels = 0;
    const char* env = std::getenv("GRAPH_EQUIVALENCE_ROUNDS");
    const int rounds = env ? std::atoi(env) : 60;
    for (int round = 0; round < rounds; ++round) {
        FreshStore();
        const int ratio = std::array{1, 3, 20}[static_cast<std::size_t>(round % 3)];
        const int mi = std::array{50, 100, 1000, 5000}[static_cast<std::size_t>(uniform(0, 3))];
        const int n =
            std::array{1, 2, 50, 700, 5000, 60000}[static_cast<std::size_t>(uniform(0, 5))];
        std::vector<float> raws(static_cast<std::size_t>(n));
        float level = static_cast<float>(uniform(0, 40));
        for (float& r : raws) {
            level = std::max(0.0f, level + static_cast<float>(uniform(-100, 100)) / 50.0f);
            const int kind = uniform(0, 99);
            r = kind < 8 ? -1.0f : kind < 10 ? level * 4.0f : level;  // gaps and spikes
        }
        if (round % 7 == 0) std::fill(raws.begin(), raws.begin() + n / 3, -1.0f);
        const int b = AddFilledBlock(0, mi, mi * ratio, raws);
        SetCurrentRealBlockAt(b);
        acqSettings.timeLimit = std::array{0, 3, 60, 300}[static_cast<std::size_t>(uniform(0, 3))];
        const int yScale = round % 4 == 0 ? 0 : uniform(1, 10);
        SetView(b, uniform(0, 4), uniform(0, n), yScale, uniform(0, 80));
        const int w = uniform(640, 1400);
        const int h = uniform(450, 900);
        ResetGraphSummaries();
        if (round % 2 == 0) UpdateGraphSummary(BlockId(b));  // with and without the summary
        const QImage columns = RenderGraph(w, h);
        const QImage reference = RenderGraph(w, h, ReferenceLine);
        const GraphGeometry g = ComputeGraphGeometry(Rect{0, 0, w, h});
        const std::int64_t pixels = std::int64_t{g.plot.Width()} * g.plot.Height();
        const int diff = DifferingPixels(columns, reference, g.plot);
        EXPECT_LE(diff * 1000, pixels) << "round " << round << " n " << n << " ratio " << ratio;
        differing += diff;
        plotPixels += pixels;
    }
    RecordProperty("differing_pixels", std::to_string(differing));
    RecordProperty("plot_pixels", std::to_string(plotPixels));
    EXPECT_LE(differing * 100000, plotPixels);
}

// Filled runs that do not meet: each column ramps up through its own band,
// the bands of neighbouring columns far apart, so the line from one run's
// last sample to the next run's first is the only ink between them.
TEST_F(GraphPaint, JoinsBetweenFarApartRunsAreDrawn) {
    const int w = 800;
    const int h = 600;
    const GraphGeometry g = ComputeGraphGeometry(Rect{0, 0, w, h});
    const int n = (g.x1 - g.x0) * 40;
    acqSettings.timeLimit = 0;
    // Which records fall in which column, from the columns of a flat block.
    std::vector<GraphColumn> cols;
    GatherGraphColumns(
        {BlockId(AddFilledBlock(0, 50, 50, std::vector<float>(n, 20.0f))), n, 1, 0, n, g.x0, g.x1},
        cols);
    std::vector<float> raws;
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const float base = std::array{10.0f, 30.0f, 20.0f}[k % 3];
        for (int j = 0; j < cols[k].samples; ++j) {
            raws.push_back(base +
                           2.0f * static_cast<float>(j) / static_cast<float>(cols[k].samples));
        }
    }
    ASSERT_EQ(static_cast<int>(raws.size()), n);
    for (bool summary : {false, true}) {
        FreshStore();
        acqSettings.timeLimit = 0;
        SetCurrentRealBlockAt(AddFilledBlock(0, 50, 50, raws));
        ResetGraphSummaries();
        if (summary) UpdateGraphSummary(currentRealBlockId);
        const QImage drawn = RenderGraph(w, h);
        const QImage reference = RenderGraph(w, h, ReferenceLine);
        const std::int64_t pixels = std::int64_t{g.plot.Width()} * g.plot.Height();
        EXPECT_LE(DifferingPixels(drawn, reference, g.plot) * 1000, pixels) << summary;
    }
}

// A strong zoom on a block with samples far outside the window: each
// segment keeps its slope, as the same line drawn at safe coordinates shows
// (the far samples brought in to 2000 Hz, still far off the picture and
// still over range: the visible part of each segment to them is the same).
TEST_F(GraphPaint, FarOffSamplesStayOnTheirLines) {
    const int w = 800;
    const int h = 600;
    std::vector<float> far;
    std::vector<float> safe;
    for (int i = 0; i < 2400; ++i) {
        const float v = 26.5f + std::sin(static_cast<float>(i) * 0.05f);
        const bool spike = i % 97 == 13;
        far.push_back(spike ? 3.0e7f : v);
        safe.push_back(spike ? 2000.0f : v);
    }
    // Z = 20000 shows 25 .. 28.1 Hz; all the block (3 samples a pixel) and
    // 10 sec. (a sample every 7 pixels: the segments to the far samples
    // slant visibly if they are moved).
    for (const auto& [xRange, xPos] : {std::pair{0, 0}, std::pair{2, 1000}}) {
        auto render = [&](const std::vector<float>& raws, const GraphLineDrawer& line) {
            FreshStore();
            const int b = AddFilledBlock(0, 100, 100, raws);
            SetCurrentRealBlockAt(b);
            SetView(b, xRange, xPos, 10, 40);
            return RenderGraph(w, h, line);
        };
        const QImage drawn = render(far, {});
        const QImage reference = render(safe, ReferenceLine);
        const GraphGeometry g = ComputeGraphGeometry(Rect{0, 0, w, h});
        EXPECT_EQ(DifferingPixels(drawn, reference, g.plot), 0) << xRange;
        // The spikes are there: lines up to the top of the Y axis.
        int spikes = 0;
        for (int x = g.x0 + 1; x <= g.x1; ++x) {
            if (PixelAt(drawn, x, g.yT + 2) == kBlack) ++spikes;
        }
        EXPECT_GE(spikes, xRange == 0 ? 2400 / 97 : 2) << xRange;
    }
}

TEST_F(GraphPaint, EveryRatioThRecordIsASample) {
    // Ratio 3: records 2, 5, 8 ... are the samples; a gap repeats the
    // reading before it.
    const int b = AddFilledBlock(0, 100, 300, {1, 2, 3, 4, 5, 6, -1, 8, -1, 10, 11, 12});
    UpdateGraphSummary(BlockId(b));
    std::vector<GraphColumn> cols;
    GatherGraphColumns({BlockId(b), 12, 3, 0, 12, 0, 1200}, cols);
    ASSERT_EQ(cols.size(), 4u);
    const float want[] = {3, 6, 8, 12};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cols[i].x, static_cast<int>((3 * i + 3) * 100)) << i;
        EXPECT_EQ(cols[i].first, want[i]) << i;
        EXPECT_EQ(cols[i].samples, 1) << i;
    }
    // Many samples per column: first, last, min and max of each.
    std::vector<float> raws;
    for (int i = 0; i < 1000; ++i) raws.push_back(static_cast<float>((i * 37) % 101));
    const int big = AddFilledBlock(0, 100, 100, raws);
    UpdateGraphSummary(BlockId(big));
    GatherGraphColumns({BlockId(big), 1000, 1, 0, 1000, 0, 10}, cols);
    // Record i at x = (i + 1) x 10 / 1000: columns 0 .. 10.
    ASSERT_EQ(cols.size(), 11u);
    for (const GraphColumn& c : cols) {
        std::vector<float> in;
        for (int i = 0; i < 1000; ++i) {
            if ((i + 1) * 10 / 1000 == c.x) in.push_back(raws[static_cast<std::size_t>(i)]);
        }
        ASSERT_FALSE(in.empty()) << c.x;
        EXPECT_EQ(c.first, in.front()) << c.x;
        EXPECT_EQ(c.last, in.back()) << c.x;
        EXPECT_EQ(c.min, *std::min_element(in.begin(), in.end())) << c.x;
        EXPECT_EQ(c.max, *std::max_element(in.begin(), in.end())) << c.x;
        EXPECT_EQ(c.samples, static_cast<int>(in.size())) << c.x;
    }
}

TEST_F(GraphPaint, SummaryFollowsAGrowingBlockAndStartsOverWhenRecordsGo) {
    std::vector<float> raws;
    for (int i = 0; i < 100000; ++i) raws.push_back(static_cast<float>(i % 977));
    const int b = AddFilledBlock(0, 50, 50, raws);
    UpdateGraphSummary(BlockId(b));
    EXPECT_EQ(GraphSummaryRecords(BlockId(b)), 100000 / kSummaryBucket * kSummaryBucket);
    // Growing: the summary catches up; the columns equal a fresh summary's.
    for (int i = 0; i < 5000; ++i) AppendAndPublish(b, static_cast<float>((i * 7) % 1500));
    UpdateGraphSummary(BlockId(b));
    EXPECT_EQ(GraphSummaryRecords(BlockId(b)), 105000 / kSummaryBucket * kSummaryBucket);
    std::vector<GraphColumn> kept;
    std::vector<GraphColumn> fresh;
    const GraphLineQuery q{BlockId(b), 105000, 1, 0, 105000, 48, 756};
    GatherGraphColumns(q, kept);
    ResetGraphSummaries();
    GatherGraphColumns(q, fresh);  // straight from the records
    ASSERT_EQ(kept.size(), fresh.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].first, fresh[i].first);
        EXPECT_EQ(kept[i].last, fresh[i].last);
        EXPECT_EQ(kept[i].min, fresh[i].min);
        EXPECT_EQ(kept[i].max, fresh[i].max);
    }
    // Records removed: the old summary is not used for the new records.
    UpdateGraphSummary(BlockId(b));
    {
        StoreLock lock;
        BlockView(b)->selectionFirst = 200;
        BlockView(b)->selectionLast = 300;
    }
    KeepSelection(b);
    EXPECT_EQ(GraphSummaryRecords(BlockId(b)), 0);
    GatherGraphColumns({BlockId(b), 101, 1, 0, 101, 0, 101}, fresh);
    ASSERT_EQ(fresh.size(), 101u);
    EXPECT_EQ(fresh.front().first, 200.0f);
}

// A day at 50 ms with gaps: the columns taken from the summary (whole
// buckets and runs of them, the records at the edges) equal those taken
// straight from the records, for the ratios (some with buckets that hold no
// displayed sample), at All on a wide and a narrow plot and on windows that
// start and end inside buckets.
TEST_F(GraphPaint, ColumnsOfADayEqualThoseOfTheRecords) {
    constexpr int kDay = 1728000 + 777;
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> figure(100.0f, 400.0f);
    std::vector<float> raws(kDay);
    for (float& r : raws) r = rng() % 97 == 0 ? -1.0f : figure(rng);
    // Runs of gaps at the start of every third run of 1024 records: the
    // reading in force there is the one at the end of the records before.
    for (std::size_t g = 1024; g + 40 < raws.size(); g += 3 * 1024) {
        std::fill_n(raws.begin() + static_cast<std::ptrdiff_t>(g), 40, -1.0f);
    }
    // clang-format off
    const GraphLineQuery windows[] = {
        {0, kDay, 1, 0,      kDay,   48, 1148},
        {0, kDay, 1, 0,      kDay,   48, 58},
        {0, kDay, 1, 777777, 300001, 48, 1148},
        {0, kDay, 1, 1023,   5000,   48, 50},
        // Columns of tens of thousands of records, their edges inside
        // buckets: the runs of whole buckets reach the summary's upper levels.
        {0, kDay, 1, 12345,  1700001, 48, 61},
        {0, kDay, 1, 64001,  1500007, 48, 51},
    };
    // clang-format on
    // 100 and 600: buckets without a displayed sample of their own.
    for (int ratio : {1, 3, 20, 100, 600}) {
        FreshStore();
        const int b = AddFilledBlock(0, 50, 50 * ratio, raws);
        for (GraphLineQuery q : windows) {
            q.id = BlockId(b);
            q.ratio = ratio;
            std::vector<GraphColumn> kept, fresh;
            ResetGraphSummaries();
            GatherGraphColumns(q, fresh);  // straight from the records
            UpdateGraphSummary(BlockId(b));
            GatherGraphColumns(q, kept);
            ASSERT_EQ(kept.size(), fresh.size()) << ratio << " " << q.xPos << " " << q.x1;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const GraphColumn& k = kept[i];
                const GraphColumn& f = fresh[i];
                ASSERT_TRUE(k.x == f.x && k.first == f.first && k.last == f.last &&
                            k.min == f.min && k.max == f.max && k.samples == f.samples)
                    << "ratio " << ratio << ", from " << q.xPos << ", column " << f.x;
            }
        }
    }
}

TEST_F(GraphPaint, LayoutAxesTableAndValueLines) {
    QSettings profile(QSettings::NativeFormat, QSettings::UserScope, "TAVELCO", "KORVIN");
    profile.setValue("APP/COLOR_TAB_I1_R", 255);
    profile.setValue("APP/COLOR_TAB_I1_G", 0);
    profile.setValue("APP/COLOR_TAB_I1_B", 0);
    profile.sync();
    LoadSettings();
    const Colour red = Rgb(255, 0, 0);
    // A steady 25 Hz (1500 rpm): Max., Ave. and Min. on one line, over the
    // data line.
    const int b = AddFilledBlock(0, 100, 100, std::vector<float>(500, 25.0f));
    SetCurrentRealBlockAt(b);
    const QImage img = RenderGraph(800, 600);
    const GraphGeometry g = ComputeGraphGeometry(Rect{0, 0, 800, 600});
    EXPECT_EQ(g.x0, 48);
    EXPECT_EQ(g.x1, 756);
    EXPECT_EQ(g.y0, 556);
    EXPECT_EQ(g.yT, 84);

    // Axes: the Y axis from yT down to y0, the X axis from x0 to x1.
    EXPECT_EQ(PixelAt(img, g.x0, g.yT), kBlack);
    EXPECT_EQ(PixelAt(img, g.x0, g.y0 - 1), kBlack);
    EXPECT_EQ(PixelAt(img, g.x0, g.yT - 1), kWhite);
    EXPECT_EQ(PixelAt(img, g.x1 - 1, g.y0), kBlack);
    EXPECT_EQ(PixelAt(img, g.x1 + 1, g.y0), kWhite);
    // Auto for 1500 rpm: 0 .. 2500 rpm; the value line at 1500 is red.
    const int off = static_cast<int>(std::trunc(25.0 * g.h / (99999.0 / 2400)));
    EXPECT_EQ(PixelAt(img, 400, g.y0 - off), red);
    EXPECT_EQ(PixelAt(img, 400, g.y0 - off - 3), kWhite);
    // Y grid every 500 rpm (0.0 .. 2500.0): a line at 500 rpm.
    const int y500 = g.y0 - g.h * 5000 / 25000;
    EXPECT_EQ(PixelAt(img, 400, y500), kBlack);
    // X grid every 5 s at 100 msec. over 50 s: the tick for 5 s.
    EXPECT_EQ(PixelAt(img, g.x0 + 50 * 708 / 500, g.yT + 10), kBlack);
    // The band above the Y axis is white but for the table, whose lines
    // run from R - 272 to R - 20 at T + 36, T + 60 and T + 84.
    EXPECT_EQ(PixelAt(img, 300, 70), kWhite);
    for (int y : {36, 60, 84}) {
        EXPECT_EQ(PixelAt(img, 800 - 272, y), kBlack) << y;
        EXPECT_EQ(PixelAt(img, 800 - 21, y), kBlack) << y;
    }
    for (int x : {800 - 272, 800 - 188, 800 - 132, 800 - 76}) {
        EXPECT_EQ(PixelAt(img, x, 50), kBlack) << x;
    }
    // Below the X axis the band is white but for the labels.
    EXPECT_EQ(PixelAt(img, 300, g.y0 + 22), kWhite);
    profile.clear();
    profile.sync();
    LoadSettings();
}

// Every displayed sample over range, in each setting, with a gap and
// with a ratio: the table's Max., Min. and Ave. show the over-range text as
// the instrument would, and no value line is drawn for them.  One reading in
// range among them is Max., Min. and Ave. again.
TEST_F(GraphPaint, AllOverRangeShowsTheOverRangeTextInTheTable) {
    QSettings profile(QSettings::NativeFormat, QSettings::UserScope, "TAVELCO", "KORVIN");
    profile.setValue("APP/COLOR_TAB_I1_R", 255);
    profile.setValue("APP/COLOR_TAB_I1_G", 0);
    profile.setValue("APP/COLOR_TAB_I1_B", 0);
    profile.sync();
    LoadSettings();
    const QString over = QStringLiteral("-----");
    const GraphGeometry g = ComputeGraphGeometry(Rect{0, 0, 800, 600});
    for (int setting = 0; setting < kSettingCount; ++setting) {
        for (int ratio : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "setting " << setting << " ratio " << ratio);
            FreshStore();
            LoadGraphScaleLadder(setting);
            float high = kMeasSettings[setting].rawMax;
            while (!CMeasValue(high, setting).IsOverRange()) high *= 2.0f;
            std::vector<float> raws(40, high);
            raws[9] = -1.0f;  // a gap repeats the reading before it
            const int b = AddFilledBlock(setting, 100, 100 * ratio, raws);
            SetCurrentRealBlockAt(b);
            GraphFrame f;
            ASSERT_TRUE(ReadGraphFrame(BlockId(b), g, f));
            const GraphTableTexts t = TableTexts(f);
            EXPECT_EQ(t.max, over);
            EXPECT_EQ(t.min, over);
            EXPECT_EQ(t.ave, over);
            const QImage img = RenderGraph(800, 600);
            int red = 0;
            for (int y = g.yT; y < g.y0; ++y) {
                for (int x = 0; x < 800; ++x) red += PixelAt(img, x, y) == Rgb(255, 0, 0);
            }
            EXPECT_EQ(red, 0) << "a value line or label for an over-range figure";

            // One reading in range: it is every figure of the table.
            const float inRange = kMeasSettings[setting].rawMax / 4.0f;
            for (int i = 0; i < ratio; ++i) AppendAndPublish(b, inRange);
            ASSERT_TRUE(ReadGraphFrame(BlockId(b), g, f));
            const QString figure = QString::fromStdString(CMeasValue(inRange, setting).Format());
            EXPECT_EQ(TableTexts(f).max, figure);
            EXPECT_EQ(TableTexts(f).min, figure);
        }
    }
    profile.clear();
    profile.sync();
    LoadSettings();
}

// A block whose displayed samples all rest on no reading (a single sample
// the pipe did not deliver, or a row of gaps at a ratio): the table shows no
// Max., Min. and Ave. figure, where the statistics' start value 0 would be
// one never measured.  The first reading brings them back.
TEST_F(GraphPaint, NoReadingShowsNoFigureInTheTable) {
    const Rect client{0, 0, 800, 600};
    const GraphGeometry g = ComputeGraphGeometry(client);
    // The value cells of the table, inside their lines.
    const Rect cells[] = {{client.right - 186, 61, client.right - 134, 84},
                          {client.right - 130, 61, client.right - 78, 84},
                          {client.right - 74, 61, client.right - 22, 84}};
    auto inkIn = [](const QImage& img, const Rect& r) {
        int ink = 0;
        for (int y = r.top + 1; y < r.bottom - 1; ++y) {
            for (int x = r.left + 1; x < r.right - 1; ++x)
                ink += PixelAt(img, x, y) != Rgb(255, 255, 255);
        }
        return ink;
    };
    for (int ratio : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        FreshStore();
        LoadGraphScaleLadder(0);
        const int b = AddFilledBlock(0, 100, 100 * ratio, std::vector<float>(ratio, -1.0f));
        SetCurrentRealBlockAt(b);
        GraphFrame f;
        ASSERT_TRUE(ReadGraphFrame(BlockId(b), g, f));
        EXPECT_EQ(f.stats.count, 1);
        const GraphTableTexts t = TableTexts(f);
        EXPECT_TRUE(t.max.isEmpty() && t.min.isEmpty() && t.ave.isEmpty())
            << t.max.toStdString() << " " << t.min.toStdString() << " " << t.ave.toStdString();
        const QImage before = RenderGraph(800, 600);
        for (const Rect& r : cells) EXPECT_EQ(inkIn(before, r), 0);

        for (int i = 0; i < ratio; ++i) AppendAndPublish(b, 25.0f);
        ASSERT_TRUE(ReadGraphFrame(BlockId(b), g, f));
        EXPECT_EQ(TableTexts(f).max, QString::fromStdString(CMeasValue(25.0f, 0).Format()));
        const QImage after = RenderGraph(800, 600);
        for (const Rect& r : cells) EXPECT_GT(inkIn(after, r), 0);
    }
}

// Font sizes from a hostile settings import: the graph works out its label
// font from NUM_FONT_SIZE (size - 2, size / 2 - 2) and paints the block
// with every one of them, the numbers staying sound (the sanitizer build
// stops at an overflow).
TEST_F(GraphPaint, HostileFontSizesFromAnImportStillPaint) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int b = AddFilledBlock(0, 100, 100, std::vector<float>(500, 25.0f));
    SetCurrentRealBlockAt(b);
    for (const char* dword : {"80000000", "7fffffff", "00000000", "fffffffe", "ff000000"}) {
        SCOPED_TRACE(dword);
        const QString path = dir.filePath(QStringLiteral("fonts.reg"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("Windows Registry Editor Version 5.00\r\n"
                               "[HKEY_CURRENT_USER\\Software\\TAVELCO\\KORVIN\\APP]\r\n") +
                    "\"NUM_FONT_SIZE\"=dword:" + dword + "\r\n\"CAP_FONT_SIZE\"=dword:" + dword +
                    "\r\n");
        }
        ASSERT_EQ(ImportSettingsFile(path), ImportResult::kImported);
        LoadSettings();
        const int size = AppNumber(NumberId::APP_NUM_FONT_SIZE);
        EXPECT_LE(std::abs(size), kMaxFontSize);
        CreateSharedFonts();
        // Labels of the largest size cover much of the plot with their
        // white background: what counts is that the paint runs through.
        const QImage img = RenderGraph(800, 600);
        EXPECT_FALSE(img.isNull());
    }
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "TAVELCO", "KORVIN").clear();
    LoadSettings();
    CreateSharedFonts();
}

// The X grid at All for blocks of up to 10^8 records at every measurement
// interval, on the narrowest and on wide plots, in the label font: no two
// labels touch.  Where the classic steps (1000 .. 1 s) serve, below
// 2000 s x the tick minimum, the ticks are the ones they give, found record
// by record.
TEST_F(GraphPaint, XTickLabelsNeverOverlapAtAnyLength) {
    const QFontMetrics metrics(GraphLabelFont());
    const int minimum = GraphXTickMinimum();
    const std::int64_t classic[] = {1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};
    // clang-format off
    const int lengths[] = {1, 2, 7, 10, 99, 100, 1000, 4321, 6000, 59999, 60000, 119999, 120000,
                           239999, 240000, 1000000, 3000000, 10000000, 33333333, 100000000};
    // clang-format on
    int served = 0;
    for (int mi : {50, 100, 500, 1000, 5000}) {
        for (int n : lengths) {
            for (int width : {624, 1200, 1920}) {
                SCOPED_TRACE(testing::Message() << "mi " << mi << " n " << n << " width " << width);
                const GraphGeometry g = ComputeGraphGeometry(Rect{0, 0, width, 600});
                const std::vector<XTick> ticks =
                    ComputeXTicks(0, n, mi, g.x0, g.x1, minimum, XLabelWidth(metrics));
                for (std::size_t k = 1; k < ticks.size(); ++k) {
                    const int wa = metrics.horizontalAdvance(QString::number(ticks[k - 1].seconds));
                    const int wb = metrics.horizontalAdvance(QString::number(ticks[k].seconds));
                    EXPECT_GT(ticks[k].x - wb / 2.0, ticks[k - 1].x + wa / 2.0)
                        << ticks[k - 1].seconds << " and " << ticks[k].seconds;
                }
                const std::int64_t visible = std::int64_t{n} * mi / 1000;
                if (visible >= 2000 * minimum) continue;
                std::int64_t step = 1;
                for (std::int64_t c : classic) {
                    if (visible / c >= minimum) {
                        step = c;
                        break;
                    }
                }
                std::vector<std::pair<int, std::int64_t>> want;
                for (std::int64_t i = 0; i <= n; ++i) {
                    const std::int64_t t = (i + 1) * mi;
                    if (t % 1000 != 0 || (t / 1000) % step != 0) continue;
                    const std::int64_t x = g.x0 + (i + 1) * (g.x1 - g.x0) / n;
                    if (x > g.x1) break;
                    want.emplace_back(static_cast<int>(x), t / 1000);
                }
                std::vector<std::pair<int, std::int64_t>> got;
                for (const XTick& t : ticks) got.emplace_back(t.x, t.seconds);
                EXPECT_EQ(got, want) << "step " << step;
                ++served;
            }
        }
    }
    EXPECT_GT(served, 100);  // the table reaches both sides of the classic steps
}

// Each label the paint keeps, drawn alone on white in its own colour, gives
// the pixels of its box in the whole picture: nothing drawn later covers
// it.  The boxes of the labels kept meet neither each other nor the seconds
// caption.
void ExpectLabelsUncovered(const QImage& img, const GraphLabels& labels, Colour valueColour) {
    std::vector<std::pair<const GraphLabel*, Colour>> all{{&labels.seconds, kBlack}};
    for (const GraphLabel& l : labels.xLabels) all.emplace_back(&l, kBlack);
    for (const GraphLabel& l : labels.yLabels) all.emplace_back(&l, kBlack);
    for (const GraphLabel& l : labels.values) all.emplace_back(&l, valueColour);
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_FALSE(all[i].first->box.intersects(all[j].first->box))
                << all[i].first->text.toStdString() << " and " << all[j].first->text.toStdString();
        }
    }
    for (const auto& [l, colour] : all) {
        QImage alone(img.size(), QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter p(&alone);
            p.setFont(GraphLabelFont());
            p.setPen(ToQColor(colour));
            p.setBackground(QBrush(Qt::white));
            p.setBackgroundMode(Qt::OpaqueMode);
            p.drawText(l->rect.ToQRect(),
                       static_cast<int>(l->align) | Qt::TextSingleLine | Qt::TextDontClip, l->text);
        }
        const QRect box = l->box.intersected(img.rect());
        int differing = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                differing += img.pixel(x, y) != alone.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0) << "something drawn over " << l->text.toStdString();
    }
}

// Blocks whose last tick stands at the right end of the X axis, where its
// label would reach into the seconds caption: the label is left out, the
// tick and its grid line stay, the caption is whole.
TEST_F(GraphPaint, NoXTickLabelOverTheSecondsCaption) {
    struct Case {
        int mi;
        int n;
        int width;
    };
    const Case cases[] = {{100, 3000, 800}, {1000, 10, 800},     {100, 100, 640},
                          {50, 6000, 1200}, {1000, 500000, 800}, {5000, 60, 1920}};
    const QFontMetrics metrics(GraphLabelFont());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mi " << c.mi << " n " << c.n << " width " << c.width);
        FreshStore();
        acqSettings.timeLimit = 0;
        SetCurrentRealBlockAt(AddFilledBlock(0, c.mi, c.mi, std::vector<float>(c.n, 25.0f)));
        const Rect client{0, 0, c.width, 600};
        const GraphGeometry g = ComputeGraphGeometry(client);
        GraphFrame f;
        ASSERT_TRUE(ReadGraphFrame(currentRealBlockId, g, f));
        const GraphLabels labels = LayOutGraphLabels(g, client, f, metrics);
        ASSERT_FALSE(labels.xTicks.empty());
        const XTick last = labels.xTicks.back();
        ASSERT_EQ(last.x, g.x1);
        ASSERT_EQ(last.seconds, std::int64_t{c.n} * c.mi / 1000);
        // Its label, were it drawn, would cover part of the caption.
        const QRect lastBox =
            metrics.boundingRect(Rect{last.x - 24, g.y0 + 2, last.x + 24, 580}.ToQRect(),
                                 Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                                 QString::number(last.seconds));
        ASSERT_TRUE(lastBox.intersects(labels.seconds.box));
        EXPECT_EQ(labels.xLabels.size() + 1, labels.xTicks.size());
        const QImage img = RenderGraph(c.width, 600);
        EXPECT_EQ(PixelAt(img, g.x1, g.yT + 10), kBlack) << "the last grid line";
        ExpectLabelsUncovered(img, labels, BlockColour(CurrentRealBlockIndex()));
    }
}

// Max., Ave. and Min. close together, on a tick and between ticks: no two
// labels on the Y axis are drawn over each other; Max. is always shown.
TEST_F(GraphPaint, NoTwoValueLabelsOverEachOther) {
    const QFontMetrics metrics(GraphLabelFont());
    const Rect client{0, 0, 800, 600};
    const GraphGeometry g = ComputeGraphGeometry(client);
    // Around 25 Hz (1500 rpm, Auto 0 .. 2500 rpm, a tick every 500 rpm) and
    // around 8.33 Hz (500 rpm, on a tick).
    for (float mid : {25.0f, 25.4f, 8.3333f, 8.5f, 16.6667f}) {
        for (float spread : {0.0f, 0.05f, 0.2f, 0.4f}) {
            SCOPED_TRACE(testing::Message() << "around " << mid << " by " << spread);
            FreshStore();
            std::vector<float> raws;
            for (int i = 0; i < 200; ++i) {
                raws.push_back(std::array{mid, mid + spread, mid - spread * 0.5f,
                                          mid - spread}[static_cast<std::size_t>(i % 4)]);
            }
            SetCurrentRealBlockAt(AddFilledBlock(0, 100, 100, raws));
            GraphFrame f;
            ASSERT_TRUE(ReadGraphFrame(currentRealBlockId, g, f));
            const GraphLabels labels = LayOutGraphLabels(g, client, f, metrics);
            ASSERT_FALSE(labels.values.empty());
            EXPECT_EQ(labels.values.front().text, QString::fromStdString(f.stats.max.Format()));
            const QImage img = RenderGraph(800, 600);
            ExpectLabelsUncovered(img, labels, BlockColour(CurrentRealBlockIndex()));
        }
    }
}

TEST_F(GraphPaint, NothingButTheLayoutWithoutRecords) {
    const int b = AddFilledBlock(0, 100, 100, {});
    SetCurrentRealBlockAt(b);
    const QImage img = RenderGraph(640, 450);
    const GraphGeometry g = ComputeGraphGeometry(Rect{0, 0, 640, 450});
    EXPECT_EQ(PixelAt(img, g.x0, g.y0 - 10), kWhite);  // no axes
    SetCurrentRealBlockAt(-1);
    QImage none(640, 450, QImage::Format_RGB32);
    none.fill(QColor(1, 2, 3));
    QPainter p(&none);
    PaintRealGraph(p, Rect{0, 0, 640, 450}, nullptr, nullptr, nullptr);
    p.end();
    EXPECT_EQ(PixelAt(none, 300, 200), Rgb(1, 2, 3));  // nothing at all
}

// The picture file: PNG at the window's size, PDF as one vector page.
struct PictureUi : CsvFileUi {
    QString path;
    QString failedPath;
    QString reason;
    QString ChooseFile(QWidget*, const CsvFileRequest& r) override {
        EXPECT_EQ(r.defaultSuffix, QStringLiteral("png"));
        EXPECT_TRUE(r.initialName.endsWith(QStringLiteral("*.png")));
        return path;
    }
    void ShowWriteFailure(QWidget*, const QString& p, const QString& why) override {
        failedPath = p;
        reason = why;
    }
    void ShowRestoreFailure(QWidget*, const QString&, const QString&) override {}
};

TEST_F(GraphPaint, SavesThePictureAsPngAndPdf) {
    std::vector<float> raws;
    for (int i = 0; i < 3000; ++i) raws.push_back(25.0f + std::sin(static_cast<float>(i) * 0.01f));
    SetCurrentRealBlockAt(AddFilledBlock(0, 100, 100, raws));
    QTemporaryDir dir;
    PictureUi ui;
    SetCsvFileUi(&ui);

    ui.path = dir.filePath("graph.png");
    ASSERT_TRUE(SaveGraphPictureAs(nullptr, QSize(900, 500)));
    const QImage png(ui.path);
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(900, 500));
    const QImage same = RenderGraph(900, 500);
    for (const QPoint& at : {QPoint(48, 300), QPoint(400, 456), QPoint(900 - 272, 36)}) {
        EXPECT_EQ(png.pixel(at), same.pixel(at)) << at.x() << "," << at.y();
    }
    EXPECT_EQ(PixelAt(png, 48, 300), kBlack);

    ui.path = dir.filePath("graph.pdf");
    ASSERT_TRUE(SaveGraphPictureAs(nullptr, QSize(900, 500)));
    QProcess info;
    info.start("pdfinfo", {ui.path});
    if (!info.waitForFinished(20000) || info.exitCode() != 0) {
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not there";
    }
    const QString out = QString::fromLocal8Bit(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+1\\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("Page size:\\s+675 x 375 pts")))
        << out.toStdString();

    // A file that cannot be written says so; nothing is left behind.
    ui.path = dir.filePath("no/such/folder/graph.png");
    EXPECT_FALSE(SaveGraphPictureAs(nullptr, QSize(900, 500)));
    EXPECT_EQ(ui.failedPath, ui.path);
    EXPECT_FALSE(ui.reason.isEmpty());
    EXPECT_FALSE(QFile::exists(ui.path));
    SetCsvFileUi(nullptr);
}

}  // namespace
}  // namespace korvin::ui
