#include "app/windows/block_stats.h"

#include <array>
#include <cstdint>
#include <optional>

#include "app/data/real_store.h"
#include "app/data/store_lock.h"

namespace korvin::ui {
namespace {

// The walk over a block's published records, stopped after `walked` of
// them: what it has gathered so far, so that the next pass goes on from
// there with the records published since.
struct StatsWalk {
    std::uint64_t version = 0;  // 0: unused
    int ratio = 1;
    int setting = 0;
    int walked = 0;
    int k = 0;  // records since the last displayed sample
    CMeasValue cur;
    int count = 0;
    int inRange = 0;  // displayed samples with a figure
    CMeasValue max;
    CMeasValue min;
    CMeasValue last;
    bool rowReading = false;  // a reading among the records since the last sample
    bool lastGap = false;
    bool anyReading = false;
    // Of the in-range samples.  Wide: a float sum of a day's samples at 50 ms
    // (1,728,000 of them) rounds every addition to the sum's coarse steps,
    // and Ave. would drift away from the mean of the readings.
    double sum = 0.0;
    std::uint64_t used = 0;

    void Start(std::uint64_t v, int r, int s) {
        version = v;
        ratio = r;
        setting = s;
        walked = 0;
        k = 0;
        cur = CMeasValue(0.0f, s);
        count = 0;
        inRange = 0;
        max = CMeasValue(0.0f, s);
        min = CMeasValue(-1.0f, s);
        last = CMeasValue(0.0f, s);
        sum = 0.0;
        rowReading = false;
        lastGap = false;
        anyReading = false;
    }

    void Take(float raw) {
        if (raw >= 0.0f) {
            cur = CMeasValue(raw, setting);
            rowReading = true;
        }
        if (++k < ratio) return;
        k = 0;
        ++count;
        lastGap = !rowReading;
        anyReading = anyReading || rowReading;
        rowReading = false;
        if (cur.IsOverRange()) return;
        ++inRange;
        if (cur.Raw() > max.Raw()) max = cur;
        if (min.Raw() == -1.0f) min = cur;
        if (cur.Raw() < min.Raw()) min = cur;
        sum += cur.Raw();
        last = cur;
    }

    BlockStats Result() const {
        BlockStats s;
        s.count = count;
        s.lastGap = lastGap;
        s.anyReading = anyReading;
        if (count > 0 && inRange == 0) {
            // Every displayed sample over range: the instrument shows no
            // figure for any of them, so neither do Max., Ave., Min. and
            // the last reading.
            CMeasValue over;
            over.FromDisplay(CMeasValue::kOverRange, 0, setting);
            s.max = s.ave = s.min = s.last = over;
            return s;
        }
        s.max = max;
        s.min = count > 0 ? min : CMeasValue(0.0f, setting);
        s.ave = count > 0 ? CMeasValue(static_cast<float>(sum / count), setting)
                          : CMeasValue(0.0f, setting);
        s.last = last;
        return s;
    }
};

// A few blocks' walks (the shown block and the ones the operator switches
// between), guarded by the store lock.
constexpr std::size_t kKeptWalks = 8;
std::array<StatsWalk, kKeptWalks> g_walks;
std::uint64_t g_useCounter = 0;

StatsWalk& WalkFor(std::uint64_t version, int ratio, int setting, int published) {
    StatsWalk* oldest = &g_walks[0];
    for (StatsWalk& w : g_walks) {
        if (w.version == version && w.ratio == ratio && w.setting == setting &&
            w.walked <= published) {
            w.used = ++g_useCounter;
            return w;
        }
        if (w.used < oldest->used) oldest = &w;
    }
    // Another interval, or records gone: the walk starts again.
    for (StatsWalk& w : g_walks) {
        if (w.version == version) oldest = &w;
    }
    oldest->Start(version, ratio, setting);
    oldest->used = ++g_useCounter;
    return *oldest;
}

}  // namespace

int DisplayRatio(int displayInterval, int measInterval) {
    if (measInterval <= 0) return 1;
    const int ratio = displayInterval / measInterval;
    return ratio < 1 ? 1 : ratio;
}

namespace {

BlockStats StatsOf(int block, std::uint64_t version, int setting, int ratio, int n) {
    StoreLock lock;
    StatsWalk& walk = WalkFor(version, ratio, setting, n);
    constexpr int kPass = 4096;
    std::array<float, kPass> raws;
    while (walk.walked < n) {
        const int want = n - walk.walked < kPass ? n - walk.walked : kPass;
        const int got = CopyRecordRaws(block, walk.walked, want, raws.data());
        if (got <= 0) break;
        for (int j = 0; j < got; ++j) walk.Take(raws[static_cast<std::size_t>(j)]);
        walk.walked += got;
    }
    return walk.Result();
}

}  // namespace

BlockStats ComputeBlockStats(int block, int measInterval) {
    StoreLock lock;
    const std::optional<BlockSnapshot> s = SnapshotOf(block);
    if (!s || s->setting < 0) return BlockStats{};
    return StatsOf(block, s->version, s->setting, DisplayRatio(s->displayInterval, measInterval),
                   s->view.publishedCount);
}

BlockStats ComputeBlockStats(const BlockSnapshot& block) {
    if (block.setting < 0) return BlockStats{};
    return StatsOf(block.index, block.version, block.setting,
                   DisplayRatio(block.displayInterval, block.measInterval),
                   block.view.publishedCount);
}

}  // namespace korvin::ui
