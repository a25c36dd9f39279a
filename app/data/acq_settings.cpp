// Acquisition defaults and the start-up reset.
#include "app/data/acq_settings.h"

#include "app/data/mem_images.h"
#include "app/data/real_store.h"

// Holds the acquisition settings and current selections and resets them: InitDataStores empties
// both images and the block store in one lock hold, then stores setting 0 before ResetAcqDefaults,
// which reads it.
AcqSettings acqSettings;
std::atomic<int> currentSetting{0};
std::uint64_t currentRealBlockId = 0;
int currentStdBlock = -1;

int CurrentRealBlockIndex() {
    return currentRealBlockId != 0 ? BlockIndexOfId(currentRealBlockId) : -1;
}

void SetCurrentRealBlockAt(int index) {
    currentRealBlockId = BlockId(index);
}

void ResetAcqDefaults() {
    int s = currentSetting.load();
    // The index goes straight into kMeasSettings, so one outside the table falls back to row 0,
    // for the values as well as the limits.
    if (!IsValidSetting(s)) s = 0;
    const MeasSetting& row = kMeasSettings[s];
    acqSettings.triggerLevel.FromRaw(0.0f, s);
    acqSettings.upperLimit.FromRaw(row.displayMax, s);
    acqSettings.lowerLimit.FromRaw(0.0f, s);
    acqSettings.analogScale.FromRaw(row.rawMax, s);
}

void InitDataStores(int defLimit) {
    acqSettings.timeLimit = defLimit;
    acqSettings.displayIntervalIndex = 1;
    acqSettings.measIntervalIndex = 1;
    {
        StoreLock lock;
        ClearStdImage();
        ClearAveImage();
        stdSaved = 1;
        aveSaved = 1;
        FreeAllBlocks();
    }
    currentSetting = 0;
    ResetAcqDefaults();
    currentRealBlockId = 0;
    currentStdBlock = -1;
}
