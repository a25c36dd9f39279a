// Shared pieces of the memory window tests: images of a chosen size, a save
// command with a chosen outcome, a restore command that counts its calls,
// and the shown and requested link words reset.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

#include "app/data/acq_settings.h"
#include "app/data/mem_images.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/ui/confirm_save.h"
#include "app/ui/ui_port.h"
#include "tests/ui/wait_for.h"

namespace korvin::ui::test {

// Blocks with the given record counts, a minute apart, setting 0; record r
// of block b has raw 10 * (b + 1) + r.
inline StdMemImage StdImageOf(const std::vector<int>& records) {
    StdMemImage img{};
    for (std::size_t b = 0; b < records.size(); ++b) {
        StdMemBlock& blk = img[b];
        const std::int64_t start = 1'800'000'000 + 60 * static_cast<std::int64_t>(b);
        blk.summary = {start, start + 20, 0, 3.0f, 4.0f, 1.0f, 2.5f};
        for (int r = 0; r < records[b]; ++r) {
            blk.records[r] = {start + r + 1,
                              10.0f * static_cast<float>(b + 1) + static_cast<float>(r)};
        }
    }
    return img;
}

// n Average records, a minute apart, setting 0; record i has Last i + 1.
inline AveMemImage AveImageOf(int n) {
    AveMemImage img{};
    for (int i = 0; i < n; ++i) {
        const std::int64_t start = 1'800'000'000 + 60 * static_cast<std::int64_t>(i);
        img[static_cast<std::size_t>(i)] = {start, start + 5, 0,    static_cast<float>(i + 1),
                                            50.0f, 0.5f,      20.0f};
    }
    return img;
}

struct ChosenSaver : DataSetSaver {
    SaveOutcome outcome = SaveOutcome::Saved;
    std::vector<int> kinds;
    SaveOutcome Save(QWidget*, int kind, int) override {
        kinds.push_back(kind);
        return outcome;
    }
};

// Every word the windows read or set, as at start-up, with the instrument
// connected and its memories known to hold nothing.
inline void ResetLinkWords() {
    InitDataStores(300);
    for (auto* f : {&LinkRequests.stdDownload, &LinkRequests.stdAbort, &LinkRequests.stdClear,
                    &LinkRequests.aveDownload, &LinkRequests.aveAbort, &LinkRequests.aveClear}) {
        f->store(0);
    }
    for (auto* f : {&LinkStatus.stdCount, &LinkStatus.aveCount, &LinkStatus.stdHasData,
                    &LinkStatus.aveHasData}) {
        f->store(0);
    }
    ShownStates.stdState.store(MemState::Ready);
    ShownStates.aveState.store(MemState::Ready);
    ShownStates.connection.store(1);
}

}  // namespace korvin::ui::test
