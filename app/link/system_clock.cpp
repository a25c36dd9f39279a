#include <chrono>
#include <thread>

#include "app/link/link_clock.h"

namespace {

class SystemClock final : public LinkClock {
public:
    LinkTime Now() override {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        LinkTime t;
        t.seconds = ms / 1000;
        t.millis = static_cast<int>(ms % 1000);
        if (t.millis < 0) {
            t.millis += 1000;
            t.seconds -= 1;
        }
        return t;
    }
    void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

LinkClock& SystemLinkClock() {
    static SystemClock clock;
    return clock;
}
