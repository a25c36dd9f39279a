#include "app/windows/graph_columns.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <span>

#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/windows/block_stats.h"

namespace korvin::ui {
namespace {

static_assert((kSummaryBucket & (kSummaryBucket - 1)) == 0, "buckets are a power of two");

// The displayed samples among one bucket's records.
struct Bucket {
    float first = 0.0f;
    float last = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    float endCur = 0.0f;  // the reading in force after the bucket's last record
    std::int32_t samples = 0;
};

// The summary of a block: level 0 has one node per bucket, level k one per
// 2^k buckets, each the two below it joined, so that a run of whole buckets
// is covered by a few nodes per level whatever its length.  All levels share
// one vector, level k at offset[k] with room for capacity >> k nodes: growing
// reallocates once for all of them.
constexpr int kLevels = 32;

struct Summary {
    std::uint64_t serial = 0;
    int ratio = 1;
    std::uint64_t lastUse = 0;
    std::size_t count = 0;     // buckets (level 0 nodes)
    std::size_t capacity = 0;  // room for buckets
    std::array<std::size_t, kLevels> offset{};
    std::vector<Bucket> nodes;

    const Bucket& At(int level, std::size_t j) const {
        return nodes[offset[static_cast<std::size_t>(level)] + j];
    }
    Bucket& At(int level, std::size_t j) {
        return nodes[offset[static_cast<std::size_t>(level)] + j];
    }
};

// Node a followed by node b.
Bucket Join(const Bucket& a, const Bucket& b) {
    if (a.samples == 0) return b;
    if (b.samples == 0) {
        Bucket r = a;
        r.endCur = b.endCur;
        return r;
    }
    return {a.first,
            b.last,
            std::min(a.min, b.min),
            std::max(a.max, b.max),
            b.endCur,
            a.samples + b.samples};
}

// Room for at least buckets level 0 nodes, the levels above moved along.
void Reserve(Summary& s, std::size_t buckets) {
    if (s.capacity >= buckets) return;
    const std::size_t capacity = std::max(buckets, 2 * s.capacity);
    std::array<std::size_t, kLevels> offset{};
    std::size_t total = 0;
    for (int k = 0; k < kLevels; ++k) {
        offset[static_cast<std::size_t>(k)] = total;
        total += capacity >> k;
    }
    std::vector<Bucket> nodes(total);
    for (int k = 0; k < kLevels && (s.count >> k) > 0; ++k) {
        std::copy_n(
            s.nodes.begin() + static_cast<std::ptrdiff_t>(s.offset[static_cast<std::size_t>(k)]),
            s.count >> k,
            nodes.begin() + static_cast<std::ptrdiff_t>(offset[static_cast<std::size_t>(k)]));
    }
    s.nodes = std::move(nodes);
    s.offset = offset;
    s.capacity = capacity;
}

// Appends a bucket (room reserved) and the nodes above that it completes.
void Push(Summary& s, const Bucket& b) {
    s.At(0, s.count) = b;
    ++s.count;
    for (int k = 1; k < kLevels && (s.count & ((std::size_t{1} << k) - 1)) == 0; ++k) {
        const std::size_t j = (s.count >> k) - 1;
        s.At(k, j) = Join(s.At(k - 1, 2 * j), s.At(k - 1, 2 * j + 1));
    }
}

// A few blocks' summaries: the operator switches between blocks on the tabs.
constexpr std::size_t kKeptSummaries = 4;
// Buckets brought up to date per hold of the store lock (64 Ki records).
constexpr std::size_t kBucketsPerPass = 1024;

// The summaries are the user-interface thread's alone.
std::vector<Summary>& Summaries() {
    static std::vector<Summary> s;
    return s;
}
std::uint64_t useClock = 0;

Summary* FindSummary(std::uint64_t serial, int ratio) {
    for (Summary& s : Summaries()) {
        if (s.serial == serial && s.ratio == ratio) return &s;
    }
    return nullptr;
}

Summary& SummaryFor(std::uint64_t serial, int ratio) {
    if (Summary* s = FindSummary(serial, ratio)) return *s;
    auto& all = Summaries();
    // A summary of the same block for another ratio is of no more use.
    for (Summary& s : all) {
        if (s.serial == serial) {
            s = Summary{};
            s.serial = serial;
            s.ratio = ratio;
            return s;
        }
    }
    Summary fresh;
    fresh.serial = serial;
    fresh.ratio = ratio;
    if (all.size() < kKeptSummaries) return all.emplace_back(std::move(fresh));
    Summary& oldest = *std::min_element(
        all.begin(), all.end(), [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; });
    oldest = std::move(fresh);
    return oldest;
}

// Sequential reads of a block's raw figures, one bucket's records at a time.
class RawReader {
public:
    explicit RawReader(int block) : block_(block) {}
    float At(std::int64_t i) {
        if (i < start_ || i >= start_ + count_) {
            start_ = i & ~std::int64_t{kSummaryBucket - 1};
            count_ = CopyRecordRaws(block_, static_cast<int>(start_), kSummaryBucket, buf_.data());
            if (count_ <= 0) {
                count_ = 0;
                return -1.0f;
            }
        }
        return buf_[static_cast<std::size_t>(i - start_)];
    }
    // The records from i to the end of its bucket (none past the last).
    std::span<const float> From(std::int64_t i) {
        At(i);
        if (i < start_ || i >= start_ + count_) return {};
        return std::span<const float>(buf_).subspan(static_cast<std::size_t>(i - start_),
                                                    static_cast<std::size_t>(start_ + count_ - i));
    }

private:
    int block_;
    std::int64_t start_ = 0;
    int count_ = 0;
    std::array<float, kSummaryBucket> buf_{};
};

// Record i is a displayed sample when (i + 1) is a multiple of the ratio;
// phase is (i + 1) mod ratio, stepped along without dividing.
struct SamplePhase {
    int ratio = 1;
    int phase = 0;
    SamplePhase(std::int64_t i, int r) : ratio(r), phase(static_cast<int>((i + 1) % r)) {}
    bool IsSample() const { return phase == 0; }
    void Next() {
        if (++phase == ratio) phase = 0;
    }
};

// The readings among count raw figures (raws[j] >= 0; a NaN is none):
// whether there is one, the smallest and the largest.  Eight lanes side by
// side, in a form the compiler turns into vector instructions.
struct Readings {
    bool any = false;
    float min = 0.0f;
    float max = 0.0f;
};
Readings ScanReadings(const float* raws, std::size_t count) {
    constexpr std::size_t kLanes = 8;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::array<float, kLanes> lo;
    std::array<float, kLanes> hi;
    lo.fill(kInf);
    hi.fill(-kInf);
    std::size_t j = 0;
    for (; j + kLanes <= count; j += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) {
            const float v = raws[j + l];
            const float low = v >= 0.0f ? v : kInf;
            const float high = v >= 0.0f ? v : -kInf;
            lo[l] = low < lo[l] ? low : lo[l];
            hi[l] = high > hi[l] ? high : hi[l];
        }
    }
    for (; j < count; ++j) {
        const float v = raws[j];
        if (!(v >= 0.0f)) continue;
        lo[0] = std::min(lo[0], v);
        hi[0] = std::max(hi[0], v);
    }
    Readings r;
    r.min = *std::min_element(lo.begin(), lo.end());
    r.max = *std::max_element(hi.begin(), hi.end());
    // Every reading is at least 0.
    r.any = r.max >= 0.0f;
    return r;
}

// The last reading among count raw figures, or none.
const float* LastReading(const float* raws, std::size_t count) {
    for (std::size_t k = count; k-- > 0;) {
        if (raws[k] >= 0.0f) return raws + k;
    }
    return nullptr;
}

// Records i .. to - 1 into the column, i moved on to to: each record's reading
// (or the one in force, for a record without one) for each displayed sample.
void TakeRecords(RawReader& reader, std::int64_t& i, std::int64_t to, SamplePhase& phase,
                 float& cur, GraphColumn& col) {
    float first = col.first;
    float last = col.last;
    float mn = col.min;
    float mx = col.max;
    int samples = col.samples;
    float now = cur;
    while (i < to) {
        // A record the store no longer has (none below the published
        // count) has no reading.
        const std::span<const float> raws = reader.From(i);
        const std::size_t count = static_cast<std::size_t>(
            raws.empty() ? to - i : std::min<std::int64_t>(to - i, std::ssize(raws)));
        if (phase.ratio == 1 && !raws.empty()) {
            // Every record a sample: the samples are the readings, and the
            // one in force for the records before the first reading.
            const Readings r = ScanReadings(raws.data(), count);
            const bool carried = !(raws[0] >= 0.0f);
            float lo = r.any ? r.min : now;
            float hi = r.any ? r.max : now;
            if (carried) {
                lo = std::min(lo, now);
                hi = std::max(hi, now);
            }
            if (samples == 0) {
                first = carried ? now : raws[0];
                mn = lo;
                mx = hi;
            } else {
                mn = std::min(mn, lo);
                mx = std::max(mx, hi);
            }
            if (const float* reading = LastReading(raws.data(), count)) now = *reading;
            last = now;
            samples += static_cast<int>(count);
            i += static_cast<std::int64_t>(count);
            continue;
        }
        for (std::size_t j = 0; j < count; ++j, phase.Next()) {
            if (!raws.empty() && raws[j] >= 0.0f) now = raws[j];
            if (!phase.IsSample()) continue;
            if (samples == 0) {
                first = mn = mx = now;
            } else {
                mn = std::min(mn, now);
                mx = std::max(mx, now);
            }
            last = now;
            ++samples;
        }
        i += static_cast<std::int64_t>(count);
    }
    col.first = first;
    col.last = last;
    col.min = mn;
    col.max = mx;
    col.samples = samples;
    cur = now;
}

Bucket BuildBucket(RawReader& reader, int first, int ratio, float cur) {
    Bucket b;
    SamplePhase phase(first, ratio);
    for (int i = first; i < first + kSummaryBucket; ++i, phase.Next()) {
        const float raw = reader.At(i);
        if (raw >= 0.0f) cur = raw;
        if (!phase.IsSample()) continue;
        if (b.samples == 0) {
            b.first = b.min = b.max = cur;
        } else {
            b.min = std::min(b.min, cur);
            b.max = std::max(b.max, cur);
        }
        b.last = cur;
        ++b.samples;
    }
    b.endCur = cur;
    return b;
}

}  // namespace

