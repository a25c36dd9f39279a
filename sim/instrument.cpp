// The simulated instrument's state and the control API tests use on it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "sim/sim_state.h"
#include "usblib/simulator_choice.h"

namespace korvin::sim {
namespace detail {

// Holds the one simulated instrument and the control API that sets it up and reads it back. Public
// functions reach the shared state through a Locked object, which takes the mutex, loads the
// starting state on first use and applies a vanish time that has passed. Helpers ending in Locked
// need that mutex held already and must not create another Locked. Presence changes are only
// queued while the mutex is held; the Locked destructor delivers them after releasing it, so a
// subscriber may call back into this API.
Sim& G() {
    static Sim* sim = new Sim();  // never destroyed: the port may be called during exit
    return *sim;
}

Locked::Locked() : lock_(G().mu) {
    Sim& s = G();
    // Before the first load nothing is known: the timer looks in any case.
    vanishAtMs_ = s.loaded ? s.vanishAtMs : std::numeric_limits<int64_t>::min();
    clock_ = s.clock.get();
    if (!s.loaded) {
        // Set before the load, which works on s directly, so a scenario that fails to load is not
        // tried again at the next call.
        s.loaded = true;
        ResetLocked(s);
        const korvinusb::SimulatorSetting setting = korvinusb::SimulatorSettingFromEnvironment();
        if (setting.choice == korvinusb::SimulatorChoice::kScenarioFile) {
            std::string text, reason, error;
            const bool read = ReadScenarioFile(setting.value.c_str(), &text, &reason);
            if (!read || !ApplyScenarioLocked(s, text, &error)) {
                ResetLocked(s);
                // A failed scenario named by the environment leaves no instrument at all, whereas
                // a failed LoadScenarioText or LoadScenarioFile leaves the built-in one present.
                s.present = false;
                std::fprintf(stderr, "korvinsim: scenario %s: %s\n", setting.value.c_str(),
                             read ? error.c_str() : ("cannot be read: " + reason).c_str());
            }
        }
        // The starting state is not a change, so whatever the load queued is dropped.
        s.notices.clear();
    }
    CheckVanishTimeLocked(s);
}

// Other threads may have changed anything while the mutex was released, and the vanish time may
// have passed. State read before the wait must be read again.
void Locked::Relock() {
    lock_.lock();
    CheckVanishTimeLocked(G());
}

Locked::~Locked() {
    Sim& s = G();
    // The holder may end while its lock is released, but the notices and subscribers below must be
    // read under the mutex.
    if (!lock_.owns_lock()) lock_.lock();
    std::vector<bool> notices;
    notices.swap(s.notices);
    std::vector<int> ids;
    // Ids are collected together with the notices, so a subscriber that joins after this point
    // does not hear of these earlier changes.
    if (!notices.empty())
        for (auto& [id, cb] : s.subscribers) ids.push_back(id);
    const bool timing = s.vanishAtMs != vanishAtMs_ || s.clock.get() != clock_;
    // The mutex must be free before notifying is taken: a thread already delivering holds
    // notifying and takes the mutex for each lookup, so holding both here would deadlock.
    lock_.unlock();
    if (timing) WakeTimer();
    if (notices.empty()) return;
    std::lock_guard<std::recursive_mutex> running(s.notifying);
    for (bool present : notices) {
        for (int id : ids) {
            // A subscriber that left meanwhile is not called any more.
            DeviceChangeCallback cb;
            {
                std::lock_guard<std::mutex> g(s.mu);
                auto it = s.subscribers.find(id);
                if (it == s.subscribers.end()) continue;
                cb = it->second;
            }
            cb(present);
        }
    }
}

int64_t CivilToSeconds(const DateTime& t) {
    // Days from 2000-01-01 by the proleptic Gregorian calendar.
    int64_t y = t.year - (t.month <= 2 ? 1 : 0);
    // Rounds down for negative years too, as plain division rounds towards zero: y = -1 gives era
    // -1 and yoe 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Months count from March = 0, so the leap day falls at the end of the year. For 2000-01-01, y
    // is 1999, mp 10, doy 306 and doe 146037; 4 * 146097 + 146037 - 730425 gives day 0.
    int64_t mp = (t.month + 9) % 12;
    int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = era * 146097 + doe - 730425;  // 730425: days from 0000-03-01 to 2000-01-01
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime SecondsToCivil(int64_t s) {
    // Rounds down so that the second of the day stays in 0..86399: s = -1 gives day -1 and second
    // 86399, which is 1999-12-31 23:59:59.
    int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
    int64_t sod = s - days * 86400;
    int64_t z = days + 730425;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // The divisions take out the leap days before dividing by 365. On the last day of an era, doe
    // 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a
    // year too far.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return DateTime{static_cast<int>(y),
                    static_cast<int>(m),
                    static_cast<int>(d),
                    static_cast<int>(sod / 3600),
                    static_cast<int>(sod / 60 % 60),
                    static_cast<int>(sod % 60)};
}

namespace {

// Fixed times and readings make every reset give the same memory; the scenario harness relies on
// this when it compares a failed load with a fresh reset.
std::vector<StdBlock> DefaultStandard() {
    return {
        MakeStdBlock(
            0, {2026, 12, 14, 9, 15, 0},
            {30.02f, 30.11f, 29.97f, 30.05f, 30.08f, 29.94f, 30.01f, 30.12f, 29.99f, 30.04f}),
        MakeStdBlock(2, {2026, 12, 14, 10, 2, 30}, {412.5f, 415.25f, 409.75f, 411.0f}),
        MakeStdBlock(9, {2026, 12, 15, 14, 40, 5},
                     {1050.0f, 2101.0f, 3149.0f, 4200.0f, 5252.0f, 6301.0f, 7350.0f}),
    };
}

std::vector<Summary> DefaultAverage() {
    return {
        MakeAveRecord(0, {2026, 12, 14, 11, 0, 0}, {24.9f, 25.1f, 25.0f, 25.2f, 24.8f}),
        MakeAveRecord(1, {2026, 12, 14, 11, 5, 0}, {200.0f, 201.5f, 199.0f}),
        MakeAveRecord(4, {2026, 12, 15, 8, 30, 0}, {880.0f, 884.0f, 879.5f, 881.0f}),
        MakeAveRecord(7, {2026, 12, 15, 8, 45, 0}, {16000.0f, 32010.0f, 48000.0f}),
    };
}

// Scrambles the bits with reversible steps, so different inputs give different results. Zero stays
// zero.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

}  // namespace

// Restores the built-in instrument but leaves the clock, the subscribers and the open handles as
// they are. An absent instrument comes back as a new generation, and that return is announced.
void ResetLocked(Sim& s) {
    bool wasPresent = s.present;
    if (!s.present) ++s.generation;
    s.present = true;
    s.lowBattery = false;
    s.selectedMemory = 1;
    s.setting = 0;
    s.interval = 1;
    s.holdMs = 0;
    s.analogOut = 0.0f;
    s.rtArmed = false;
    s.streaming = false;
    s.streamStartMs = 0;
    s.runSetting = 0;
    s.runIntervalMs = kSimIntervalsMs[1];
    s.samplesSent = 0;
    s.pipe0Pending.clear();
    s.pipe1Pending.clear();
    // The calendar is kept as a start value and the clock time at which it was set; the two must
    // change together, since StateLocked adds the time passed between them.
    s.calSeconds = CivilToSeconds({2026, 12, 18, 9, 0, 0});
    s.calSetAtMs = s.clock->NowMs();
    s.stdMem = DefaultStandard();
    s.aveMem = DefaultAverage();
    s.model = SampleModel{};
    s.faults.clear();
    s.vanishAtMs = -1;
    s.stallTimeoutMs = 6000;
    s.descriptors = MakeDescriptors({3});
    s.log.clear();
    s.stateLog.clear();
    if (!wasPresent) s.notices.push_back(true);
}

// Setting the presence it already has does nothing, so no notice is repeated. An unplug ends the
// stream and drops unread pipe bytes, while memories, settings and faults survive it.
void SetPresentLocked(Sim& s, bool present) {
    if (s.present == present) return;
    s.present = present;
    if (!present) {
        ++s.generation;
        s.streaming = false;
        s.rtArmed = false;
        s.pipe0Pending.clear();
        s.pipe1Pending.clear();
    }
    s.notices.push_back(present);
}

void CheckVanishTimeLocked(Sim& s) {
    if (s.vanishAtMs >= 0 && s.clock->NowMs() >= s.vanishAtMs) {
        // Cleared first so that the vanish happens once; an instrument plugged in again later
        // stays. Any negative time means none is planned.
        s.vanishAtMs = -1;
        SetPresentLocked(s, false);
    }
}

InstrumentState StateLocked(Sim& s) {
    InstrumentState st;
    st.present = s.present;
    st.streaming = s.streaming;
    st.selectedMemory = s.selectedMemory;
    st.setting = s.setting;
    st.interval = s.interval;
    st.holdMs = s.holdMs;
    st.analogOut = s.analogOut;
    st.lowBattery = s.lowBattery;
    st.stdCount = static_cast<int>(s.stdMem.size());
    st.aveCount = static_cast<int>(s.aveMem.size());
    if (s.calSeconds >= 0)
        st.clock = SecondsToCivil(s.calSeconds + (s.clock->NowMs() - s.calSetAtMs) / 1000);
    st.samplesSent = s.samplesSent;
    return st;
}

// The value depends only on the model, the settings and k, not on earlier calls, so a test can
// work out the sample it should receive.
float SampleValueLocked(const Sim& s, int64_t k) {
    const SampleModel& m = s.model;
    k = std::max<int64_t>(k, 0);  // there is no sample before the first
    // A given sequence replaces the model, and its last value repeats: with three values, k = 5
    // gives the third.
    if (!m.sequence.empty())
        return m.sequence[static_cast<size_t>(std::min<int64_t>(k, m.sequence.size() - 1))];
    // A running stream keeps the setting and interval it was started with, whatever is selected
    // since.
    int setting = s.streaming ? s.runSetting : s.setting;
    int intervalMs = s.streaming ? s.runIntervalMs : kSimIntervalsMs[s.interval];
    double t = static_cast<double>(k + 1) * intervalMs;  // ms since the start
    double rawMax = SettingRawMax(setting);
    if (SettingKind(setting) == 12)
        return static_cast<float>(std::floor(m.lengthRate * rawMax * t / 1000.0));
    // Rises towards target * rawMax, reaching about 63% of it when t equals runUpMs. The lower
    // bound of 1 ms keeps a zero run-up from dividing by zero.
    double base = m.target * rawMax * (1.0 - std::exp(-t / std::max(1.0, m.runUpMs)));
    uint32_t h =
        Mix(m.seed * 0x9E3779B9U ^ static_cast<uint32_t>(k) ^ Mix(static_cast<uint32_t>(k >> 32)));
    // Maps the hash to -1..1, so a noise of 0.01 moves the value by at most 1% either way.
    double u = static_cast<double>(h) / 4294967295.0 * 2.0 - 1.0;
    return static_cast<float>(std::max(0.0, base * (1.0 + m.noise * u)));
}

// Counts this event on every matching fault, even after one has fired, so faults with nth 1 and 2
// fire on the first and second event. An nth of 0 fires each time and is never spent. If several
// fire together, the first one added supplies bytes.
bool FaultFires(Sim& s, FaultKind kind, int key, uint32_t* bytes) {
    bool fired = false;
    for (Fault& f : s.faults) {
        if (f.spent || f.kind != kind || f.key != key) continue;
        ++f.seen;
        if (f.nth == 0 || f.seen == f.nth) {
            if (f.nth != 0) f.spent = true;
            if (!fired && bytes) *bytes = f.bytes;
            fired = true;
        }
    }
    return fired;
}

}  // namespace detail

using detail::Locked;

void SetClock(std::shared_ptr<Clock> clock) {
    Locked l;
    if (!clock) clock = std::make_shared<RealClock>();
    // Moments taken on the old clock move with it, so that the time passed
    // since each stays as it was.
    const int64_t delta = clock->NowMs() - l->clock->NowMs();
    l->clock = std::move(clock);
    l->calSetAtMs += delta;
    l->streamStartMs += delta;
    // The mark for no vanish time must not be shifted, or it could become a real time.
    if (l->vanishAtMs >= 0) l->vanishAtMs += delta;
}

std::shared_ptr<Clock> GetClock() {
    Locked l;
    return l->clock;
}

DateTime InstrumentClock() {
    Locked l;
    return detail::StateLocked(l.sim()).clock;
}

void SetInstrumentClock(const DateTime& t) {
    Locked l;
    // An all-default DateTime stands for a clock that is not set; StateLocked then reports the
    // same default value back.
    l->calSeconds = t == DateTime{} ? -1 : detail::CivilToSeconds(t);
    l->calSetAtMs = l->clock->NowMs();
}

void SetStandardMemory(std::vector<StdBlock> blocks) {
    Locked l;
    // The status reply carries each memory's count in one byte, so blocks beyond 255 are dropped
    // from the end.
    if (blocks.size() > 255) blocks.resize(255);
    l->stdMem = std::move(blocks);
}

void SetAverageMemory(std::vector<Summary> records) {
    Locked l;
    if (records.size() > 255) records.resize(255);
    l->aveMem = std::move(records);
}

std::vector<StdBlock> StandardMemory() {
    Locked l;
    return l->stdMem;
}

std::vector<Summary> AverageMemory() {
    Locked l;
    return l->aveMem;
}

void Reset() {
    Locked l;
    detail::ResetLocked(l.sim());
}

bool LoadScenarioText(const std::string& text, std::string* error) {
    Locked l;
    bool wasPresent = l->present;
    detail::ResetLocked(l.sim());
    bool ok = detail::ApplyScenarioLocked(l.sim(), text, error);
    // The scenario may have been applied up to the failing line; the second reset removes that
    // part.
    if (!ok) detail::ResetLocked(l.sim());
    // The resets and the scenario may have queued several changes. Subscribers hear at most one,
    // and only if the presence after the load differs from that before it.
    l->notices.clear();
    if (l->present != wasPresent) l->notices.push_back(l->present);
    return ok;
}

bool LoadScenarioFile(const std::string& path, std::string* error) {
    std::string text, reason;
    if (!detail::ReadScenarioFile(path, &text, &reason)) {
        if (error) *error = "cannot read " + path + ": " + reason;
        // Ends in the same built-in state as a scenario that fails to parse.
        Reset();
        return false;
    }
    return LoadScenarioText(text, error);
}

void SetPresent(bool present) {
    Locked l;
    detail::SetPresentLocked(l.sim(), present);
}

bool IsPresent() {
    Locked l;
    // Even a plain read can find the vanish time passed: it then returns false, and the notice
    // goes out as l is destroyed.
    return l->present;
}

int SubscribeDeviceChange(DeviceChangeCallback callback) {
    Locked l;
    int id = l->nextSubscriber++;
    l->subscribers[id] = std::move(callback);
    return id;
}

// Once this returns, the callback is not running on another thread and will not be called again.
// The caller must hold no lock that a callback waits for.
void UnsubscribeDeviceChange(int id) {
    {
        Locked l;
        l->subscribers.erase(id);
    }
    // Wait for a callback running on another thread (a callback may
    // unsubscribe itself: the lock is recursive).
    std::lock_guard<std::recursive_mutex> wait(detail::G().notifying);
}

void SetLowBattery(bool low) {
    Locked l;
    l->lowBattery = low;
}

void SetSampleModel(const SampleModel& model) {
    Locked l;
    l->model = model;
}

SampleModel GetSampleModel() {
    Locked l;
    return l->model;
}

float SampleValue(int64_t k) {
    Locked l;
    return detail::SampleValueLocked(l.sim(), k);
}

namespace {
void AddFault(detail::FaultKind kind, int key, uint32_t bytes, int nth) {
    Locked l;
    // A negative nth counts as 0, which fires on every matching event.
    l->faults.push_back({kind, key, bytes, std::max(0, nth)});
}
}  // namespace

void FailRequest(uint8_t request, int nth) {
    AddFault(detail::FaultKind::kFailRequest, request, 0, nth);
}
void ShortReply(uint8_t request, uint32_t bytes, int nth) {
    AddFault(detail::FaultKind::kShortReply, request, bytes, nth);
}
void ShortPipeRead(int pipe, uint32_t bytes, int nth) {
    AddFault(detail::FaultKind::kShortRead, pipe, bytes, nth);
}
void StallPipe(int pipe, int nth) {
    AddFault(detail::FaultKind::kStall, pipe, 0, nth);
}
void VanishAfterRequest(uint8_t request, int nth) {
    // At least 1, so the fault is spent once it fires and does not unplug the instrument again
    // after a return.
    AddFault(detail::FaultKind::kVanishAfter, request, 0, std::max(1, nth));
}

// A time already reached unplugs at once, and a negative one cancels the plan.
void VanishAtMs(int64_t t) {
    Locked l;
    l->vanishAtMs = t;
    detail::CheckVanishTimeLocked(l.sim());
}

// Does not bring back an instrument that has already vanished.
void ClearFaults() {
    Locked l;
    l->faults.clear();
    l->vanishAtMs = -1;
}

void SetStallTimeoutMs(int64_t ms) {
    Locked l;
    l->stallTimeoutMs = std::max<int64_t>(0, ms);
}

void SetDescriptors(std::vector<uint8_t> bytes) {
    Locked l;
    if (bytes.size() > KORVIN_DESCRIPTOR_SET_SIZE) bytes.resize(KORVIN_DESCRIPTOR_SET_SIZE);
    l->descriptors = std::move(bytes);
}

std::vector<uint8_t> Descriptors() {
    Locked l;
    return l->descriptors;
}

std::vector<RequestRecord> RequestLog() {
    Locked l;
    return l->log;
}

void ClearRequestLog() {
    Locked l;
    l->log.clear();
    l->stateLog.clear();
}

InstrumentState State() {
    Locked l;
    return detail::StateLocked(l.sim());
}

std::vector<InstrumentState> StateLog() {
    Locked l;
    return l->stateLog;
}

// An unplug does not remove handles, so they count here until they are closed.
int OpenHandleCount() {
    Locked l;
    return static_cast<int>(l->handles.size());
}

}  // namespace korvin::sim
