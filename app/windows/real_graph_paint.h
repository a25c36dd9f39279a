// PaintRealGraph: one block of the real-time store as a time graph inside
// the graph window: the displayed samples as a line against time, the X grid
// in seconds, the Y grid in the block's unit, the Max., Ave. and Min. lines
// with their values, and the table of start, stop, Max., Min. and Ave.  It
// also lays out the window's tab strip and scroll bars and gives the bars
// their ranges, so the window itself does no layout.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/ui/ui_types.h"
#include "app/windows/block_stats.h"
#include "app/windows/graph_columns.h"
#include "app/windows/graph_rules.h"

class QScrollBar;

namespace korvin::ui {

class CBlockTabCtrl;

// Height of the graph window's top band (clock, CLOSE, the tabs); the
// graph area lies below it.
inline constexpr int kGraphTopBand = 36;

// Where everything goes in a client rectangle.
struct GraphGeometry {
    Rect tabs;
    Rect hBar;
    Rect vBar;
    Rect plot;  // white background
    int x0 = 0;
    int x1 = 0;
    int y0 = 0;
    int yT = 0;
    int h = 0;  // y0 - yT
    Rect table;
};
GraphGeometry ComputeGraphGeometry(const Rect& client);

// Everything a paint reads from the store: the block, its scales and
// positions (clamped), its statistics and the line's columns, all for the
// published count read at the start (records below it never change while
// the worker appends, so the lock is held only for short reads).
struct GraphFrame {
    int block = -1;  // the block's index when read (its colours)
    int n = 0;
    int setting = 0;
    int mi = 0;
    int ratio = 1;
    XExtent x;
    YExtent y;
    BlockStats stats;
    std::int64_t startTime = 0;
    std::int64_t stopTime = 0;
    std::vector<GraphColumn> columns;
};
// Reads the block with that id for a paint of the given geometry and
// writes the clamped X and Y positions back to it.  False (and nothing
// written) when there is no such block or it has no published record.
bool ReadGraphFrame(std::uint64_t id, const GraphGeometry& g, GraphFrame& frame);

// The font of the axes' labels (made from NUM_FONT_NAME and NUM_FONT_SIZE)
// and the width of an X tick's label in it.
QFont GraphLabelFont();
XTickLabelWidth XLabelWidth(const QFontMetrics& metrics);

// A label of the axes: the rectangle it is drawn in, its text and
// alignment, and box, the part of the rectangle its text (with its opaque
// background) takes in the label font.
struct GraphLabel {
    Rect rect;
    QString text;
    Qt::Alignment align;
    QRect box;
};
// Every label of the axes where the paint draws it, and the lines of Max.,
// Ave. and Min. they go with: the offsets of those lines above the X axis
// (0: not drawn, for a figure over range or outside the Y window), the
// seconds caption, the X ticks and those of their labels that cover neither the caption nor
// another label, the rows of the Y ticks, the Y tick labels and the values
// of Max., Ave. and Min. (spaced from Ave. and from the ticks; where two
// would still cover each other Max. is kept before Min. and Min. before
// Ave., and a tick label under a kept value is left out).
struct GraphLabels {
    LabelOffsets lines;
    GraphLabel seconds;
    std::vector<XTick> xTicks;
    std::vector<GraphLabel> xLabels;
    std::vector<int> yTickRows;
    std::vector<GraphLabel> yLabels;
    std::vector<GraphLabel> values;
};
GraphLabels LayOutGraphLabels(const GraphGeometry& g, const Rect& client, const GraphFrame& frame,
                              const QFontMetrics& metrics);

// The texts of the information table's value cells; Max., Min. and Ave.
// are empty when no displayed sample has a reading of its own.
struct GraphTableTexts {
    QString start;
    QString stop;
    QString max;
    QString min;
    QString ave;
};
GraphTableTexts TableTexts(const GraphFrame& frame);

// The y of a raw figure: y0 - trunc((v - low) x h / (high - low)), kept as
// a floating-point figure so that a sample far outside the window keeps its
// place on its line.
double GraphY(double v, const GraphGeometry& g, const YExtent& y);

// The band the data line is cut to: the plot with a margin the painter
// still draws faithfully, so that nothing of the line is lost or moved
// where it can be seen.
QRectF GraphLineBand(const GraphGeometry& g);
// Cuts the segment a-b to band, keeping its slope; false when nothing of it
// lies in the band.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& band);
// Draws a polyline with every segment cut to band.
void DrawClippedPolyline(QPainter& p, const std::vector<QPointF>& points, const QRectF& band);
// The points of the data line drawn from the columns: in each column its
// first, highest, lowest and last point (repeats left out).
std::vector<QPointF> GraphLinePoints(const std::vector<GraphColumn>& columns,
                                     const GraphGeometry& g, const YExtent& y);

// What draws the data line (the default draws the columns); the graph's
// tests put the plain polyline of every displayed sample in its place.
using GraphLineDrawer = std::function<void(QPainter&, const GraphGeometry&, const GraphFrame&)>;
void DrawGraphColumns(QPainter& p, const GraphGeometry& g, const GraphFrame& frame);

// The paint: the tab strip's selection is the block drawn (without a tab
// strip, the current block); without a current block nothing happens.
// Controls may be null (a picture of the graph).
void PaintRealGraph(QPainter& p, const Rect& client, CBlockTabCtrl* tabs, QScrollBar* hBar,
                    QScrollBar* vBar, const GraphLineDrawer& line = {});

}  // namespace korvin::ui
