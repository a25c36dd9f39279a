#include "app/windows/graph_columns.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The smallest and largest displayed sample of a run of buckets; none:
// +inf and -inf.
struct Span {
    float min = std::numeric_limits<float>::infinity();
    float max = -std::numeric_limits<float>::infinity();
};

// The summary of a block: its buckets, and above them the spans of runs of
// buckets, kFanIn times longer at each level (level 0: one per bucket), so
// that a run of whole buckets is covered by fewer than 2 x kFanIn nodes per
// level whatever its length, side by side in memory.  Only whole nodes are
// kept: level k + 1 gains a node when level k has kFanIn more.
constexpr std::size_t kFanIn = 16;
constexpr int kLevels = 8;  // 16^8 buckets: more than any block has

struct Summary {
    std::uint64_t serial = 0;
    int ratio = 1;
    std::uint64_t lastUse = 0;
    std::vector<Bucket> buckets;
    std::array<std::vector<Span>, kLevels> levels;

    std::size_t Count() const { return buckets.size(); }
};

// Room for at least count buckets on every level, by doubling from room for
// kFirstRoom nodes: reserving just what a growing block needs would copy the
// summary, under the lock, at every new bucket.
constexpr std::size_t kFirstRoom = 64;
void Reserve(Summary& s, std::size_t count) {
    auto grow = [](auto& v, std::size_t n) {
        if (v.capacity() < n) v.reserve(std::max({n, 2 * v.capacity(), kFirstRoom}));
    };
    grow(s.buckets, count);
    for (std::size_t k = 0; k < s.levels.size(); ++k, count /= kFanIn) grow(s.levels[k], count);
}

// Appends a bucket and the nodes above that it completes.
void Push(Summary& s, const Bucket& b) {
    s.buckets.push_back(b);
    Span span;
    if (b.samples > 0) span = {b.min, b.max};
    s.levels[0].push_back(span);
    for (std::size_t k = 0; k + 1 < s.levels.size() && s.levels[k].size() % kFanIn == 0; ++k) {
        const Span* below = s.levels[k].data() + (s.levels[k].size() - kFanIn);
        Span up;
        for (std::size_t j = 0; j < kFanIn; ++j) {
            up.min = std::min(up.min, below[j].min);
            up.max = std::max(up.max, below[j].max);
        }
        s.levels[k + 1].push_back(up);
    }
}

static_assert(sizeof(Span) == 2 * sizeof(float), "a span is its two figures");

// r joined with the spans from .. to - 1.  Two spans at a time, side by
// side, where the processor has four-float vectors.
void TakeSpans(Span& r, const Span* from, const Span* to) {
#if defined(__SSE2__)
    const float* f = &from->min;
    const std::size_t n = static_cast<std::size_t>(to - from);
    if (n >= 4) {
        // Lanes 0 and 2 hold minima, 1 and 3 maxima; each accumulator keeps
        // both kinds and only its own lanes are read.
        __m128 lo = _mm_set_ps(r.max, r.min, r.max, r.min);
        __m128 hi = lo;
        std::size_t j = 0;
        for (; j + 2 <= n; j += 2) {
            const __m128 v = _mm_loadu_ps(f + 2 * j);
            lo = _mm_min_ps(lo, v);
            hi = _mm_max_ps(hi, v);
        }
        alignas(16) float los[4];
        alignas(16) float his[4];
        _mm_store_ps(los, lo);
        _mm_store_ps(his, hi);
        r.min = std::min(los[0], los[2]);
        r.max = std::max(his[1], his[3]);
        from += j;
    }
#endif
    for (; from < to; ++from) {
        r.min = std::min(r.min, from->min);
        r.max = std::max(r.max, from->max);
    }
}

