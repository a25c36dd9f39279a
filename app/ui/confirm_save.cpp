/*
 * Goes through the data sets in a fixed order, standard, average, then the live blocks, and puts a
 * question for those not flagged as saved. Offer asks and saves, and its Step tells ConfirmSaveAll
 * whether to go on. Flags already set survive an early return, so a later call does not ask about
 * those sets again.
 */
#include "app/ui/confirm_save.h"

#include "app/data/mem_images.h"
#include "app/data/real_store.h"
#include "app/shell/catalogue.h"
#include "app/shell/text_format.h"
#include "app/ui/notice.h"

namespace korvin::ui {
namespace {

enum class Step { Next, Stop, Fail };

// One question: Yes saves (marking the data set saved on success), No and
// a cancelled file dialog go on, Cancel stops.
template <typename MarkSaved>
Step Offer(QWidget* owner, DataSetSaver& saver, int message, const QString& name, int kind,
           int block, MarkSaved markSaved) {
    const int answer = ShowAppMessage(owner, message, name);
    if (answer == kIdCancel) return Step::Stop;
    if (answer != kIdYes) return Step::Next;
    switch (saver.Save(owner, kind, block)) {
        case SaveOutcome::Saved:
            markSaved();
            return Step::Next;
        case SaveOutcome::Cancelled:
            // The flag stays unset here, so the next call can offer this data set again.
            return Step::Next;
        case SaveOutcome::Failed:
            return Step::Fail;
    }
    return Step::Next;
}

}  // namespace

int ConfirmSaveAll(QWidget* owner, DataSetSaver& saver) {
    // An empty image has nothing to lose and is passed over whatever its flag says.
    if (StdRecordCount(kAllStdRecords) > 0 && stdSaved.load() == 0) {
        const Step s = Offer(owner, saver, kMsgNotSavedStd, QString(), kKindStdMemory, -1,
                             [] { stdSaved.store(1); });
        if (s != Step::Next) return 0;
    }
    if (AveRecordCount() > 0 && aveSaved.load() == 0) {
        const Step s = Offer(owner, saver, kMsgNotSavedAve, QString(), kKindAveMemory, -1,
                             [] { aveSaved.store(1); });
        if (s != Step::Next) return 0;
    }
    for (int block = 0; block < BlockCount(); ++block) {
        if (IsSaved(block) != 0) continue;
        // Blocks are indexed from 0 but named from 1: block 0 is asked about as number 1.
        const QString name =
            FormatAppText(TextId::MESSAGE_BLOCK_NO, {static_cast<long long>(block) + 1});
        const Step s = Offer(owner, saver, kMsgNotSavedReal, name, kKindRealBlock, block,
                             [block] { SetSaved(block, 1); });
        if (s != Step::Next) return 0;
    }
    return 1;
}

}  // namespace korvin::ui
