/*
 * Compares what the program holds in its record store and memory images with the numbered samples
 * the simulator sends, its memories, and the shapes noted as files are written. The record check
 * keeps its progress by block version and reads only what was added since the last call, while the
 * saved check starts afresh each time. Images are first reduced to plain shapes, so that image,
 * instrument and file can be compared by value. Whatever reads the live store does so under a
 * StoreLock, and the first mismatch ends a check with its text.
 */
#include "tests/soak/soak_checks.h"

#include <algorithm>

#include "app/data/real_store.h"
#include "app/data/store_lock.h"

namespace korvin::soak {
namespace {

constexpr int kSequenceLength = 65536;
constexpr float kGap = -1.0f;

std::string BlockText(int block) {
    return "block " + std::to_string(block);
}

}  // namespace

// A float holds whole numbers exactly up to 2^24, so each of these figures converts to int and
// back unchanged, which the record check relies on.
std::vector<float> NumberedSamples() {
    std::vector<float> v(kSequenceLength);
    for (int k = 0; k < kSequenceLength; ++k) v[static_cast<std::size_t>(k)] = float(k + 1);
    return v;
}

std::string RecordCheck::Check() {
    StoreLock lock;
    std::map<std::uint64_t, Seen> kept;
    std::vector<float> raws;
    for (int b = 0; b < BlockCount(); ++b) {
        const std::uint64_t version = BlockVersion(b);
        Seen seen = seen_.count(version) ? seen_[version] : Seen{};
        // A restored first block is not held against the sample sequence; its progress is carried
        // over unchanged.
        if (FirstBlockRestored() && b == 0) {
            kept[version] = seen;
            continue;
        }
        const int n = RecordCount(b);
        if (n < seen.checked) {
            return BlockText(b) +
                   " lost records without a new version: " + std::to_string(seen.checked) + " -> " +
                   std::to_string(n);
        }
        raws.resize(static_cast<std::size_t>(n - seen.checked));
        const int got = CopyRecordRaws(b, seen.checked, n - seen.checked, raws.data());
        for (int i = 0; i < got; ++i) {
            const float raw = raws[static_cast<std::size_t>(i)];
            const int at = seen.checked + i;
            // Must come before the range test below, which would reject the gap's -1 as a bad
            // sample.
            if (raw == kGap) {
                ++seen.gapsSinceLast;
                continue;
            }
            // Refuses zero, negatives and fractions: 7.5 becomes 7 as an int and no longer
            // matches.
            if (raw < 1.0f || raw != float(int(raw))) {
                return BlockText(b) + " record " + std::to_string(at) +
                       " is no sample the instrument sent: " + std::to_string(raw);
            }
            // Samples count from 1, so 0 is free to mean that no reading was seen; a block may
            // therefore begin at any sample.
            if (seen.last != 0.0f) {
                // Samples missing between two readings must be matched by
                // gap records: a failed read that used up its sample.
                const int missing = int(raw) - int(seen.last) - 1;
                // A repeated sample ends here too: 5 after 5 gives -1.
                if (missing < 0) {
                    return BlockText(b) + " record " + std::to_string(at) + " (sample " +
                           std::to_string(int(raw)) + ") is out of order after sample " +
                           std::to_string(int(seen.last));
                }
                // With 5 followed by 8, samples 6 and 7 are missing and two gap records must lie
                // between. More gaps than missing samples are accepted.
                if (missing > seen.gapsSinceLast) {
                    return BlockText(b) + " lost " + std::to_string(missing - seen.gapsSinceLast) +
                           " sample(s) before record " + std::to_string(at) + " (sample " +
                           std::to_string(int(raw)) + " follows sample " +
                           std::to_string(int(seen.last)) + " with " +
                           std::to_string(seen.gapsSinceLast) + " gap(s))";
                }
            }
            seen.last = raw;
            seen.gapsSinceLast = 0;
            ++samples_;
        }
        seen.checked = n;
        kept[version] = seen;
    }
    // Versions no longer held by a block are dropped here. A failed check returns earlier and
    // leaves the old progress in place.
    seen_ = std::move(kept);
    return {};
}

ImageShape StdShape(const StdMemImage& image) {
    ImageShape s;
    const int n = StdBlockCount(image);
    for (int b = 0; b < n; ++b) {
        std::vector<float> records;
        const int r = StdRecordCount(image, b);
        for (int i = 0; i < r; ++i) records.push_back(image[std::size_t(b)].records[i].raw);
        s.stdRecords.push_back(std::move(records));
        s.stdStarts.push_back(image[std::size_t(b)].summary.startTime);
    }
    return s;
}

ImageShape AveShape(const AveMemImage& image) {
    ImageShape s;
    const int n = AveRecordCount(image);
    for (int i = 0; i < n; ++i) {
        s.aveMax.push_back(image[std::size_t(i)].max);
        s.aveStarts.push_back(image[std::size_t(i)].startTime);
    }
    return s;
}

bool SameAsInstrument(const ImageShape& shape, bool standard,
                      const std::vector<sim::StdBlock>& stdBlocks,
                      const std::vector<sim::Summary>& aveRecords) {
    if (standard) {
        // The image has room for kStdBlocks blocks, so further ones in the instrument are not
        // expected in it.
        const std::size_t n = std::min<std::size_t>(stdBlocks.size(), kStdBlocks);
        if (shape.stdRecords.size() != n) return false;
        for (std::size_t b = 0; b < n; ++b) {
            std::vector<float> raws;
            for (const sim::Reading& r : stdBlocks[b].readings) {
                // A reading timed 0:00:00 ends the block; nothing after it is compared.
                if (r.hour == 0 && r.minute == 0 && r.second == 0) break;
                raws.push_back(r.raw);
            }
            if (raws != shape.stdRecords[b]) return false;
        }
        return true;
    }
    const std::size_t n = std::min<std::size_t>(aveRecords.size(), kAveRecords);
    if (shape.aveMax.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (aveRecords[i].max != shape.aveMax[i]) return false;
    }
    return true;
}

std::string SavedCheck::Check() const {
    {
        StoreLock lock;
        for (int b = 0; b < BlockCount(); ++b) {
            // Only blocks marked saved are tested; an unmarked one passes even if a file holds it.
            if (IsSaved(b) != 1) continue;
            const auto it = written_.find(BlockVersion(b));
            if (it == written_.end()) {
                return BlockText(b) + " is marked saved, but what it holds (" +
                       std::to_string(RecordCount(b)) + " records) was never written to a file";
            }
            // A block written with 40 records and since grown to 41 must have lost its mark.
            if (it->second != RecordCount(b)) {
                return BlockText(b) + " is marked saved with " + std::to_string(RecordCount(b)) +
                       " records, but its file holds " + std::to_string(it->second);
            }
        }
    }
    // Start times count in this comparison, and a match with any file noted so far is enough, not
    // just the latest.
    auto heldInFile = [](const ImageShape& now, const std::vector<ImageShape>& files) {
        return std::find(files.begin(), files.end(), now) != files.end();
    };
    ImageShape std, ave;
    {
        StoreLock lock;
        std = StdShape(stdImage);
        ave = AveShape(aveImage);
    }
    // An empty image passes whatever its flag says.
    if (stdSaved.load() == 1 && !std.stdRecords.empty() && !heldInFile(std, stdFile_)) {
        return "the Standard image (" + std::to_string(std.stdRecords.size()) +
               " blocks) is marked saved, but no file holds it";
    }
    if (aveSaved.load() == 1 && !ave.aveMax.empty() && !heldInFile(ave, aveFile_)) {
        return "the Average image (" + std::to_string(ave.aveMax.size()) +
               " records) is marked saved, but no file holds it";
    }
    return {};
}

}  // namespace korvin::soak
