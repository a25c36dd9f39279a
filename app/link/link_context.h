// What every machine of the worker needs: the clock and the notice sink.
#pragma once

#include <cstdint>

#include "app/link/link_clock.h"
#include "app/link/notice_sink.h"

struct LinkContext {
    LinkClock& clock;
    NoticeSink& sink;

    void Post(std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam = 0) {
        PostToWindows(sink, msg, wparam, lparam);
    }
};

inline bool DeviceIsOpen() {
    return LinkStatus.deviceOpen.load() != 0;
}
