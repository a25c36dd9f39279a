#include "app/ui/confirm_save.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "app/data/mem_images.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/shell/catalogue.h"
#include "app/ui/block_tab.h"
#include "app/ui/notice.h"

namespace korvin::ui {
namespace {

enum class Step { Next, Saved, Stop, Fail };

// One question: Yes saves (marking the data set saved on success), No and
// a cancelled file dialog go on, Cancel stops.  blockAt gives the block's
// index when the answer is in (the question runs a message loop).
template <typename BlockAt, typename MarkSaved>
Step Offer(QWidget* owner, DataSetSaver& saver, int message, const QString& name, int kind,
           BlockAt blockAt, MarkSaved markSaved) {
    const int answer = ShowAppMessage(owner, message, name);
    if (answer == kIdCancel) return Step::Stop;
    if (answer != kIdYes) return Step::Next;
    switch (saver.Save(owner, kind, blockAt())) {
        case SaveOutcome::Saved:
            markSaved();
            return Step::Saved;
        case SaveOutcome::Cancelled:
            return Step::Next;
        case SaveOutcome::Failed:
            return Step::Fail;
    }
    return Step::Next;
}

}  // namespace

int ConfirmSaveAll(QWidget* owner, DataSetSaver& saver) {
    // A memory image is marked saved only if no download replaced it while
    // its file was written (a window closed during a download leaves the
    // download going); the image that replaced it is asked about again.
    const auto offerImage = [&](int message, int kind, std::atomic<int>& saved,
                                const std::atomic<std::uint64_t>& serial, auto holdsRecords) {
        while (holdsRecords() && saved.load() == 0) {
            const std::uint64_t before = serial.load();
            const Step s = Offer(
                owner, saver, message, QString(), kind, [] { return -1; },
                [&] { MarkImageSaved(saved, serial, before); });
            if (s != Step::Saved) return s;
        }
        return Step::Next;
    };
    if (offerImage(kMsgNotSavedStd, kKindStdMemory, stdSaved, stdImageSerial,
                   [] { return StdRecordCount(kAllStdRecords) > 0; }) != Step::Next) {
        return 0;
    }
    if (offerImage(kMsgNotSavedAve, kKindAveMemory, aveSaved, aveImageSerial,
                   [] { return AveRecordCount() > 0; }) != Step::Next) {
        return 0;
    }
    // The blocks by id: each question runs a message loop, after which an
    // index could name another block.
    std::vector<std::uint64_t> ids;
    {
        StoreLock lock;
        for (int block = 0; block < BlockCount(); ++block) ids.push_back(BlockId(block));
    }
    for (const std::uint64_t id : ids) {
        const std::optional<BlockSnapshot> shot = SnapshotById(id);
        if (!shot || shot->saved != 0) continue;
        const QString name = RealBlockName(shot->index, FirstBlockRestored() != 0);
        const Step s = Offer(
            owner, saver, kMsgNotSavedReal, name, kKindRealBlock,
            [id] { return BlockIndexOfId(id); }, [id] { SetSavedById(id, 1); });
        if (s != Step::Next && s != Step::Saved) return 0;
    }
    return 1;
}

}  // namespace korvin::ui
