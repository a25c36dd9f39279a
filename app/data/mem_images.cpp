// The two memory images, their counts and their whole-image replacement.
#include "app/data/mem_images.h"

// Keeps the two memory images, each with a saved flag and a serial. The counting functions scan up
// to the first zero time; the overloads given an image take no lock, while the others lock and
// count the shared image. Clearing or replacing an image advances its serial in the same lock
// hold, and MarkImageSaved compares that serial to see whether the image has changed in the
// meantime.
StdMemImage stdImage{};
AveMemImage aveImage{};
std::atomic<int> stdSaved{1};
std::atomic<int> aveSaved{1};
std::atomic<std::uint64_t> stdImageSerial{0};
std::atomic<std::uint64_t> aveImageSerial{0};

int StdBlockCount(const StdMemImage& image) {
    for (int b = 0; b < kStdBlocks; ++b) {
        if (image[static_cast<std::size_t>(b)].summary.startTime == 0) return b;
    }
    return kStdBlocks;
}

int StdRecordCount(const StdMemImage& image, int block) {
    const int blocks = StdBlockCount(image);
    // The calls below pass real block indexes, so the recursion is one level deep.
    if (block == kAllStdRecords) {
        int total = 0;
        for (int b = 0; b < blocks; ++b) total += StdRecordCount(image, b);
        return total;
    }
    if (block < 0 || block >= blocks) return 0;
    const StdMemBlock& entry = image[static_cast<std::size_t>(block)];
    for (int r = 0; r < kStdRecordsPerBlock; ++r) {
        if (entry.records[r].time == 0) return r;
    }
    return kStdRecordsPerBlock;
}

int AveRecordCount(const AveMemImage& image) {
    for (int r = 0; r < kAveRecords; ++r) {
        if (image[static_cast<std::size_t>(r)].startTime == 0) return r;
    }
    return kAveRecords;
}

int StdBlockCount() {
    StoreLock lock;
    return StdBlockCount(stdImage);
}

int StdRecordCount(int block) {
    StoreLock lock;
    return StdRecordCount(stdImage, block);
}

int AveRecordCount() {
    StoreLock lock;
    return AveRecordCount(aveImage);
}

bool MarkImageSaved(std::atomic<int>& saved, const std::atomic<std::uint64_t>& serial,
                    std::uint64_t serialBefore) {
    StoreLock lock;
    // If the serial was 5 before the save and a download made it 6, the flag stays as the download
    // left it. The lock keeps a replacement from falling between this test and the store.
    if (serial.load() != serialBefore) return false;
    saved.store(1);
    return true;
}

void ClearStdImage() {
    StoreLock lock;
    stdImage = StdMemImage{};
    stdImageSerial.fetch_add(1);
}

void ClearAveImage() {
    StoreLock lock;
    aveImage = AveMemImage{};
    aveImageSerial.fetch_add(1);
}

void ReplaceStdImage(const StdMemImage& scratch) {
    StoreLock lock(kWorkerStep);
    stdImage = StdMemImage{};
    stdImage = scratch;
    stdImageSerial.fetch_add(1);
}

void ReplaceAveImage(const AveMemImage& scratch) {
    StoreLock lock(kWorkerStep);
    aveImage = AveMemImage{};
    aveImage = scratch;
    aveImageSerial.fetch_add(1);
}

void TakeDownloadedStdImage(const StdMemImage& scratch) {
    StoreLock lock(kWorkerStep);
    // Takes the lock again inside this hold; the outer hold is what joins the new image to its
    // cleared flag.
    ReplaceStdImage(scratch);
    stdSaved.store(0);
}

void TakeDownloadedAveImage(const AveMemImage& scratch) {
    StoreLock lock(kWorkerStep);
    ReplaceAveImage(scratch);
    aveSaved.store(0);
}
