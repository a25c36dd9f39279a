#include "app/windows/block_stats.h"

#include <vector>

#include "app/data/real_store.h"
#include "app/data/store_lock.h"

namespace korvin::ui {

int DisplayRatio(int displayInterval, int measInterval) {
    if (measInterval <= 0) return 1;
    const int ratio = displayInterval / measInterval;
    return ratio < 1 ? 1 : ratio;
}

BlockStats ComputeBlockStats(int block, int measInterval) {
    StoreLock lock;
    BlockStats s;
    const int setting = BlockSetting(block);
    if (setting < 0) return s;
    const int ratio = DisplayRatio(DisplayInterval(block), measInterval);
    s.max = CMeasValue(0.0f, setting);
    s.ave = CMeasValue(0.0f, setting);
    s.last = CMeasValue(0.0f, setting);
    s.min = CMeasValue(-1.0f, setting);
    CMeasValue cur(0.0f, setting);

    const int n = PublishedCount(block);
    constexpr int kPass = 4096;
    std::vector<float> raws(kPass);
    int k = 0;
    for (int first = 0; first < n; first += kPass) {
        const int got =
            CopyRecordRaws(block, first, n - first < kPass ? n - first : kPass, raws.data());
        for (int j = 0; j < got; ++j) {
            const float raw = raws[static_cast<std::size_t>(j)];
            if (raw >= 0.0f) cur = CMeasValue(raw, setting);
            if (++k < ratio) continue;
            k = 0;
            ++s.count;
            if (cur.IsOverRange()) continue;
            if (cur.Raw() > s.max.Raw()) s.max = cur;
            if (s.min.Raw() == -1.0f) s.min = cur;
            if (cur.Raw() < s.min.Raw()) s.min = cur;
            s.ave = CMeasValue(s.ave.Raw() + cur.Raw(), setting);
            s.last = cur;
        }
    }
    if (s.count > 0) {
        s.ave = CMeasValue(s.ave.Raw() / static_cast<float>(s.count), setting);
    } else {
        s.min = CMeasValue(0.0f, setting);
    }
    return s;
}

}  // namespace korvin::ui
