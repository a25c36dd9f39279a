#include "app/windows/real_graph_paint.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <optional>

#include "app/data/acq_settings.h"
#include "app/data/calendar_time.h"
#include "app/data/meas_tables.h"
#include "app/data/real_store.h"
#include "app/ui/block_tab.h"
#include "app/ui/paint_helpers.h"
#include "app/ui/profile_lookup.h"
#include "app/windows/raster_fill.h"

namespace korvin::ui {
namespace {

// Beyond this a y no longer means anything but "far off"; it keeps an
// infinite reading from turning into an undefined line.
constexpr double kFarOff = 1e15;

// How far the band the data line is cut to reaches beyond the plot.  The
// painter draws coordinates this far out faithfully and cuts them to the
// picture itself, on the very line it would have cut the uncut segment
// on, so the visible pixels are those of the whole line; only coordinates
// far beyond it (a sample millions of pixels off) go wrong in its
// fixed-point arithmetic.
constexpr double kLineBandMargin = 1024.0;

// A line of the classic kind from a to b: the end pixel is left out.
void HLine(QPainter& p, int xFrom, int xTo, int y, Colour c) {
    FillSolid(p, Rect{xFrom, y, xTo, y + 1}, c);
}
void VLine(QPainter& p, int x, int yFrom, int yTo, Colour c) {
    FillSolid(p, Rect{x, yFrom, x + 1, yTo}, c);
}

void DrawText(QPainter& p, const Rect& r, const QString& text, Qt::Alignment align, Colour colour) {
    if (text.isEmpty()) return;
    p.setPen(ToQColor(colour));
    p.setBackground(QBrush(ToQColor(kWhite)));
    p.setBackgroundMode(Qt::OpaqueMode);
    p.drawText(r.ToQRect(), static_cast<int>(align) | Qt::TextSingleLine | Qt::TextDontClip, text);
}

QString ClockOf(std::int64_t t) {
    std::tm tm{};
    if (!LocalFields(t, tm)) return QStringLiteral("--:--:--");
    return QString::asprintf("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void PlaceControl(QWidget* w, const Rect& r) {
    if (!w) return;
    const QRect q = r.ToQRect();
    // A move or a resize repaints the control by itself; an update() here
    // would repaint the window under it again, and so on for ever.
    if (w->geometry() != q) w->setGeometry(q);
}

void ApplyBar(QScrollBar* bar, const GraphBar& b) {
    if (!bar) return;
    const QSignalBlocker quiet(bar);
    if (!b.enabled) {
        bar->setRange(0, 0);
        bar->setEnabled(false);
        return;
    }
    bar->setRange(b.minimum, b.LastPosition());
    bar->setPageStep(std::max(b.page, 1));
    bar->setSingleStep(std::max(b.page / 10, 1));
    bar->setValue(b.position);
    bar->setEnabled(true);
}

QString MeasText(const CMeasValue& v) {
    return QString::fromStdString(v.Format());
}

}  // namespace

GraphGeometry ComputeGraphGeometry(const Rect& c) {
    GraphGeometry g;
    g.tabs = Rect{320, c.top + 12, 320 + (c.right - 316), c.top + 12 + 24};
    g.hBar = Rect{0, c.bottom - 20, c.right - 20, c.bottom};
    g.vBar = Rect{c.right - 20, c.top + 36, c.right, c.bottom - 20};
    g.plot = Rect{c.left, c.top + 36, c.right - 20, c.bottom - 20};
    g.x0 = c.left + 48;
    g.x1 = c.right - 44;
    g.y0 = c.bottom - 44;
    g.yT = c.top + 84;
    g.h = g.y0 - g.yT;
    g.table = Rect{c.right - 272, c.top + 36, c.right - 20, c.top + 84};
    return g;
}

bool ReadGraphFrame(std::uint64_t id, const GraphGeometry& g, GraphFrame& f) {
    // Bring the block's summary up to date first: it takes the lock in
    // short holds of its own, so a long catch-up never stalls the worker.
    UpdateGraphSummary(id);
    const std::optional<BlockSnapshot> snap = SnapshotById(id);
    if (!snap || snap->view.publishedCount < 1) return false;
    const RealBlockView& view = snap->view;
    f.block = snap->index;
    f.n = view.publishedCount;
    f.setting = snap->setting;
    f.mi = snap->measInterval;
    f.ratio = DisplayRatio(snap->displayInterval, f.mi);
    f.startTime = snap->startTime;
    f.stopTime = snap->stopTime;
    f.x = ComputeXExtent(view.graphXRangeIndex, view.graphXPos, f.n, f.mi, acqSettings.timeLimit);
    // Over the same published records as the line: the statistics pass
    // takes the lock itself.
    f.stats = ComputeBlockStats(*snap);
    f.y = ComputeYExtent(CurrentGraphScaleLadder(), view.graphYScaleIndex, view.graphYPos,
                         f.stats.max.Raw(), f.setting, GraphScrollUnit());
    WithBlockAt(snap->index, id, [&](RealBlockView& v) {
        v.graphXPos = f.x.position;
        v.graphYPos = f.y.position;
    });
    // The records below the count read above stay as they are while the
    // worker appends: the columns need no hold of the lock of their own.
    GatherGraphColumns({id, f.n, f.ratio, f.x.position, f.x.span, g.x0, g.x1}, f.columns);
    return true;
}

QFont GraphLabelFont() {
    const int numSize = AppNumber(NumberId::APP_NUM_FONT_SIZE);
    QFont font;
    CreateAppFont(font, NumFontName(), numSize - 2, numSize / 2 - 2, true);
    return font;
}

XTickLabelWidth XLabelWidth(const QFontMetrics& metrics) {
    return [metrics](std::int64_t seconds) {
        return metrics.horizontalAdvance(QString::number(seconds));
    };
}

GraphTableTexts TableTexts(const GraphFrame& f) {
    // Samples none of which has a reading of its own (a block of one sample
    // the pipe did not deliver): no figure was measured, none is shown.
    if (f.stats.count > 0 && !f.stats.anyReading) {
        return {ClockOf(f.startTime), ClockOf(f.stopTime), QString(), QString(), QString()};
    }
    return {ClockOf(f.startTime), ClockOf(f.stopTime), MeasText(f.stats.max), MeasText(f.stats.min),
            MeasText(f.stats.ave)};
}

double GraphY(double v, const GraphGeometry& g, const YExtent& y) {
    const double d = std::trunc((v - y.low) * g.h / (y.high - y.low));
    return g.y0 - std::clamp(d, -kFarOff, kFarOff);
}

QRectF GraphLineBand(const GraphGeometry& g) {
    return QRectF(QPointF(g.plot.left - kLineBandMargin, g.plot.top - kLineBandMargin),
                  QPointF(g.plot.right + kLineBandMargin, g.plot.bottom + kLineBandMargin));
}

bool ClipSegment(QPointF& a, QPointF& b, const QRectF& band) {
    // Liang-Barsky: the part of a + t (b - a), 0 <= t <= 1, inside band.
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0.0;
    double t1 = 1.0;
    auto edge = [&](double pd, double qd) {
        if (pd == 0.0) return qd >= 0.0;
        const double r = qd / pd;
        if (pd < 0.0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!edge(-dx, a.x() - band.left()) || !edge(dx, band.right() - a.x()) ||
        !edge(-dy, a.y() - band.top()) || !edge(dy, band.bottom() - a.y())) {
        return false;
    }
    const QPointF start = a;
    if (t1 < 1.0) b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    if (t0 > 0.0) a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    return true;
}

void DrawClippedPolyline(QPainter& p, const std::vector<QPointF>& points, const QRectF& band) {
    // A single point is a move without a line: nothing to draw.
    if (points.size() < 2) return;
    // Runs of segments that lie inside the band are drawn as they are; a
    // segment that leaves it ends the run at the band's edge.
    std::vector<QPointF> run;
    run.reserve(points.size());
    auto flush = [&] {
        if (run.size() >= 2) p.drawPolyline(run.data(), static_cast<int>(run.size()));
        run.clear();
    };
    for (std::size_t i = 1; i < points.size(); ++i) {
        QPointF a = points[i - 1];
        QPointF b = points[i];
        const bool aIn = band.contains(a);
        const bool bIn = band.contains(b);
        if (aIn && bIn) {
            if (run.empty()) run.push_back(a);
            run.push_back(b);
            continue;
        }
        if (!ClipSegment(a, b, band)) {
            flush();
            continue;
        }
        if (!aIn) flush();
        if (run.empty()) run.push_back(a);
        run.push_back(b);
        if (!bIn) flush();
    }
    flush();
}

namespace {

// The points of one column, appended to pts.  split: break the column's run
// where the white bands hide it.
void AppendColumnPoints(std::vector<QPointF>& pts, const GraphColumn& c, const GraphGeometry& g,
                        const YExtent& y) {
    // The painter draws where a polyline turns back with half a pixel more,
    // unless it has to cut that segment at the edge of the picture.  A
    // column of up to three samples is drawn as they are; a longer one, whose
    // samples' own segments are short, is broken where the white bands hide
    // it, so that the painter cuts off only the hidden part as it does with
    // those short segments, and the visible ends of the run look the same.
    const double splitTop = g.yT - 24;
    const double splitBottom = g.y0 + 12;
    const bool split = c.samples > 3;
    const double x = c.x;
    auto add = [&](double yy) {
        if (!pts.empty() && pts.back().x() == x) {
            const double from = pts.back().y();
            if (from == yy) return;
            if (split) {
                for (double cut : from < yy ? std::array{splitTop, splitBottom}
                                            : std::array{splitBottom, splitTop}) {
                    if ((from < cut && cut < yy) || (yy < cut && cut < from)) {
                        pts.emplace_back(x, cut);
                    }
                }
            }
        }
        pts.emplace_back(x, yy);
    };
    const double first = GraphY(c.first, g, y);
    const double last = GraphY(c.last, g, y);
    const double top = GraphY(c.max, g, y);
    const double bottom = GraphY(c.min, g, y);
    // From the first point to the last through both ends of the run,
    // turning no more often than the samples themselves must: the painter
    // widens a line by half a pixel where it turns back, so an extra turn at
    // the first or last point could show.
    add(first);
    if (first == top) {
        add(bottom);
    } else if (first == bottom) {
        add(top);
    } else if (last == top) {
        add(bottom);
    } else if (last == bottom) {
        add(top);
    } else {
        add(top);
        add(bottom);
    }
    add(last);
}

// A column of at least kFilledSamples samples whose run reaches over at
// least kFilledRun pixels has its run filled as a pixel column; the painter
// would step along it pixel by pixel, twice.  Fewer samples are drawn as
// points, turns and all, as the plain polyline draws them: where a few of
// them turn back at the end of a run the painter widens it by a pixel.
constexpr int kFilledSamples = 16;
constexpr double kFilledRun = 3.0;

}  // namespace

std::vector<QPointF> GraphLinePoints(const std::vector<GraphColumn>& columns,
                                     const GraphGeometry& g, const YExtent& y) {
    std::vector<QPointF> pts;
    pts.reserve(columns.size() * 6);
    for (const GraphColumn& c : columns) AppendColumnPoints(pts, c, g, y);
    return pts;
}

void DrawGraphColumns(QPainter& p, const GraphGeometry& g, const GraphFrame& f) {
    p.setPen(Gdi().blackPen);
    // One displayed sample is a move without a line: nothing to draw.
    int samples = 0;
    for (const GraphColumn& c : f.columns) {
        samples += c.samples;
        if (samples >= 2) break;
    }
    if (samples < 2) return;
    const QRectF band = GraphLineBand(g);
    const QColor black = ToQColor(kBlack);
    // The samples of one column join in the vertical run from the highest to
    // the lowest of them, both ends included, which is what a polyline
    // through them covers in that column.  A long run is filled as that
    // pixel column; the line goes on to the next column from its last
    // sample.  Short columns stay points of the polyline.
    std::vector<QPointF> pts;
    pts.reserve(f.columns.size() * 4);
    std::vector<QLineF> joins;  // from a long run to the next
    std::vector<QRect> runs;
    auto flush = [&] {
        if (pts.size() == 2) {
            QPointF a = pts[0];
            QPointF b = pts[1];
            if (ClipSegment(a, b, band)) joins.emplace_back(a, b);
        } else {
            DrawClippedPolyline(p, pts, band);
        }
        pts.clear();
    };
    // The rows of the previous column's filled run, when the line goes on
    // from its last sample (none: an empty range).
    int runTop = 1;
    int runBottom = 0;
    for (const GraphColumn& c : f.columns) {
        const double top = GraphY(c.max, g, f.y);
        const double bottom = GraphY(c.min, g, f.y);
        if (c.samples < kFilledSamples || bottom - top < kFilledRun) {
            AppendColumnPoints(pts, c, g, f.y);
            runTop = 1;
            runBottom = 0;
            continue;
        }
        const double first = GraphY(c.first, g, f.y);
        const double from = std::max(top, band.top());
        const double to = std::min(bottom, band.bottom());
        int rowTop = 1;
        int rowBottom = 0;
        if (from <= to && c.x >= band.left() && c.x <= band.right()) {
            rowTop = static_cast<int>(from);
            rowBottom = rowTop + static_cast<int>(to - from);
            runs.emplace_back(c.x, rowTop, 1, rowBottom - rowTop + 1);
        }
        // A join between two filled runs covers only their two pixel
        // columns, between the rows of its ends (a row either side at
        // most): where both runs cover those rows it adds nothing.
        const bool joinHidden = [&] {
            if (pts.size() != 1 || runTop > runBottom || rowTop > rowBottom) return false;
            const double lo = std::floor(std::min(pts[0].y(), first)) - 1.0;
            const double hi = std::ceil(std::max(pts[0].y(), first)) + 1.0;
            return runTop <= lo && hi <= runBottom && rowTop <= lo && hi <= rowBottom &&
                   pts[0].x() + 1.0 == c.x;
        }();
        if (joinHidden) {
            pts.clear();
        } else {
            pts.emplace_back(c.x, first);
            flush();
        }
        pts.emplace_back(c.x, GraphY(c.last, g, f.y));
        runTop = rowTop;
        runBottom = rowBottom;
    }
    flush();
    if (!joins.empty()) p.drawLines(joins.data(), static_cast<int>(joins.size()));
    // The runs straight into the picture's pixels where the painter paints
    // an image: its fill steps through them row by row.
    FillRects(p, runs, black);
}

namespace {

GraphLabel MakeLabel(const QFontMetrics& m, const Rect& r, const QString& text,
                     Qt::Alignment align) {
    GraphLabel l{r, text, align, {}};
    if (!text.isEmpty()) {
        // The rectangle the text and its opaque background take.
        l.box = m.boundingRect(r.ToQRect(), static_cast<int>(align) | Qt::TextSingleLine, text);
    }
    return l;
}

bool Collides(const GraphLabel& l, const std::vector<const GraphLabel*>& kept) {
    return std::any_of(kept.begin(), kept.end(),
                       [&](const GraphLabel* k) { return k->box.intersects(l.box); });
}

}  // namespace

GraphLabels LayOutGraphLabels(const GraphGeometry& g, const Rect& client, const GraphFrame& f,
                              const QFontMetrics& m) {
    GraphLabels out;
    out.seconds = MakeLabel(m, Rect{g.x1, g.y0 - 6, client.right - 21, client.bottom - 19},
                            Text(TextId::CAPTION_SEC), Qt::AlignRight | Qt::AlignBottom);

    // The X labels stand apart from each other by the choice of step; the
    // one that reaches the seconds caption is left out.
    out.xTicks = ComputeXTicks(f.x.position, f.x.span, f.mi, g.x0, g.x1, GraphXTickMinimum(),
                               XLabelWidth(m));
    std::vector<const GraphLabel*> below{&out.seconds};
    out.xLabels.reserve(out.xTicks.size());
    for (const XTick& t : out.xTicks) {
        GraphLabel l = MakeLabel(m, Rect{t.x - 24, g.y0 + 2, t.x + 24, client.bottom - 20},
                                 QString::number(t.seconds), Qt::AlignHCenter | Qt::AlignVCenter);
        if (Collides(l, below)) continue;
        out.xLabels.push_back(l);
    }

    // The lines of Max., Ave. and Min. (an over-range figure has no place on
    // the Y axis); their labels first spaced from Ave. and from the tick
    // labels as always.
    auto offsetOf = [&](const CMeasValue& v) {
        return v.IsOverRange() ? 0 : ValueOffset(v.Raw(), f.y.low, f.y.high, g.h);
    };
    out.lines.m = offsetOf(f.stats.max);
    out.lines.a = offsetOf(f.stats.ave);
    out.lines.n = offsetOf(f.stats.min);
    LabelOffsets o = SpaceLabelsFromAverage(out.lines);
    const YTicks yt = ComputeYTicks(f.y.low, f.y.high, f.setting, GraphYTickMinimum());
    std::vector<GraphLabel> ticks;
    for (std::int64_t v : yt.values) {
        const int t = YTickOffset(yt, v, g.h);
        const int y = g.y0 - t;
        out.yTickRows.push_back(y);
        ticks.push_back(MakeLabel(m, Rect{client.left, y - 6, client.left + 42, y + 6},
                                  QString::fromStdString(YTickLabel(v, yt.decimals, f.setting)),
                                  Qt::AlignRight | Qt::AlignVCenter));
        o = SpaceLabelsFromTick(o, t);
    }
    // Where the spacing still leaves two values over each other (close
    // values near a tick, a font taller than the 12 pixels), Max. is kept,
    // then Min., then Ave.; a tick label under a kept value is left out.
    std::vector<const GraphLabel*> kept;
    std::vector<GraphLabel> values;
    values.reserve(3);
    const std::pair<int, const CMeasValue*> order[] = {
        {o.m, &f.stats.max}, {o.n, &f.stats.min}, {o.a, &f.stats.ave}};
    for (const auto& [off, value] : order) {
        if (off == 0) continue;
        GraphLabel l =
            MakeLabel(m, Rect{client.left, g.y0 - off - 6, client.left + 42, g.y0 - off + 6},
                      MeasText(*value), Qt::AlignRight | Qt::AlignVCenter);
        if (Collides(l, kept)) continue;
        values.push_back(l);
        kept.push_back(&values.back());
    }
    out.values = values;
    for (const GraphLabel& l : ticks) {
        if (!Collides(l, kept)) out.yLabels.push_back(l);
    }
    return out;
}

void PaintRealGraph(QPainter& p, const Rect& client, CBlockTabCtrl* tabs, QScrollBar* hBar,
                    QScrollBar* vBar, const GraphLineDrawer& line) {
    // 1. Layout and background.
    if (currentRealBlockId == 0) return;
    const GraphGeometry g = ComputeGraphGeometry(client);
    PlaceControl(tabs, g.tabs);
    PlaceControl(hBar, g.hBar);
    PlaceControl(vBar, g.vBar);
    FillSolid(p, g.plot, kWhite);

    // 2. - 10. The block, its scales and positions, its statistics, the
    // columns of its line: one pass over the store.
    // The block of the chosen tab (the window keeps it the current one).
    const std::uint64_t id = tabs ? BlockId(tabs->GetCurSel()) : currentRealBlockId;
    GraphFrame f;
    if (!ReadGraphFrame(id, g, f)) return;
    const int b = f.block;
    ApplyBar(hBar, f.x.bar);
    ApplyBar(vBar, f.y.bar);

    const PainterState keep(p);
    p.setRenderHint(QPainter::Antialiasing, false);

    // 11. The data line, 12. cut off above the Y axis and below the X axis.
    if (line) {
        line(p, g, f);
    } else {
        DrawGraphColumns(p, g, f);
    }
    FillSolid(p, Rect{client.left, client.top + 36, client.right - 20, client.top + 84}, kWhite);
    FillSolid(p, Rect{client.left, g.y0, client.right - 20, g.y0 + 24}, kWhite);

    // 13. The axes.
    VLine(p, g.x0, g.yT, g.y0, kBlack);
    HLine(p, g.x0, g.x1, g.y0, kBlack);

    // 14. The label font, the unit and the seconds caption.
    const QFont labelFont = GraphLabelFont();
    p.setFont(labelFont);
    const int unit = kMeasSettings[IsValidSetting(f.setting) ? f.setting : 0].unitIndex;
    DrawText(p, Rect{g.x0, client.top + 60, g.x0 + 72, g.yT}, QString::fromLatin1(kUnitNames[unit]),
             Qt::AlignLeft | Qt::AlignVCenter, kBlack);
    const QFontMetrics labelMetrics(labelFont);
    const GraphLabels labels = LayOutGraphLabels(g, client, f, labelMetrics);
    DrawText(p, labels.seconds.rect, labels.seconds.text, labels.seconds.align, kBlack);

    // 15. X ticks; a label that would cover the seconds caption or another
    // label is left out, its tick stays.
    for (const XTick& t : labels.xTicks) VLine(p, t.x, g.yT, g.y0, kBlack);
    for (const GraphLabel& l : labels.xLabels) DrawText(p, l.rect, l.text, l.align, kBlack);

    // 16. Y ticks.
    for (int y : labels.yTickRows) HLine(p, g.x0, g.x1, y, kBlack);

    // 17. Max., Ave. and Min. in the block's colour.
    const Colour blockColour = BlockColour(b);
    const LabelOffsets& o = labels.lines;
    for (int off : {o.m, o.a, o.n}) {
        if (off != 0) HLine(p, g.x0, g.x1, g.y0 - off, blockColour);
    }

    // 18. Y tick labels and 19. the values of Max., Ave. and Min., none of
    // them over another.
    for (const GraphLabel& l : labels.yLabels) DrawText(p, l.rect, l.text, l.align, kBlack);
    for (const GraphLabel& l : labels.values) DrawText(p, l.rect, l.text, l.align, blockColour);

    // 20. The information table in the caption font.
    p.setFont(CaptionFont());
    const int R = client.right;
    const int T = client.top;
    for (int y : {T + 36, T + 60, T + 84}) HLine(p, R - 272, R - 20, y, kBlack);
    for (int x : {R - 272, R - 188, R - 132, R - 76, R - 20}) VLine(p, x, T + 36, T + 84, kBlack);
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const GraphTableTexts t = TableTexts(f);
    DrawText(p, Rect{R - 270, T + 36, R - 190, T + 60}, t.start, centre, kBlack);
    DrawText(p, Rect{R - 270, T + 60, R - 190, T + 84}, t.stop, centre, kBlack);
    DrawText(p, Rect{R - 188, T + 36, R - 132, T + 60}, Text(TextId::CAPTION_MAX), centre, kBlack);
    DrawText(p, Rect{R - 186, T + 60, R - 134, T + 84}, t.max, right, kBlack);
    DrawText(p, Rect{R - 132, T + 36, R - 76, T + 60}, Text(TextId::CAPTION_MIN), centre, kBlack);
    DrawText(p, Rect{R - 130, T + 60, R - 78, T + 84}, t.min, right, kBlack);
    DrawText(p, Rect{R - 76, T + 36, R - 20, T + 60}, Text(TextId::CAPTION_AVE), centre, kBlack);
    DrawText(p, Rect{R - 74, T + 60, R - 22, T + 84}, t.ave, right, kBlack);
    // 21. The painter's font comes back with its state.
}

}  // namespace korvin::ui
