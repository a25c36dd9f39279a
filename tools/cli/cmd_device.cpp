// status and sync-clock: what the main window shows of the instrument, and
// its Time Synchronize command.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "app/data/calendar_time.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "tools/cli/commands.h"
#include "tools/device_list.h"
#include "usblib/driver_port.h"

namespace korvincli {
namespace {

// What RunStatus prints about the driver side. It is filled without a connection, so backend and
// device are shown even when the instrument does not answer.
struct DeviceInfo {
    std::string backend = "none";
    std::string device;  // empty when no device is present
};

// Asked of the driver port before the worker starts: the port takes one
// thread at a time.
DeviceInfo LookAtPort() {
    // The defaults stand when there is no port: backend "none" and an empty device.
    DeviceInfo info;
    const KorvinDriverPort* port = korvin_driver_port();
    if (port == nullptr) return info;
    if (port->name != nullptr) info.backend = port->name;
    char path[512];
    // Tries at most 16 indexes and keeps the first path that enumerates properly. A result that is
    // neither KORVIN_ENUM_OK nor KORVIN_ENUM_NO_MORE skips that index only, so one unusable entry
    // does not hide a later device.
    for (int i = 0; i < 16; ++i) {
        const int r = port->enumerate(i, path, sizeof path);
        if (r == KORVIN_ENUM_NO_MORE) break;
        if (r == KORVIN_ENUM_OK) {
            info.device = path;
            break;
        }
    }
    return info;
}

std::string Plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int RunStatus(const CliCommand& command, CliIo& io) {
    LoadProgramState();
    const std::unique_ptr<CliLink> cli = OpenCliLink(io, Command::kStatus);
    const DeviceInfo info = LookAtPort();

    int status = kExitDone;
    LinkSession& link = cli->session;
    const bool connected = ConnectLink(link, io, Command::kStatus, &status);
    if (status == kExitInterrupted) return status;
    const bool lowBattery = LinkStatus.lowBattery.load() != 0;
    const int stdCount = LinkStatus.stdCount.load();
    const int aveCount = LinkStatus.aveCount.load();
    link.Stop();

    if (command.json) {
        // What only the instrument can tell is null without a connection,
        // and the device is null when none is present: a script never takes
        // a guess (0 blocks, an empty path) for the instrument's answer.
        const auto known = [connected](int n) { return connected ? std::to_string(n) : "null"; };
        PrintOut(io,
                 "{\"connected\":%s,\"battery\":%s,\"std_blocks\":%s,\"ave_records\":%s,"
                 "\"backend\":%s,\"device\":%s}\n",
                 connected ? "true" : "false",
                 connected ? (lowBattery ? "\"low\"" : "\"ok\"") : "null", known(stdCount).c_str(),
                 known(aveCount).c_str(), korvinprobe::JsonString(info.backend).c_str(),
                 info.device.empty() ? "null" : korvinprobe::JsonString(info.device).c_str());
    } else {
        PrintOut(io, "Instrument:       %s\n", connected ? "connected" : "not connected");
        if (connected) {
            PrintOut(io, "Battery:          %s\n", lowBattery ? "low" : "ok");
            PrintOut(io, "Standard memory:  %s\n", Plural(stdCount, "block", "blocks").c_str());
            PrintOut(io, "Average memory:   %s\n", Plural(aveCount, "record", "records").c_str());
        }
        PrintOut(io, "Backend:          %s\n", info.backend.c_str());
        PrintOut(io, "Device:           %s\n",
                 info.device.empty() ? "(none)" : info.device.c_str());
    }
    return connected ? kExitDone : status;
}

int RunSyncClock(const CliCommand&, CliIo& io) {
    LoadProgramState();
    const std::unique_ptr<CliLink> cli = OpenCliLink(io, Command::kSyncClock);

    int status = kExitDone;
    LinkSession& link = cli->session;
    if (!ConnectLink(link, io, Command::kSyncClock, &status)) return status;

    // The clock machine serves the request from Idle, sends the worker's
    // time of that cycle and shows Done or Failed.
    LinkRequests.timeSync.store(1);
    std::optional<SyncState> result;
    const bool ended =
        link.WaitUntil([&] { return result.has_value(); },
                       [&](const CliEvent& e) {
                           if (e.kind == CliEvent::Kind::kNotice && e.msg == UWM_TIME_SYNC &&
                               (e.wparam == static_cast<std::uint32_t>(SyncState::Done) ||
                                e.wparam == static_cast<std::uint32_t>(SyncState::Failed))) {
                               result = static_cast<SyncState>(e.wparam);
                           }
                       },
                       false);
    const std::int64_t sent = LinkStatus.now.load();
    link.Stop();
    if (!ended || *result != SyncState::Done) {
        PrintError(io, Command::kSyncClock,
                   link.Lost() ? "the instrument went away; its clock was not set"
                               : "the instrument did not take the clock (USB Command); "
                                 "its clock is as it was");
        return kExitLink;
    }
    if (io.errTerminal) {
        std::tm tm{};
        char text[64] = "";
        if (LocalFields(sent, tm)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
        std::fprintf(io.err, "The instrument's clock is set to %s.\n", text);
    }
    return kExitDone;
}

}  // namespace korvincli
