// The soak's model of what the program holds, and the invariants checked
// against it after every step:
//  - the records of every live block are the simulator's samples in order,
//    with gaps only where a read failed (the simulator sends sample k as
//    the figure k + 1, so every record names its sample);
//  - a memory image changes only to what the instrument holds (a completed
//    download) or to what a file holds (a restore);
//  - the saved flags are set exactly when what is held was written to (or
//    read from) a file: the driver notes every file written and read, with
//    what it holds.
// Each check answers an empty text when it holds, else what went wrong.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/data/mem_images.h"
#include "sim/korvin_sim.h"

namespace korvin::soak {

// The sample sequence the soak loads into the simulator: sample k is k + 1.
std::vector<float> NumberedSamples();

// The records of the live blocks, checked as they grow.
class RecordCheck {
public:
    std::string Check();
    // Samples seen in all live blocks so far.
    std::int64_t Samples() const { return samples_; }

private:
    struct Seen {
        int checked = 0;        // records checked
        float last = 0.0f;      // last delivered figure (0: none yet)
        int gapsSinceLast = 0;  // gap records after it
    };
    std::map<std::uint64_t, Seen> seen_;  // by block version
    std::int64_t samples_ = 0;
};

// What a memory image holds, in the terms both the instrument's memories and
// the files can be compared in.
struct ImageShape {
    std::vector<std::vector<float>> stdRecords;  // per block, raw figures
    std::vector<std::int64_t> stdStarts;
    std::vector<float> aveMax;  // per Average record
    std::vector<std::int64_t> aveStarts;
    friend bool operator==(const ImageShape&, const ImageShape&) = default;
};
ImageShape StdShape(const StdMemImage& image);
ImageShape AveShape(const AveMemImage& image);
// The instrument's memories as a download would bring them (raw figures;
// the times are not compared).
bool SameAsInstrument(const ImageShape& shape, bool standard,
                      const std::vector<sim::StdBlock>& stdBlocks,
                      const std::vector<sim::Summary>& aveRecords);

// The saved flags of the real-time blocks and the images against the files
// written.
class SavedCheck {
public:
    // A block written to a file (its version and record count then).
    void Written(std::uint64_t version, int records) { written_[version] = records; }
    // The images as a file holds them.
    void StdWritten(const ImageShape& shape) { stdFile_.push_back(shape); }
    void AveWritten(const ImageShape& shape) { aveFile_.push_back(shape); }
    std::string Check() const;

private:
    std::map<std::uint64_t, int> written_;
    std::vector<ImageShape> stdFile_;
    std::vector<ImageShape> aveFile_;
};

}  // namespace korvin::soak