// The span of the buckets lo .. hi - 1 (all in the summary).
Span SpanOf(const Summary& s, std::size_t lo, std::size_t hi) {
    Span r;
    auto take = [&r](const Span* from, const Span* to) { TakeSpans(r, from, to); };
    for (std::size_t k = 0; lo < hi; ++k) {
        const Span* level = s.levels[k].data();
        const std::size_t loUp = (lo + kFanIn - 1) / kFanIn * kFanIn;
        const std::size_t hiDown = hi / kFanIn * kFanIn;
        // No whole node of the level above inside: this level's nodes.
        if (k + 1 == s.levels.size() || loUp >= hiDown) {
            take(level + lo, level + hi);
            break;
        }
        take(level + lo, level + loUp);
        take(level + hiDown, level + hi);
        lo = loUp / kFanIn;
        hi = hiDown / kFanIn;
    }
    return r;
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
    // chunks: room for the table of the store's chunks, kept by the caller
    // from one pass to the next so that a pass allocates nothing.
    RawReader(std::uint64_t id, std::vector<const RealRecord*>& chunks)
        : id_(id), chunks_(chunks) {}
    float At(std::int64_t i) {
        if (i < start_ || i >= start_ + count_) {
            Load(i);
            if (count_ == 0) return -1.0f;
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
    // The bucket of record i, read where the store keeps it: the store's
    // chunks are asked for once (one hold of the lock for the pass, not one
    // for each bucket), and again only for a record past those there were
    // then.  Only records that existed when asked for are read, and those
    // the worker never writes again.
    void Load(std::int64_t i) {
        start_ = i & ~std::int64_t{kSummaryBucket - 1};
        count_ = 0;
        if (start_ >= records_) records_ = RecordChunksById(id_, chunks_);
        if (start_ >= records_) return;
        constexpr std::int64_t kChunk = RealRecordList::kChunkRecords;
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(kSummaryBucket, records_ - start_));
        const RealRecord* r = chunks_[static_cast<std::size_t>(start_ / kChunk)] + start_ % kChunk;
        for (std::size_t k = 0; k < count; ++k) buf_[k] = r[k].raw;
        count_ = static_cast<int>(count);
    }

    std::uint64_t id_;
    std::int64_t start_ = 0;
    int count_ = 0;
    std::array<float, kSummaryBucket> buf_{};
    std::vector<const RealRecord*>& chunks_;
    std::int64_t records_ = 0;  // records when the chunks were asked for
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
// whether there is one, the smallest and the largest.  Eight at a time
// where the processor has four-float vectors.
struct Readings {
    bool any = false;
    float min = 0.0f;
    float max = 0.0f;
};
Readings ScanReadings(const float* raws, std::size_t count) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    float lo = kInf;
    float hi = -kInf;
    std::size_t j = 0;
#if defined(__SSE2__)
    if (count >= 8) {
        const __m128 zero = _mm_setzero_ps();
        const __m128 inf = _mm_set1_ps(kInf);
        const __m128 negInf = _mm_set1_ps(-kInf);
        __m128 lo0 = inf;
        __m128 lo1 = inf;
        __m128 hi0 = negInf;
        __m128 hi1 = negInf;
        // A figure that is no reading becomes +inf for the minimum and
        // -inf for the maximum.
        auto low = [&](__m128 v, __m128 ok) {
            return _mm_or_ps(_mm_and_ps(ok, v), _mm_andnot_ps(ok, inf));
        };
        auto high = [&](__m128 v, __m128 ok) {
            return _mm_or_ps(_mm_and_ps(ok, v), _mm_andnot_ps(ok, negInf));
        };
        for (; j + 8 <= count; j += 8) {
            const __m128 a = _mm_loadu_ps(raws + j);
            const __m128 b = _mm_loadu_ps(raws + j + 4);
            const __m128 okA = _mm_cmpge_ps(a, zero);  // false for a NaN
            const __m128 okB = _mm_cmpge_ps(b, zero);
            lo0 = _mm_min_ps(lo0, low(a, okA));
            lo1 = _mm_min_ps(lo1, low(b, okB));
            hi0 = _mm_max_ps(hi0, high(a, okA));
            hi1 = _mm_max_ps(hi1, high(b, okB));
        }
        alignas(16) float los[4];
        alignas(16) float his[4];
        _mm_store_ps(los, _mm_min_ps(lo0, lo1));
        _mm_store_ps(his, _mm_max_ps(hi0, hi1));
        lo = *std::min_element(los, los + 4);
        hi = *std::max_element(his, his + 4);
    }
#endif
    for (; j < count; ++j) {
        const float v = raws[j];
        if (!(v >= 0.0f)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Every reading is at least 0.
    return {hi >= 0.0f, lo, hi};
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

void UpdateGraphSummary(std::uint64_t id) {
    for (;;) {
        StoreLock lock;
        const std::optional<BlockSnapshot> snap = SnapshotById(id);
        if (!snap) return;
        const std::uint64_t serial = snap->version;
        const int ratio = DisplayRatio(snap->displayInterval, snap->measInterval);
        const int n = snap->view.publishedCount;
        Summary& s = SummaryFor(serial, ratio);
        s.lastUse = ++useClock;
        const std::size_t target = static_cast<std::size_t>(std::max(n, 0) / kSummaryBucket);
        if (s.Count() >= target) return;
        const std::size_t end = std::min(target, s.Count() + kBucketsPerPass);
        static std::vector<const RealRecord*> chunks;
        RawReader reader(id, chunks);
        // Room for all of a block seen for the first time at once.
        Reserve(s, target);
        while (s.Count() < end) {
            const int first = static_cast<int>(s.Count()) * kSummaryBucket;
            const float cur = s.buckets.empty() ? 0.0f : s.buckets.back().endCur;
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
    // The block's count and version in one hold.
    const std::optional<BlockSnapshot> snap = SnapshotById(q.id);
    if (!snap) return;
    const int n = std::min(q.n, snap->view.publishedCount);
    const std::int64_t last = std::min<std::int64_t>(std::int64_t{q.xPos} + q.span, n) - 1;
    if (last < q.xPos) return;

    const Summary* sum = FindSummary(snap->version, ratio);
    const std::int64_t nb =
        sum ? std::min<std::int64_t>(static_cast<std::int64_t>(sum->Count()), n / kSummaryBucket)
            : 0;

    const std::int64_t w = q.x1 - q.x0;
    auto xOf = [&](std::int64_t i) {
        return static_cast<int>(q.x0 + (i - q.xPos + 1) * w / q.span);
    };
    static std::vector<const RealRecord*> chunks;
    RawReader reader(q.id, chunks);
    // The reading in force before the first record shown.
    const std::int64_t startBucket = std::min<std::int64_t>(q.xPos / kSummaryBucket, nb);
    float cur =
        startBucket > 0 ? sum->buckets[static_cast<std::size_t>(startBucket - 1)].endCur : 0.0f;
    for (std::int64_t i = startBucket * kSummaryBucket; i < q.xPos; ++i) {
        const float raw = reader.At(i);
        if (raw >= 0.0f) cur = raw;
    }

    // Column by column: the records of column x are those up to the last
    // one whose x is still x; the whole buckets inside a column come from
    // the fewest nodes of the summary that cover them, the records at the
    // column's edges one by one.
    GraphColumn col;
    std::int64_t i = q.xPos;
    SamplePhase phase(i, ratio);
    auto records = [&](std::int64_t to) { TakeRecords(reader, i, to, phase, cur, col); };
    while (i <= last) {
        const int x = xOf(i);
        const std::int64_t c = x - q.x0;
        const std::int64_t colEnd =
            w > 0 ? std::min(last, q.xPos - 1 + ((c + 1) * q.span + w - 1) / w - 1) : last;
        col = GraphColumn{x};
        // The whole buckets lo .. hi - 1 of the column that the summary has.
        const std::int64_t lo = (i + kSummaryBucket - 1) / kSummaryBucket;
        const std::int64_t hi = std::min((colEnd + 1) / kSummaryBucket, nb);
        if (lo < hi) {
            records(lo * kSummaryBucket);
            // Their displayed samples: record j is one when j + 1 is a
            // multiple of the ratio.  The first is the first sample of its
            // bucket, the last the last of its own.
            const std::int64_t from = lo * kSummaryBucket;
            const std::int64_t to = hi * kSummaryBucket;
            const std::int64_t samples = to / ratio - from / ratio;
            if (samples > 0) {
                const Span span =
                    SpanOf(*sum, static_cast<std::size_t>(lo), static_cast<std::size_t>(hi));
                const std::int64_t firstSample = (from + ratio) / ratio * ratio - 1;
                const std::int64_t lastSample = to / ratio * ratio - 1;
                if (col.samples == 0) {
                    col.first =
                        sum->buckets[static_cast<std::size_t>(firstSample / kSummaryBucket)].first;
                    col.min = span.min;
                    col.max = span.max;
                } else {
                    col.min = std::min(col.min, span.min);
                    col.max = std::max(col.max, span.max);
                }
                col.last = sum->buckets[static_cast<std::size_t>(lastSample / kSummaryBucket)].last;
                col.samples += static_cast<int>(samples);
            }
            i = to;
            cur = sum->buckets[static_cast<std::size_t>(hi - 1)].endCur;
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

int GraphSummaryRecords(std::uint64_t id) {
    StoreLock lock;
    const std::optional<BlockSnapshot> snap = SnapshotById(id);
    if (!snap) return 0;
    const std::uint64_t serial = snap->version;
    for (const Summary& s : Summaries()) {
        if (s.serial == serial) return static_cast<int>(s.Count()) * kSummaryBucket;
    }
    return 0;
}

}  // namespace korvin::ui
