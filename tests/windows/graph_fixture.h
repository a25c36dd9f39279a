// Shared pieces of the graph tests: blocks made from raw figures, the graph
// rendered into an image, and the plain polyline of every displayed sample
// that the column drawing must match.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <cmath>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/meas_value.h"
#include "app/data/real_store.h"
#include "app/ui/paint_helpers.h"
#include "app/windows/graph_columns.h"
#include "app/windows/graph_ladder.h"
#include "app/windows/real_graph_paint.h"

namespace korvin::ui::test {

// An empty store with the start-up defaults and setting 0's ladder.
inline void FreshStore() {
    InitDataStores(300);
    ResetGraphSummaries();
    LoadGraphScaleLadder(0);
}

// A live block with these readings, all published.
inline int AddFilledBlock(int setting, int mi, int di, const std::vector<float>& raws) {
    const int b = AddBlock(setting, mi, di, 0, 0, 0);
    if (!raws.empty()) AppendRecords(b, raws.data(), static_cast<int>(raws.size()));
    SetPublishedCount(b, static_cast<int>(raws.size()));
    return b;
}

inline void SetView(int block, int xRange, int xPos, int yScale, int yPos) {
    StoreLock lock;
    RealBlockView* v = BlockView(block);
    v->graphXRangeIndex = xRange;
    v->graphXPos = xPos;
    v->graphYScaleIndex = yScale;
    v->graphYPos = yPos;
}

inline RealBlockView ViewOf(int block) {
    StoreLock lock;
    return *BlockView(block);
}

// The data line as drawing it sample by sample gives it: every displayed
// sample up to the right edge, one segment to each, nothing clipped.
inline void ReferenceLine(QPainter& p, const GraphGeometry& g, const GraphFrame& f) {
    CMeasValue cur(0.0f, f.setting);
    int r = 1;
    int k = 0;
    QPolygon points;
    const std::int64_t end = std::int64_t{f.x.position} + f.x.span - 1;
    for (std::int64_t i = 0; i <= end; ++i) {
        k += 1;
        const float raw = RecordRaw(f.block, static_cast<int>(i));
        if (raw >= 0.0f) {
            cur.FromRaw(raw, f.setting, r);
            r = cur.RangeState();
        }
        if (k < f.ratio) continue;
        k = 0;
        if (i < f.x.position) continue;
        if (i >= f.n) break;
        const auto x = g.x0 + (i - f.x.position + 1) * (g.x1 - g.x0) / f.x.span;
        const double d = std::trunc((cur.Raw() - f.y.low) * g.h / (f.y.high - f.y.low));
        points << QPoint(static_cast<int>(x), g.y0 - static_cast<int>(d));
    }
    p.setPen(Gdi().blackPen);
    if (points.size() >= 2) p.drawPolyline(points);
}

// The graph of the current block at w x h on white, with the window's own
// line or another one.
inline QImage RenderGraph(int w, int h, const GraphLineDrawer& line = {}) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintRealGraph(p, Rect{0, 0, w, h}, nullptr, nullptr, nullptr, line);
    return img;
}

// Pixels of the plot (inside the band the line can be seen in) that differ.
inline int DifferingPixels(const QImage& a, const QImage& b, const Rect& area) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) ++count;
        }
    }
    return count;
}

}  // namespace korvin::ui::test
