// The statistics of a live block as the USB Mode list and the graph show
// them: the displayed samples (every ratio-th record, ratio = display
// interval / measurement interval) counted, with their Max., Ave., Min. and
// the last one.
#pragma once

#include "app/data/meas_value.h"

struct BlockSnapshot;

namespace korvin::ui {

struct BlockStats {
    int count = 0;  // displayed samples, over-range ones included
    CMeasValue max;
    CMeasValue ave;
    CMeasValue min;
    CMeasValue last;
    // The last displayed sample rests on no reading of its own: none of the
    // records its row stands for has one, and its figure repeats an earlier
    // reading (or the start value).
    bool lastGap = false;
    // Some displayed sample has a reading of its own; false when every one
    // is a gap, and Max., Ave. and Min. are the start values no reading had.
    bool anyReading = false;
};

// The records a displayed sample stands for: display interval over
// measurement interval, and at least 1 (a hand-edited file can give a
// measurement interval of 0, a display interval below it gives 0).
int DisplayRatio(int displayInterval, int measInterval);

// Over the block's published records.  A record without a reading (raw
// below 0) repeats the reading before it; over-range samples are counted
// but leave Max., Min. and the sum alone.  Takes the store lock for its
// pass.  An invalid block gives count 0 and zeros.
//
// The walk is kept per block and goes on with the records published since
// the last call, so a pass over a growing block costs what was added; it
// starts again when the block's version (its records or display interval)
// or the ratio changes.  The answers are those of one walk from record 0.
// When every displayed sample is over range (count > 0, none in range),
// Max., Ave., Min. and the last reading are all the over-range value, as the
// instrument's display shows them; their raw figure is the setting's display
// maximum + 1, above every Y window of the graph.  Ave. is the
// sum over the count as the walk gives them, the sum kept wide so that it
// stays the mean of the readings in blocks of millions of samples.
BlockStats ComputeBlockStats(int block, int measInterval);
// The same over the block as the snapshot shows it: its published count,
// version, setting and intervals; the records are read at its index.
BlockStats ComputeBlockStats(const BlockSnapshot& block);

}  // namespace korvin::ui
