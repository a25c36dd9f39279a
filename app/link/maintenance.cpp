#include "app/link/maintenance.h"

#include "app/link/messages.h"
#include "app/link/protocol.h"

void SyncMachine::Step(LinkContext& ctx) {
    const int countdown = LinkStatus.syncCountdown.load();
    if (countdown > 0) LinkStatus.syncCountdown.store(countdown - 1);

    const SyncState state = LinkStatus.syncState.load();
    SyncState next = state;
    switch (state) {
        case SyncState::Idle:
            if (TakeRequest(LinkRequests.timeSync)) next = SyncState::Sending;
            break;
        case SyncState::Sending: {
            const auto bytes = TimeToBcd(LinkStatus.now.load());
            const bool ok = RequestOut(REQ_SET_CLOCK, 0, bytes.data(), kBcdTimeSize);
            LinkStatus.syncCountdown.store(kSyncShowCycles);
            next = ok ? SyncState::Done : SyncState::Failed;
            break;
        }
        case SyncState::Done:
        case SyncState::Failed:
            if (LinkStatus.syncCountdown.load() <= 0) next = SyncState::Idle;
            break;
    }
    if (next != state) {
        LinkStatus.syncState.store(next);
        ctx.Post(UWM_TIME_SYNC, static_cast<std::uint32_t>(next));
    }
}

void RunClearCommand(LinkContext& ctx, int selector) {
    const std::uint8_t sel = static_cast<std::uint8_t>(selector);
    if (!RequestOut(REQ_SELECT_MEMORY, 0, &sel, 1)) {
        ctx.Post(UWM_COMM_ERROR, kFailSend);
        return;
    }
    DeviceStatus status;
    if (!RequestStatus(status) || status.SelectedMemory() != selector) {
        ctx.Post(UWM_COMM_ERROR, kFailReceive);
        return;
    }
    if (!RequestOut(REQ_CLEAR_MEMORY)) {
        ctx.Post(UWM_COMM_ERROR, kFailSend);
        return;
    }
    if (!RequestStatus(status)) {
        ctx.Post(UWM_COMM_ERROR, kFailReceive);
        return;
    }
    const bool standard = selector == kSelectStdMemory;
    if ((standard ? status.StdCount() : status.AveCount()) != 0) {
        ctx.Post(UWM_COMM_ERROR, kFailSend);
        return;
    }
    (standard ? LinkStatus.stdCount : LinkStatus.aveCount).store(0);
    (standard ? LinkStatus.stdHasData : LinkStatus.aveHasData).store(0);
    ctx.Post(UWM_MEM_CLEARED, 0);
}
