#include "tests/soak/soak_actions.h"

#include <array>
#include <sstream>

namespace korvin::soak {
namespace {

// clang-format off
constexpr std::array<const char*, static_cast<std::size_t>(Act::Count)> kNames = {
    "usb-open", "std-open", "ave-open", "about", "time-sync", "close",
    "start", "measure", "meas-interval", "disp-interval", "time-limit", "tab", "select",
    "clear-block", "clear-records", "graph",
    "graph-scale", "graph-range", "graph-tab",
    "download", "browse", "clear-memory",
    "save", "restore", "wait",
    "unplug", "replug", "vanish-after", "vanish-soon", "stall", "short-reply", "short-read",
    "fail-request", "low-battery", "refill",
};
// clang-format on

}  // namespace

bool IsInstrumentEvent(Act act) {
    return act >= Act::Unplug && act < Act::Count;
}

std::string Format(const Action& action) {
    std::string s = kNames[static_cast<std::size_t>(action.act)];
    if (action.a != 0 || action.b != 0) s += ":" + std::to_string(action.a);
    if (action.b != 0) s += ":" + std::to_string(action.b);
    return s;
}

std::string FormatList(const std::vector<Action>& actions) {
    std::string s;
    for (const Action& a : actions) {
        if (!s.empty()) s += ' ';
        s += Format(a);
    }
    return s;
}

std::optional<std::vector<Action>> ParseList(const std::string& text) {
    std::vector<Action> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        std::string name = word;
        int args[2] = {0, 0};
        const std::size_t colon = word.find(':');
        if (colon != std::string::npos) {
            name = word.substr(0, colon);
            std::string rest = word.substr(colon + 1);
            const std::size_t second = rest.find(':');
            try {
                args[0] = std::stoi(rest.substr(0, second));
                if (second != std::string::npos) args[1] = std::stoi(rest.substr(second + 1));
            } catch (...) {
                return std::nullopt;
            }
        }
        std::size_t k = 0;
        while (k < kNames.size() && name != kNames[k]) ++k;
        if (k == kNames.size()) return std::nullopt;
        out.push_back({static_cast<Act>(k), args[0], args[1]});
    }
    return out;
}

Action RandomSteps::Next(Front front, bool present, bool running) {
    // The instrument: unplugged before about one operator action in ten
    // (less often while a run goes on, so that runs gather samples for the
    // record check), back after a few steps; now and then a fault or a
    // change of battery or memory while it is away.
    if (present && Chance(running ? 2 : 9)) return {Act::Unplug};
    if (!present) {
        if (Chance(35)) return {Act::Replug};
        if (Chance(10)) return {Act::LowBattery, Below(4) == 0 ? 1 : 0};
        if (Chance(10)) return {Act::RefillMemory, Below(1000)};
    }
    if (present && Chance(6)) {
        switch (Below(7)) {
            case 0:
                return {Act::VanishAfterRequest, Below(6)};
            case 1:
                return {Act::VanishSoon, Below(300)};
            case 2:
                return {Act::StallPipe, Below(2), 1 + Below(3)};
            case 3:
                return {Act::ShortReply, Below(6), Below(8)};
            case 4:
                return {Act::ShortRead, Below(2), Below(4)};
            case 5:
                return {Act::FailRequest, Below(6)};
            default:
                return {Act::StallPipe, 0, 1};
        }
    }
    return Operator(front, running);
}

Action RandomSteps::Operator(Front front, bool running) {
    if (Chance(8)) {
        static constexpr std::array<int, 6> kWaits = {0, 2, 10, 30, 80, 200};
        return {Act::Wait, kWaits[static_cast<std::size_t>(Below(6))]};
    }
    switch (front) {
        case Front::Main:
            switch (Below(10)) {
                case 0:
                case 1:
                case 2:
                case 3:
                    return {Act::OpenUsbMode};
                case 4:
                case 5:
                    return {Act::OpenStdMemory};
                case 6:
                case 7:
                    return {Act::OpenAveMemory};
                case 8:
                    return {Act::TimeSync};
                default:
                    return Chance(30) ? Action{Act::OpenAbout} : Action{Act::TimeSync};
            }
        case Front::UsbMode:
            if (running && Chance(60)) {
                // A run goes on: mostly time passes and the operator looks.
                return Chance(70) ? Action{Act::Wait, 5 + Below(200)}
                                  : Action{Act::BlockTab, Below(5)};
            }
            switch (Below(24)) {
                case 0:
                    return {Act::Close};
                case 1:
                case 2:
                case 3:
                case 4:
                    return {Act::Start};
                case 5:
                case 6:
                    return {Act::Measure};
                case 7:
                    return {Act::MeasInterval, Below(3)};
                case 8:
                    return {Act::DispInterval, Below(8)};
                case 9:
                    return {Act::TimeLimit, Below(3) == 0 ? 1 + Below(2) : 0};
                case 10:
                case 11:
                    return {Act::BlockTab, Below(5)};
                case 12:
                case 13:
                    return {Act::SelectRows, Below(12), Below(12)};
                case 14:
                    return {Act::ClearBlock, Below(3) != 0 ? 1 : 0};
                case 15:
                    return {Act::ClearRecords, Below(3) != 0 ? 1 : 0};
                case 16:
                case 17:
                    return {Act::OpenGraph};
                case 18:
                case 19:
                    return {Act::Save, Below(3), Below(4) == 0 ? 1 : 0};
                case 20:
                case 21:
                    return {Act::Restore, Below(4)};
                default:
                    return {Act::Wait, 50 + Below(200)};
            }
        case Front::Graph:
            switch (Below(8)) {
                case 0:
                case 1:
                    return {Act::Close};
                case 2:
                    return {Act::GraphScale, Below(8)};
                case 3:
                    return {Act::GraphRange, Below(8)};
                case 4:
                case 5:
                    return {Act::GraphTab, Below(5)};
                default:
                    return {Act::Wait, Below(100)};
            }
        case Front::StdMemory:
        case Front::AveMemory:
            switch (Below(14)) {
                case 0:
                case 1:
                    return {Act::Close};
                case 2:
                case 3:
                case 4:
                case 5:
                    return {Act::Download};
                case 6:
                case 7:
                    return {Act::Browse, Below(4)};
                case 8:
                    return {Act::ClearMemory, Below(3)};
                case 9:
                case 10:
                    return {Act::Save, Below(3), Below(4) == 0 ? 1 : 0};
                case 11:
                case 12:
                    return {Act::Restore, Below(4)};
                default:
                    return {Act::Wait, Below(60)};
            }
        case Front::About:
            return {Act::Close};
        case Front::Other:
            break;
    }
    return {Act::Wait, 10};
}

}  // namespace korvin::soak
