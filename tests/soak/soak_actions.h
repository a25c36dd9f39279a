// The soak's steps: what the operator does in the program's windows and
// what happens to the instrument meanwhile, each a kind with up to two
// small arguments.  A step that does not fit the moment (a USB Mode command
// while a memory window is in front, a replug while plugged in) does
// nothing, so that any list of steps can be replayed, and a shortened list
// still runs.  Lists are written as text, one word per step
// ("usb-open start wait:50 unplug replug"), for kept sequences.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korvin::soak {

enum class Act : std::uint8_t {
    // Main window.
    OpenUsbMode,
    OpenStdMemory,
    OpenAveMemory,
    OpenAbout,
    TimeSync,
    // The window in front: its MAIN or close button (Esc for About).
    Close,
    // USB Mode window.
    Start,         // START: starts or stops a run
    Measure,       // MEASURE
    MeasInterval,  // a: index 0..4
    DispInterval,  // a: index 0..7
    TimeLimit,     // a: seconds typed into the time-limit edit
    BlockTab,      // a: tab index (clamped to the tabs there are)
    SelectRows,    // a, b: rows pressed and released on in the list
    ClearBlock,    // a: 1 answers OK, 0 Cancel
    ClearRecords,  // a: 1 answers OK, 0 Cancel
    OpenGraph,
    // Graph window.
    GraphScale,  // a: Y scale index
    GraphRange,  // a: X range index
    GraphTab,    // a: tab index
    // Memory windows.
    Download,     // DOWNLOAD (while a download runs: its abort)
    Browse,       // a: 0..3, an arrow key
    ClearMemory,  // a: answers: 0 Cancel, 1 No then OK, 2 Yes (download first)
    // USB Mode and memory windows: File Save (a: file 0..2; b: 1 onto a full
    // disk) and File Restore (a: file 0..3, 3 never written).
    Save,
    Restore,
    // Time passes: a milliseconds.
    Wait,
    // The instrument.
    Unplug,
    Replug,
    VanishAfterRequest,  // a: which request (an index into a small table)
    VanishSoon,          // a: milliseconds from now
    StallPipe,           // a: pipe 0..1, b: nth
    ShortReply,          // a: request index, b: bytes
    ShortRead,           // a: pipe 0..1, b: bytes
    FailRequest,         // a: request index
    LowBattery,          // a: 1 low, 0 fine (only while unplugged)
    RefillMemory,        // a: seed of new memories (only while unplugged)
    Count
};

struct Action {
    Act act = Act::Wait;
    int a = 0;
    int b = 0;
    friend bool operator==(const Action&, const Action&) = default;
};

// True for the instrument's events, false for the operator's actions.
bool IsInstrumentEvent(Act act);

// "start", "wait:50", "save:1:1".
std::string Format(const Action& action);
std::string FormatList(const std::vector<Action>& actions);
// The inverse of FormatList (blanks and newlines between words); nothing
// for a word that names no step.
std::optional<std::vector<Action>> ParseList(const std::string& text);

// Where the program stands when the next step is chosen.
enum class Front { Main, UsbMode, Graph, StdMemory, AveMemory, About, Other };

// The seeded random operator and instrument: steps fitting the window in
// front, with unplugs and faults between them.  The instrument is unplugged
// before about one operator action in ten and plugged back a few steps
// later.
class RandomSteps {
public:
    explicit RandomSteps(std::uint32_t seed) : rng_(seed) {}
    // running: a run goes on (it is stopped less often than started, so
    // that runs gather samples).
    Action Next(Front front, bool present, bool running);

private:
    int Below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    Action Operator(Front front, bool running);
    std::mt19937 rng_;
};

}  // namespace korvin::soak
