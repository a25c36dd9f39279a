/*
 * Holds the words that the windows and the worker share, puts them back to their start values and
 * passes notices on to the open windows. ResetLinkWords clears the request flags, so
 * CommWorker::Initialise sets its own connect request only after calling it.
 */
#include "app/link/link_state.h"

#include "app/link/notice_sink.h"

LinkRequestFlags LinkRequests;
LinkStatusWords LinkStatus;
ShownStateWords ShownStates;
std::array<WindowSlotWord, kWindowSlotCount> NotifyWindows{};
std::atomic<int> workerRunning{0};

void ResetLinkWords(std::int64_t now) {
    LinkStatus.now.store(now);
    LinkStatus.lastSecond.store(now);
    LinkStatus.syncCountdown.store(-1);
    LinkStatus.syncState.store(SyncState::Idle);
    LinkStatus.connState.store(ConnState::Idle);
    LinkStatus.deviceOpen.store(0);
    LinkStatus.realState.store(RealState::Offline);
    LinkStatus.stdState.store(MemState::Offline);
    LinkStatus.aveState.store(MemState::Offline);
    LinkStatus.stdCount.store(0);
    LinkStatus.aveCount.store(0);
    LinkStatus.stdHasData.store(0);
    LinkStatus.aveHasData.store(0);
    LinkStatus.lowBattery.store(0);

    // Storing 0 does not wake the worker. A flag added to LinkRequestFlags must be listed here
    // too, or a request from before the start would survive the reset.
    for (auto* flag : {&LinkRequests.connect, &LinkRequests.timeSync, &LinkRequests.realStart,
                       &LinkRequests.realStop, &LinkRequests.stdDownload, &LinkRequests.stdAbort,
                       &LinkRequests.aveDownload, &LinkRequests.aveAbort, &LinkRequests.stdClear,
                       &LinkRequests.aveClear, &LinkRequests.reopen}) {
        flag->store(0);
    }

    ShownStates.connection.store(0);
    ShownStates.realState.store(RealState::Offline);
    ShownStates.stdState.store(MemState::Offline);
    ShownStates.aveState.store(MemState::Offline);
    ShownStates.event.store(0);
    ShownStates.syncState.store(SyncState::Idle);

    LinkStatus.lastMinute.store(now);
}

// Returns the outcome for the last occupied slot, or 0 when every slot is empty.
int PostToWindows(NoticeSink& sink, std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam) {
    int result = 0;
    for (auto& slot : NotifyWindows) {
        // Loaded once for both the test and the post, since the UI thread may clear the slot in
        // between.
        const WindowHandle window = slot.load();
        if (window != 0) result = sink.Post(window, msg, wparam, lparam) ? 1 : 0;
    }
    return result;
}
