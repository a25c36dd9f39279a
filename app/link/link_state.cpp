#include "app/link/link_state.h"

#include "app/link/notice_sink.h"

LinkRequestFlags LinkRequests;
LinkStatusWords LinkStatus;
ShownStateWords ShownStates;
std::array<std::atomic<WindowHandle>, kWindowSlotCount> NotifyWindows{};
std::atomic<int> workerRunning{0};

int PostToWindows(NoticeSink& sink, std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam) {
    int result = 0;
    for (auto& slot : NotifyWindows) {
        const WindowHandle window = slot.load();
        if (window != 0) result = sink.Post(window, msg, wparam, lparam) ? 1 : 0;
    }
    return result;
}
