// The simulator's shared state and its lock; private to the simulator.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/korvin_sim.h"

namespace korvin::sim::detail {

enum class FaultKind { kFailRequest, kShortReply, kShortRead, kStall, kVanishAfter };

struct Fault {
    FaultKind kind;
    int key;         // request code or pipe number
    uint32_t bytes;  // short reply / short read length
    int nth;         // 0 = every occurrence
    int seen = 0;
    bool spent = false;
};

struct HandleInfo {
    int pipe;  // -1: the device itself
    uint32_t generation;
};

struct Sim {
    std::mutex mu;
    bool loaded = false;
    std::shared_ptr<Clock> clock = std::make_shared<RealClock>();

    // The instrument.
    bool present = true;
    uint32_t generation = 1;  // bumped by every unplug: old handles die
    bool lowBattery = false;
    uint8_t selectedMemory = 1;
    int setting = 0;
    int interval = 1;
    int32_t holdMs = 0;
    float analogOut = 0.0f;
    bool rtArmed = false;  // REQ_RT_START_1 seen, waiting for REQ_RT_START_2
    bool streaming = false;
    int64_t streamStartMs = 0;
    int runSetting = 0;
    int runIntervalMs = 100;
    int64_t samplesSent = 0;
    std::vector<uint8_t> pipe0Pending;
    std::vector<uint8_t> pipe1Pending;
    int64_t calSeconds = 0;  // seconds since 2000-01-01 00:00:00; -1: no time set
    int64_t calSetAtMs = 0;
    std::vector<StdBlock> stdMem;
    std::vector<Summary> aveMem;
    SampleModel model;

    // Faults.
    std::vector<Fault> faults;
    int64_t vanishAtMs = -1;
    int64_t stallTimeoutMs = 6000;

    std::vector<uint8_t> descriptors;

    // Logs.
    std::vector<RequestRecord> log;
    std::vector<InstrumentState> stateLog;

    // Port handles.
    std::map<intptr_t, HandleInfo> handles;
    intptr_t nextHandle = 0x100;

    // Device-change subscribers and the notices waiting for the unlock.
    std::map<int, DeviceChangeCallback> subscribers;
    int nextSubscriber = 1;
    std::vector<bool> notices;
    // Held while callbacks run (never together with mu), so that
    // UnsubscribeDeviceChange can wait for a running one to finish.
    std::recursive_mutex notifying;
};

Sim& G();

// Holds the lock; loads the scenario on first use and notices a vanish time
// that has passed.  Its destructor releases the lock, wakes the timer when
// the vanish time or the clock changed meanwhile, and then runs the
// device-change callbacks that became due.
class Locked {
public:
    Locked();
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Sim* operator->() { return &G(); }
    Sim& sim() { return G(); }
    void Unlock() { lock_.unlock(); }
    void Relock();

private:
    std::unique_lock<std::mutex> lock_;
    // The vanish time and the clock as the lock was taken.
    int64_t vanishAtMs_;
    const Clock* clock_;
};

// The port's watch (sim/watch.cpp): a device-change subscription, with the
// timer thread running while there is at least one.
int PortWatch(void (*changed)(void* ctx), void* ctx);
void PortUnwatch(int id);
// Makes the timer look at the vanish time and the clock again.  Any thread,
// with or without the lock.
void WakeTimer();

// Everything below expects the lock held.
void ResetLocked(Sim& s);
void SetPresentLocked(Sim& s, bool present);
void CheckVanishTimeLocked(Sim& s);
InstrumentState StateLocked(Sim& s);
float SampleValueLocked(const Sim& s, int64_t k);
// Counts an occurrence for every live fault of this kind and key and tells
// whether one fires; *bytes gets its length.
bool FaultFires(Sim& s, FaultKind kind, int key, uint32_t* bytes = nullptr);
// Applies scenario text; false and *error on a bad line (its number, why it
// was refused, and the line, cut when it is long).
bool ApplyScenarioLocked(Sim& s, const std::string& text, std::string* error);
// Reads a whole scenario file; false and *reason (the system's words) when
// it cannot be opened or read.
bool ReadScenarioFile(const std::string& path, std::string* text, std::string* reason);
int64_t CivilToSeconds(const DateTime& t);
DateTime SecondsToCivil(int64_t s);
// Answers one IOCTL_CONTROL_TRANSFER request block.
bool HandleControlLocked(Sim& s, const uint8_t* block, void* out, uint32_t outLen,
                         uint32_t* returned);

}  // namespace korvin::sim::detail
