/* The KORVIN instrument simulator.
 *
 * korvin_sim_port() is a driver port (usblib/driver_port.h) that answers as
 * the instrument and its driver would: enumeration, the device and pipe
 * handles, the five driver control codes with the 76-byte request block, the
 * vendor requests and the three bulk pipes.  KORVINUSB uses it when
 * KORVIN_SIMULATOR in the environment asks for it (usblib/simulator_choice.h):
 * "1" (or on, yes, true) loads the built-in scenario, any value that is not
 * one of those nor an off value (empty, 0, off, no, false) is the path of a
 * scenario file (format in sim/README.md).  The scenario is loaded lazily, on the first call of the
 * port or of the control API below; Reset() and the Load functions replace
 * it at any time.
 *
 * The control API (namespace korvin::sim) is for tests and tools: it sets the
 * instrument up, injects faults and reads back what the host sent.  Every
 * function, and every port function, may be called from any thread; one
 * mutex guards the simulator's state and is never held while a pipe read
 * sleeps or while a callback runs.
 */
#pragma once

#include "usblib/driver_port.h"
#include "usblib/vendor_requests.h"

#if defined(_WIN32)
#if defined(KORVINSIM_BUILDING)
#define KORVINSIM_API __declspec(dllexport)
#else
#define KORVINSIM_API __declspec(dllimport)
#endif
#else
#define KORVINSIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The simulator's driver port; the same table for the whole process.
 * Its watch announces every change of presence the device-change
 * subscribers below hear of.  While anyone watches, a timer thread of the
 * simulator's own waits for the timed events (a vanish time, VanishAtMs or
 * the scenario's vanish_at_ms) on the simulator's clock and announces them
 * when they fall due, so a vanish is heard of while nobody calls the
 * simulator; the thread ends with the last unwatch. */
KORVINSIM_API const KorvinDriverPort* korvin_sim_port(void);

