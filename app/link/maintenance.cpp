#include "app/link/maintenance.h"

#include "app/link/messages.h"
#include "app/link/protocol.h"

namespace {

// Whole 10 ms steps from now until t, rounded up; 0 once t has come.
int StepsUntil(const LinkTime& now, const LinkTime& t) {
    const std::int64_t ms = MillisBetween(now, t);
    return ms <= 0 ? 0 : static_cast<int>((ms + kCycleMs - 1) / kCycleMs);
}

}  // namespace

void SyncMachine::Step(LinkContext& ctx) {
    const LinkTime now = ctx.clock.Now();
    // The countdown follows the clock, not the number of steps: the worker
    // steps only when something is due.  A calendar clock set back keeps
    // the time that was left rather than adding what it went back by.
    const int countdown = LinkStatus.syncCountdown.load();
    if (countdown > 0) {
        int left = StepsUntil(now, showUntil_);
        if (left >= countdown) {
            // At least a step has passed since the last, whatever the
            // calendar says.
            left = countdown - 1;
            showUntil_ = AddMillis(now, std::int64_t{left} * kCycleMs);
        }
        LinkStatus.syncCountdown.store(left);
    }

    const SyncState state = LinkStatus.syncState.load();
    SyncState next = state;
    switch (state) {
        case SyncState::Idle:
            if (TakeRequest(LinkRequests.timeSync)) next = SyncState::Sending;
            break;
        case SyncState::Sending: {
            const auto bytes = TimeToBcd(LinkStatus.now.load());
            const bool ok = RequestOut(REQ_SET_CLOCK, 0, bytes.data(), kBcdTimeSize);
            showUntil_ = AddMillis(now, kSyncShowMs);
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

NextStep SyncMachine::Next() const {
    switch (LinkStatus.syncState.load()) {
        case SyncState::Idle:
            return NextStep::NowIf(LinkRequests.timeSync.load() != 0);
        case SyncState::Sending:
            return NextStep::Now();
        case SyncState::Done:
        case SyncState::Failed:
            return LinkStatus.syncCountdown.load() > 0 ? NextStep::At(showUntil_) : NextStep::Now();
    }
    return NextStep::Now();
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