void UpdateGraphSummary(int block) {
    for (;;) {
        StoreLock lock;
        const std::uint64_t serial = BlockVersion(block);
        if (serial == 0) return;
        const int ratio = DisplayRatio(DisplayInterval(block), MeasInterval(block));
        const int n = PublishedCount(block);
        Summary& s = SummaryFor(serial, ratio);
        s.lastUse = ++useClock;
        const std::size_t target = static_cast<std::size_t>(std::max(n, 0) / kSummaryBucket);
        if (s.count >= target) return;
        const std::size_t end = std::min(target, s.count + kBucketsPerPass);
        RawReader reader(block);
        // Room for all of a block seen for the first time at once, and
        // growing by doubling: reserving just what a growing block needs
        // would copy the whole summary, under the lock, at every new bucket.
        Reserve(s, target);
        while (s.count < end) {
            const int first = static_cast<int>(s.count) * kSummaryBucket;
            const float cur = s.count == 0 ? 0.0f : s.At(0, s.count - 1).endCur;
            Push(s, BuildBucket(reader, first, ratio, cur));
        }
    }
}

void GatherGraphColumns(const GraphLineQuery& q, std::vector<GraphColumn>& out) {
    out.clear();
    // No hold of the store lock for the whole pass: the records below the
    // published count never change while the block keeps its version (the
    // worker only appends, and only this thread removes), so each read takes
    // the lock for itself and the worker never waits for more than one.
    if (q.span < 1 || q.xPos < 0 || q.n < 1) return;
    const int ratio = std::max(q.ratio, 1);
    const int n = std::min(q.n, PublishedCount(q.block));
    const std::int64_t last = std::min<std::int64_t>(std::int64_t{q.xPos} + q.span, n) - 1;
    if (last < q.xPos) return;

    const Summary* sum = FindSummary(BlockVersion(q.block), ratio);
    const std::int64_t nb =
        sum ? std::min<std::int64_t>(static_cast<std::int64_t>(sum->count), n / kSummaryBucket) : 0;

    const std::int64_t w = q.x1 - q.x0;
    auto xOf = [&](std::int64_t i) {
        return static_cast<int>(q.x0 + (i - q.xPos + 1) * w / q.span);
    };
    RawReader reader(q.block);
    // The reading in force before the first record shown.
    const std::int64_t startBucket = std::min<std::int64_t>(q.xPos / kSummaryBucket, nb);
    float cur =
        startBucket > 0 ? sum->At(0, static_cast<std::size_t>(startBucket - 1)).endCur : 0.0f;
    for (std::int64_t i = startBucket * kSummaryBucket; i < q.xPos; ++i) {
        const float raw = reader.At(i);
        if (raw >= 0.0f) cur = raw;
    }

    // Column by column: the records of column x are those up to the last
    // one whose x is still x; the whole buckets inside a column come from
    // the fewest nodes of the summary that cover them, the records at the
    // column's edges one by one.
    GraphColumn col;
    auto take = [&](const Bucket& b) {
        if (b.samples == 0) return;
        if (col.samples == 0) {
            col.first = b.first;
            col.min = b.min;
            col.max = b.max;
        } else {
            col.min = std::min(col.min, b.min);
            col.max = std::max(col.max, b.max);
        }
        col.last = b.last;
        col.samples += b.samples;
    };
    std::int64_t i = q.xPos;
    SamplePhase phase(i, ratio);
    auto records = [&](std::int64_t to) { TakeRecords(reader, i, to, phase, cur, col); };
    std::array<std::pair<int, std::size_t>, kLevels> left;
    std::array<std::pair<int, std::size_t>, kLevels> right;
    while (i <= last) {
        const int x = xOf(i);
        const std::int64_t c = x - q.x0;
        const std::int64_t colEnd =
            w > 0 ? std::min(last, q.xPos - 1 + ((c + 1) * q.span + w - 1) / w - 1) : last;
        col = GraphColumn{x};
        // The whole buckets lo .. hi - 1 of the column that the summary has.
        std::size_t lo = static_cast<std::size_t>((i + kSummaryBucket - 1) / kSummaryBucket);
        std::size_t hi = static_cast<std::size_t>(std::min((colEnd + 1) / kSummaryBucket, nb));
        if (lo < hi) {
            records(static_cast<std::int64_t>(lo) * kSummaryBucket);
            i = static_cast<std::int64_t>(hi) * kSummaryBucket;
            // Level by level, an odd first node or an odd end is a node of
            // its own; the rest pairs up into the level above.
            std::size_t nl = 0;
            std::size_t nr = 0;
            for (int k = 0; lo < hi; ++k, lo >>= 1, hi >>= 1) {
                if (lo & 1) left[nl++] = {k, lo++};
                if (hi & 1) right[nr++] = {k, --hi};
            }
            for (std::size_t j = 0; j < nl; ++j) take(sum->At(left[j].first, left[j].second));
            while (nr > 0) {
                --nr;
                take(sum->At(right[nr].first, right[nr].second));
            }
            cur = sum->At(0, static_cast<std::size_t>(i / kSummaryBucket - 1)).endCur;
            phase = SamplePhase(i, ratio);
        }
        records(colEnd + 1);
        if (col.samples > 0) out.push_back(col);
    }
}

void ResetGraphSummaries() {
    StoreLock lock;
    Summaries().clear();
}

int GraphSummaryRecords(int block) {
    StoreLock lock;
    const std::uint64_t serial = BlockVersion(block);
    for (const Summary& s : Summaries()) {
        if (s.serial == serial) return static_cast<int>(s.count) * kSummaryBucket;
    }
    return 0;
}

}  // namespace korvin::ui
