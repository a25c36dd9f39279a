#include "app/windows/graph_columns.h"

#include <algorithm>
#include <array>
#include <cstddef>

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

struct Summary {
    std::uint64_t serial = 0;
    int ratio = 1;
    std::uint64_t lastUse = 0;
    std::vector<Bucket> buckets;
};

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
            s = Summary{serial, ratio, 0, {}};
            return s;
        }
    }
    if (all.size() < kKeptSummaries) return all.emplace_back(Summary{serial, ratio, 0, {}});
    Summary& oldest = *std::min_element(
        all.begin(), all.end(), [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; });
    oldest = Summary{serial, ratio, 0, {}};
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
    int bucketStep = 0;  // kSummaryBucket mod ratio
    SamplePhase(std::int64_t i, int r)
        : ratio(r), phase(static_cast<int>((i + 1) % r)), bucketStep(kSummaryBucket % r) {}
    bool IsSample() const { return phase == 0; }
    void Next() {
        if (++phase == ratio) phase = 0;
    }
    void SkipBucket() {
        phase += bucketStep;
        if (phase >= ratio) phase -= ratio;
    }
};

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
        if (s.buckets.size() >= target) return;
        const std::size_t end = std::min(target, s.buckets.size() + kBucketsPerPass);
        RawReader reader(block);
        // Room for all of a block seen for the first time at once, and
        // growing by doubling: reserving just what a growing block needs
        // would copy the whole summary, under the lock, at every new bucket.
        if (s.buckets.capacity() < target)
            s.buckets.reserve(std::max(target, 2 * s.buckets.capacity()));
        while (s.buckets.size() < end) {
            const int first = static_cast<int>(s.buckets.size()) * kSummaryBucket;
            const float cur = s.buckets.empty() ? 0.0f : s.buckets.back().endCur;
            s.buckets.push_back(BuildBucket(reader, first, ratio, cur));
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
    const std::vector<Bucket> none;
    const std::vector<Bucket>& buckets = sum ? sum->buckets : none;
    const int nb = static_cast<int>(
        std::min<std::size_t>(buckets.size(), static_cast<std::size_t>(n / kSummaryBucket)));

    const std::int64_t w = q.x1 - q.x0;
    auto xOf = [&](std::int64_t i) {
        return static_cast<int>(q.x0 + (i - q.xPos + 1) * w / q.span);
    };
    auto add = [&](int x, float first, float lastValue, float mn, float mx, int samples) {
        if (!out.empty() && out.back().x == x) {
            GraphColumn& c = out.back();
            c.last = lastValue;
            c.min = std::min(c.min, mn);
            c.max = std::max(c.max, mx);
            c.samples += samples;
        } else {
            out.push_back({x, first, lastValue, mn, mx, samples});
        }
    };
    RawReader reader(q.block);
    // The reading in force before the first record shown.
    const int startBucket = std::min(q.xPos / kSummaryBucket, nb);
    float cur = startBucket > 0 ? buckets[static_cast<std::size_t>(startBucket - 1)].endCur : 0.0f;
    for (int i = startBucket * kSummaryBucket; i < q.xPos; ++i) {
        const float raw = reader.At(i);
        if (raw >= 0.0f) cur = raw;
    }

    // Column by column: the records of column x are those up to the last
    // one whose x is still x; whole buckets inside a column come from the
    // summary, the records at the column's edges one by one.
    std::int64_t i = q.xPos;
    SamplePhase phase(i, ratio);
    while (i <= last) {
        const int x = xOf(i);
        const std::int64_t c = x - q.x0;
        const std::int64_t colEnd =
            w > 0 ? std::min(last, q.xPos - 1 + ((c + 1) * q.span + w - 1) / w - 1) : last;
        while (i <= colEnd) {
            if ((i & (kSummaryBucket - 1)) == 0 && i / kSummaryBucket < nb &&
                i + kSummaryBucket - 1 <= colEnd) {
                const Bucket& b = buckets[static_cast<std::size_t>(i / kSummaryBucket)];
                if (b.samples > 0) add(x, b.first, b.last, b.min, b.max, b.samples);
                cur = b.endCur;
                phase.SkipBucket();
                i += kSummaryBucket;
                continue;
            }
            const float raw = reader.At(i);
            if (raw >= 0.0f) cur = raw;
            if (phase.IsSample()) add(x, cur, cur, cur, cur, 1);
            phase.Next();
            ++i;
        }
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
        if (s.serial == serial) return static_cast<int>(s.buckets.size()) * kSummaryBucket;
    }
    return 0;
}

}  // namespace korvin::ui
