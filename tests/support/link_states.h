// The link machines' states by name, as numbers: the wparam of the state
// notices (UWM_CONNECTION, UWM_TIME_SYNC, UWM_REAL_STATE, UWM_STD_STATE and
// UWM_AVE_STATE) and the sync state the clock line takes.
#pragma once

#include <cstdint>

#include "app/link/link_state.h"

template <typename State>
constexpr std::uint32_t StateParam(State state) {
    return static_cast<std::uint32_t>(state);
}

// UWM_CONNECTION: deviceOpen after the transition.
inline constexpr std::uint32_t kDeviceClosed = 0;
inline constexpr std::uint32_t kDeviceOpen = 1;

inline constexpr std::uint32_t kSyncIdle = StateParam(SyncState::Idle);
inline constexpr std::uint32_t kSyncSending = StateParam(SyncState::Sending);
inline constexpr std::uint32_t kSyncDone = StateParam(SyncState::Done);
inline constexpr std::uint32_t kSyncFailed = StateParam(SyncState::Failed);

inline constexpr std::uint32_t kRealReady = StateParam(RealState::Ready);
inline constexpr std::uint32_t kRealStarting = StateParam(RealState::Starting);
inline constexpr std::uint32_t kRealRunning = StateParam(RealState::Running);
inline constexpr std::uint32_t kRealStopping = StateParam(RealState::Stopping);
inline constexpr std::uint32_t kRealTimeUp = StateParam(RealState::TimeUp);
inline constexpr std::uint32_t kRealOffline = StateParam(RealState::Offline);

inline constexpr std::uint32_t kMemReady = StateParam(MemState::Ready);
inline constexpr std::uint32_t kMemStarting = StateParam(MemState::Starting);
inline constexpr std::uint32_t kMemReading = StateParam(MemState::Reading);
inline constexpr std::uint32_t kMemEnded = StateParam(MemState::Ended);
inline constexpr std::uint32_t kMemOffline = StateParam(MemState::Offline);
