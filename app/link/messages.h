// Window notices posted by the communication worker.
//
// The numbers are the ones every window and the worker agree on; each
// notice carries only numbers (wparam, lparam), never data: windows read the
// data stores themselves.  This header has no other dependency so that any
// window can include it.
#pragma once

#include <cstdint>

// wparam: 1 when the minute changed too, else 0.
inline constexpr std::uint32_t UWM_CLOCK = 10051;
// wparam: the new SyncState.
inline constexpr std::uint32_t UWM_TIME_SYNC = 10052;
// wparam: deviceOpen after the transition (0 or 1).
inline constexpr std::uint32_t UWM_CONNECTION = 10053;
// wparam: the new RealState.
inline constexpr std::uint32_t UWM_REAL_STATE = 10054;
// wparam: the new MemState of the Standard memory machine.
inline constexpr std::uint32_t UWM_STD_STATE = 10055;
// wparam: the new MemState of the Average memory machine.
inline constexpr std::uint32_t UWM_AVE_STATE = 10056;
// wparam: block index in the real-time store; lparam: its record count.
inline constexpr std::uint32_t UWM_REAL_DATA = 10057;
// Posted by a second start of the program straight to the main window.
inline constexpr std::uint32_t UWM_ACTIVATE = 10058;
// wparam: event word (kEventNotRecording | kEventAboveUpper | kEventBelowLower).
inline constexpr std::uint32_t UWM_REAL_EVENT = 10059;
// A memory of the instrument was cleared.
inline constexpr std::uint32_t UWM_MEM_CLEARED = 10060;
// wparam: failure code (kFailSend or kFailReceive).
inline constexpr std::uint32_t UWM_COMM_ERROR = 10061;

// Failure codes of UWM_COMM_ERROR.  Windows treat every code of
// kFailSendThreshold and above as a command failure, the rest as a data
// failure.
inline constexpr std::uint32_t kFailSend = 0xF0000000u;
inline constexpr std::uint32_t kFailReceive = 0u;
inline constexpr std::uint32_t kFailSendThreshold = 0x10000000u;

// Bits of the UWM_REAL_EVENT word.
inline constexpr std::uint32_t kEventNotRecording = 1u;
inline constexpr std::uint32_t kEventAboveUpper = 2u;
inline constexpr std::uint32_t kEventBelowLower = 4u;