#ifdef __cplusplus
}

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvin::sim {

/* Measurement intervals of the interval indexes 0..4, in milliseconds. */
inline constexpr std::array<int, 5> kSimIntervalsMs = {50, 100, 500, 1000, 5000};

/* ---- Clocks ----
 * Clock is the simulator's sense of time: a monotonic millisecond count and a
 * way to wait for a moment of it.  Pipe reads wait through it, sample timing
 * and fault times are measured with it.  The simulator's timer (running
 * while the port is watched, see korvin_sim_port) waits for its timed
 * events without moving the clock: it asks RealWaitMs how long that takes,
 * and a clock that moves only when told says so by calling Moved(). */
class KORVINSIM_API Clock {
public:
    virtual ~Clock();
    virtual int64_t NowMs() = 0;
    /* Returns at or after moment t (at once if t has passed). */
    virtual void SleepUntilMs(int64_t t) = 0;
    /* Real milliseconds until the clock reaches t by itself (0 if it has);
     * -1 if it never does, because it moves only when told.  The default
     * follows real time: t - NowMs(). */
    virtual int64_t RealWaitMs(int64_t t);

protected:
    /* Tells the simulator's timer that this clock moved other than with
     * real time, so that it looks at its timed events again.  Any thread;
     * never blocks for long. */
    void Moved();
};

/* std::chrono::steady_clock; the default. */
class KORVINSIM_API RealClock : public Clock {
public:
    int64_t NowMs() override;
    void SleepUntilMs(int64_t t) override;
};

/* Virtual time for tests: starts at startMs, moves only when told to or when
 * someone sleeps on it (a sleep advances the time to its target and returns
 * at once).  Every move is announced through Moved(): advancing the clock
 * past a vanish time makes a watched simulator announce the vanish with
 * nobody calling it.  Thread-safe. */
class KORVINSIM_API ManualClock : public Clock {
public:
    explicit ManualClock(int64_t startMs = 0);
    int64_t NowMs() override;
    void SleepUntilMs(int64_t t) override;
    int64_t RealWaitMs(int64_t t) override;  // -1 until t has passed
    void AdvanceMs(int64_t ms);
    void SetMs(int64_t t);  // never moves backwards

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

/* Replaces the clock (nullptr: back to a RealClock).  Moments taken on the
 * old clock (the calendar setting, the stream start, a pending vanish time)
 * are moved so that the time passed since each is kept. */
KORVINSIM_API void SetClock(std::shared_ptr<Clock> clock);
KORVINSIM_API std::shared_ptr<Clock> GetClock();

/* ---- Calendar ---- */
/* A date and time as the instrument keeps it; all zero = no time set. */
struct DateTime {
    int year = 0;  // full year, 2000..2099
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
};

/* One byte of BCD (tens in the high nibble); value 0..99. */
KORVINSIM_API uint8_t ToBcd(int value);
/* -1 if a nibble is not a decimal digit. */
KORVINSIM_API int FromBcd(uint8_t byte);
/* 6 bytes: year-2000, month, day, hour, minute, second.  An all-zero
 * DateTime encodes as six zero bytes. */
KORVINSIM_API std::array<uint8_t, 6> EncodeBcdDateTime(const DateTime& t);
/* False if a byte is not BCD or a field is out of range (an all-zero set
 * decodes as the all-zero DateTime). */
KORVINSIM_API bool DecodeBcdDateTime(const uint8_t* bytes, DateTime* out);

/* The instrument's calendar clock: the time last set (by REQ_SET_CLOCK, the
 * scenario or SetInstrumentClock), advanced by the simulator clock since. */
KORVINSIM_API DateTime InstrumentClock();
KORVINSIM_API void SetInstrumentClock(const DateTime& t);

/* ---- Memory contents ---- */
struct Reading {
    float raw = 0.0f;
    uint8_t hour = 0, minute = 0, second = 0;  // all zero: empty slot
};

struct Summary {
    float last = 0.0f, max = 0.0f, min = 0.0f, ave = 0.0f;
    uint8_t kind = 13;  // sensing kind: 13, 11 or 12
    uint8_t unit = 19;  // unit index into the unit table
    DateTime start, stop;
};

struct StdBlock {
    std::array<Reading, 10> readings{};
    Summary summary;
};

/* Kind and unit byte of setting 0..9 (clamped). */
KORVINSIM_API uint8_t SettingKind(int setting);
KORVINSIM_API uint8_t SettingUnit(int setting);
/* The largest raw figure of setting 0..9 (clamped). */
KORVINSIM_API float SettingRawMax(int setting);

/* A block of `values.size()` (at most 10) readings one second apart from
 * `start`, with its summary (last, max, min, ave, kind, unit, start, stop)
 * worked out from them. */
KORVINSIM_API StdBlock MakeStdBlock(int setting, const DateTime& start,
                                    const std::vector<float>& values);
/* An Average record over `values`, stopping `values.size()` seconds after
 * `start`. */
KORVINSIM_API Summary MakeAveRecord(int setting, const DateTime& start,
                                    const std::vector<float>& values);

/* Wire forms, as pipe 1 carries them. */
KORVINSIM_API std::array<uint8_t, 32> EncodeSummary(const Summary& s);
KORVINSIM_API std::array<uint8_t, 128> EncodeStdBlock(const StdBlock& b);

/* The memories; at most 255 entries each (more are cut off). */
KORVINSIM_API void SetStandardMemory(std::vector<StdBlock> blocks);
KORVINSIM_API void SetAverageMemory(std::vector<Summary> records);
KORVINSIM_API std::vector<StdBlock> StandardMemory();
KORVINSIM_API std::vector<Summary> AverageMemory();

/* ---- Scenario ---- */
/* Back to the built-in scenario: present, battery fine, realistic memories,
 * not streaming, no faults, empty logs.  The clock, the device-change
 * subscribers and open handles are kept (a handle opened before an unplug
 * stays dead). */
KORVINSIM_API void Reset();
/* Reset(), then apply the scenario.  On an error nothing is applied beyond
 * the reset, *error (if given) names the line, and the result is false. */
KORVINSIM_API bool LoadScenarioFile(const std::string& path, std::string* error = nullptr);
KORVINSIM_API bool LoadScenarioText(const std::string& text, std::string* error = nullptr);

/* ---- Presence ---- */
/* Plugging in or unplugging.  Unplugging makes every open handle dead for
 * good (requests and reads fail, close still succeeds), ends streaming and
 * drops a pending memory dump; the memories and settings stay. */
KORVINSIM_API void SetPresent(bool present);
KORVINSIM_API bool IsPresent();

/* Called with the new presence after every change of it (SetPresent, a
 * vanish fault, a scenario load that changes it), as the system's device
 * change notification would be.  It runs on the thread that caused the
 * change - the caller of SetPresent or Load*, or the thread inside the port
 * call or control call that noticed a vanish fault, or the simulator's timer
 * thread while the port is watched - after the simulator's mutex is
 * released, so it may call back into the simulator. */
using DeviceChangeCallback = std::function<void(bool present)>;
/* Returns an id for UnsubscribeDeviceChange (never 0). */
KORVINSIM_API int SubscribeDeviceChange(DeviceChangeCallback callback);
/* After it returns the callback is not running on another thread and is not
 * called again; it may be called from inside a callback. */
KORVINSIM_API void UnsubscribeDeviceChange(int id);

KORVINSIM_API void SetLowBattery(bool low);

/* ---- Sample model (pipe 0) ----
 * Sample k (k = 0, 1, ...) of a run is due (k + 1) intervals after the start
 * and depends only on k, the interval and the setting, never on when it is
 * read.  Rotation and surface speed (kinds 13, 11): a motor run-up to
 * target x raw maximum with time constant runUpMs, plus noise; length (kind
 * 12): a pulse count rising by lengthRate x raw maximum per second.  A
 * non-empty `sequence` replaces the model: sample k is sequence[k], the last
 * one repeating.  A late reader gets the owed samples back to back; the
 * instrument holds at most 65536 of them, a reader later than that loses
 * the oldest. */
struct SampleModel {
    double target = 0.02;      // fraction of the setting's raw maximum
    double runUpMs = 1500.0;   // time constant of the run-up
    double noise = 0.005;      // relative noise amplitude
    double lengthRate = 1e-4;  // fraction of the raw maximum per second
    uint32_t seed = 1;
    std::vector<float> sequence;
};
KORVINSIM_API void SetSampleModel(const SampleModel& model);
KORVINSIM_API SampleModel GetSampleModel();
/* The raw figure of sample k under the current model and instrument state. */
KORVINSIM_API float SampleValue(int64_t k);

/* ---- Faults ----
 * `nth` counts occurrences from the moment the fault is set: 1 = the next
 * one, 2 = the one after, ...; 0 = every occurrence from now on.  A one-shot
 * fault is spent after it fired.  ClearFaults() removes them all. */
/* The request fails (the driver reports a stall). */
KORVINSIM_API void FailRequest(uint8_t request, int nth = 0);
/* An IN request answers with only `bytes` bytes. */
KORVINSIM_API void ShortReply(uint8_t request, uint32_t bytes, int nth = 0);
/* A read of the pipe delivers at most `bytes` bytes, as a bulk short packet
 * does: it ends the transfer, and the rest of what the read asked for is
 * not sent (nothing of it stays pending; on pipe 0 the next read is the next
 * sample). */
KORVINSIM_API void ShortPipeRead(int pipe, uint32_t bytes, int nth = 0);
/* A read of the pipe gets nothing: it waits the stall timeout, then fails. */
KORVINSIM_API void StallPipe(int pipe, int nth = 0);
/* The instrument vanishes right after answering the request (which itself
 * succeeds); `nth` counts answered requests only. */
KORVINSIM_API void VanishAfterRequest(uint8_t request, int nth = 1);
/* The instrument vanishes when the clock reaches t (ms); noticed by the next
 * port or control call, by a sleeping pipe read, and by the timer while the
 * port is watched. */
KORVINSIM_API void VanishAtMs(int64_t t);
KORVINSIM_API void ClearFaults();
/* How long a read with nothing coming waits before it fails (default 6000
 * ms of clock time). */
KORVINSIM_API void SetStallTimeoutMs(int64_t ms);

/* ---- Descriptors ---- */
/* The configuration descriptor set IOCTL_GET_DESCRIPTORS returns (zero-filled
 * to 512 bytes; longer sets are cut).  Default: one vendor interface with
 * bulk IN endpoints 0x81 (pipe 0), 0x82 (pipe 1) and bulk OUT 0x03 (pipe 2). */
KORVINSIM_API void SetDescriptors(std::vector<uint8_t> bytes);
KORVINSIM_API std::vector<uint8_t> Descriptors();
/* A plausible set with one interface per entry, each with that many bulk
 * endpoints of 64 bytes (numbered on from 1 across the interfaces). */
KORVINSIM_API std::vector<uint8_t> MakeDescriptors(const std::vector<int>& endpointsPerInterface);

/* ---- Logs and state ---- */
struct RequestRecord {
    int64_t atMs = 0;       // clock time
    bool isOut = false;     // byte 0 bit 0
    bool typeFlag = false;  // byte 0 bit 1
    uint8_t selector = 0;
    uint8_t option = 0;
    uint8_t request = 0;
    uint16_t value = 0, index = 0, length = 0;
    std::vector<uint8_t> data;  // OUT: the bytes sent; IN: the bytes answered
    bool ok = false;            // answered (false: failed like a stall)
};

struct InstrumentState {
    bool present = true;
    bool streaming = false;
    uint8_t selectedMemory = 1;
    int setting = 0;
    int interval = 1;  // index 0..4
    int32_t holdMs = 0;
    float analogOut = 0.0f;
    bool lowBattery = false;
    int stdCount = 0, aveCount = 0;
    DateTime clock;
    int64_t samplesSent = 0;  // of the current or last run
    bool operator==(const InstrumentState&) const = default;
};

/* Every control transfer the instrument received, oldest first.  The request
 * and state logs keep at most 65536 entries; beyond that the older half is
 * dropped. */
KORVINSIM_API std::vector<RequestRecord> RequestLog();
KORVINSIM_API void ClearRequestLog();
KORVINSIM_API InstrumentState State();
/* The state after every answered request that changed it (clock field as
 * at that moment), oldest first; cleared with the request log. */
KORVINSIM_API std::vector<InstrumentState> StateLog();
/* Handles open on the port right now (devices and pipes). */
KORVINSIM_API int OpenHandleCount();

/* The device path enumerate() gives. */
inline constexpr const char* kDevicePath = "\\\\?\\sim#korvin#0";

}  // namespace korvin::sim

#endif /* __cplusplus */
