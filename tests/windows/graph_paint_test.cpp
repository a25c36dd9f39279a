// PaintRealGraph offscreen: the column drawing against the plain polyline,
// the line far outside the window, and pixel probes of the layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <random>

#include "app/data/store_lock.h"
#include "app/shell/app_style.h"
#include "app/windows/graph_rules.h"
#include "tests/windows/graph_fixture.h"

namespace korvin::ui {
namespace {

using test::AddFilledBlock;
using test::DifferingPixels;
using test::FreshStore;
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
// picture from the per-column summary equals the plain polyline's.
TEST_F(GraphPaint, ColumnsDrawTheSamePictureAsEverySample) {
    std::mt19937 rng(20261218);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int differing = 0;
    std::int64_t plotPixels = 0;
    const int rounds = getenv("GRAPH_ROUNDS") ? atoi(getenv("GRAPH_ROUNDS")) : 60;
    for (int round = 0; round < rounds; ++round) {
        FreshStore();
        const int ratio = std::array{1, 3, 20}[static_cast<std::size_t>(round % 3)];
        const int mi = std::array{50, 100, 1000, 5000}[static_cast<std::size_t>(uniform(0, 3))];
        const int n = std::array{1, 2, 50, 700, 5000, 60000}[static_cast<std::size_t>(uniform(0, 5))];
        std::vector<float> raws(static_cast<std::size_t>(n));
        float level = static_cast<float>(uniform(0, 40));
        for (float& r : raws) {
            level += static_cast<float>(uniform(-100, 100)) / 50.0f;
            if (level < 0.0f) level = 0.0f;
            const int kind = uniform(0, 99);
            r = kind < 8 ? -1.0f : kind < 10 ? level * 4.0f : level;  // gaps and spikes
        }
        if (round % 7 == 0) std::fill(raws.begin(), raws.begin() + n / 3, -1.0f);
        const int b = AddFilledBlock(0, mi, mi * ratio, raws);
        currentRealBlock = b;
        acqSettings.timeLimit = std::array{0, 3, 60, 300}[static_cast<std::size_t>(uniform(0, 3))];
        const int yScale = round % 4 == 0 ? 0 : uniform(1, 10);
        SetView(b, uniform(0, 4), uniform(0, n), yScale, uniform(0, 80));
        const int w = uniform(640, 1400);
        const int h = uniform(450, 900);
        ResetGraphSummaries();
        if (round % 2 == 0) UpdateGraphSummary(b);  // with and without the summary
        const QImage columns = RenderGraph(w, h);
        const QImage reference = RenderGraph(w, h, ReferenceLine);
        const GraphGeometry g = ComputeGraphGeometry(Rect{0, 0, w, h});
        const int diff = DifferingPixels(columns, reference, g.plot);
        if (diff && getenv("GRAPH_DEBUG")) {
            columns.save(QString("/tmp/h4shots/c%1.png").arg(round));
            reference.save(QString("/tmp/h4shots/r%1.png").arg(round));
            for (int yy = g.plot.top; yy < g.plot.bottom; ++yy)
                for (int xx = g.plot.left; xx < g.plot.right; ++xx)
                    if (columns.pixel(xx, yy) != reference.pixel(xx, yy))
                        printf("px %d %d col %x ref %x\n", xx, yy, columns.pixel(xx, yy), reference.pixel(xx, yy));
            const RealBlockView v = test::ViewOf(b);
            {
                QImage dummy(w, h, QImage::Format_RGB32);
                QPainter dp(&dummy);
                PaintRealGraph(dp, Rect{0, 0, w, h}, nullptr, nullptr, nullptr,
                               [&](QPainter&, const GraphGeometry& gg, const GraphFrame& f) {
                                   for (const QPointF& q : GraphLinePoints(f.columns, gg, f.y))
                                       if (q.x() >= 56 && q.x() <= 59) printf("col %g %g\n", q.x(), q.y());
                                   CMeasValue cur(0.0f, 0); int k = 0;
                                   for (int i = 0; i < f.n; ++i) { ++k; float raw = RecordRaw(b, i); if (raw >= 0) cur = CMeasValue(raw, 0);
                                       if (k < f.ratio) { continue; }
 k = 0;
                                       const auto x = gg.x0 + (std::int64_t{i} - f.x.position + 1) * (gg.x1 - gg.x0) / f.x.span;
                                       if (x >= 56 && x <= 59) printf("ref %lld %g\n", (long long)x, GraphY(cur.Raw(), gg, f.y)); }
                               });
            }
            printf("view xr %d xp %d ys %d yp %d w %d h %d mi %d tl %d\n", v.graphXRangeIndex, v.graphXPos, v.graphYScaleIndex, v.graphYPos, w, h, mi, acqSettings.timeLimit);
        }
        EXPECT_EQ(diff, 0) << "round " << round << " n " << n << " ratio " << ratio;
        differing += diff;
        plotPixels += std::int64_t{g.plot.Width()} * g.plot.Height();
    }
    EXPECT_EQ(differing, 0) << "of " << plotPixels;
}

}  // namespace
}  // namespace korvin::ui
