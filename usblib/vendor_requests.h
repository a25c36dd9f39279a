// The instrument's vendor requests and the sizes of what travels over its
// wire: the one vocabulary the device link, the diagnostic tool and the
// instrument simulator share.  No dependencies, so every layer may use it.
#pragma once

// Request codes (the setup packet's bRequest).
enum DeviceRequest : int {
    REQ_CONNECT_PROBE = 0,    // IN 16, selector 2
    REQ_GET_STATUS = 16,      // IN 6
    REQ_CONNECT_QUERY = 17,   // IN 3
    REQ_SET_SETTING = 32,     // OUT, value = setting index
    REQ_SELECT_MEMORY = 33,   // OUT 1: memory selector
    REQ_SET_ANALOG_OUT = 34,  // OUT 4: float, big-endian
    REQ_SET_INTERVAL = 35,    // OUT 1: measurement interval index
    REQ_SET_HOLD = 36,        // OUT 4: int32, big-endian
    REQ_SET_CLOCK = 48,       // OUT 6: BCD date and time
    REQ_RT_START_1 = 64,
    REQ_RT_STOP = 65,
    REQ_RT_START_2 = 66,
    REQ_CONNECT = 67,
    REQ_READ_MEMORY = 81,   // OUT: the selected memory follows on pipe 1
    REQ_CLEAR_MEMORY = 82,  // OUT: clears the selected memory
};

// Every request, in code order.
inline constexpr DeviceRequest kAllRequests[] = {
    REQ_CONNECT_PROBE,  REQ_GET_STATUS,   REQ_CONNECT_QUERY, REQ_SET_SETTING, REQ_SELECT_MEMORY,
    REQ_SET_ANALOG_OUT, REQ_SET_INTERVAL, REQ_SET_HOLD,      REQ_SET_CLOCK,   REQ_RT_START_1,
    REQ_RT_STOP,        REQ_RT_START_2,   REQ_CONNECT,       REQ_READ_MEMORY, REQ_CLEAR_MEMORY,
};

// Memory selectors of REQ_SELECT_MEMORY (and status byte 1).
inline constexpr int kSelectStdMemory = 1;
inline constexpr int kSelectAveMemory = 2;

// Bulk pipes.
inline constexpr int kSamplePipe = 0;
inline constexpr int kMemoryPipe = 1;

// Wire sizes.
inline constexpr int kProbeReplySize = 16;
inline constexpr int kQueryReplySize = 3;
inline constexpr int kStatusSize = 6;
inline constexpr int kSampleSize = 4;
inline constexpr int kCountSize = 2;
inline constexpr int kSummarySize = 32;
inline constexpr int kStdRecordSize = 128;
inline constexpr int kAveRecordSize = 32;
inline constexpr int kBcdTimeSize = 6;

// The recipient selector of the connect probe; every other request has 0.
inline constexpr int kProbeSelector = 2;

// Direction of a request's data stage: true for host to instrument.
constexpr bool RequestIsOut(int request) {
    return request >= REQ_SET_SETTING;
}

// Length of a request's data stage.
constexpr int RequestDataLength(int request) {
    switch (request) {
        case REQ_CONNECT_PROBE:
            return kProbeReplySize;
        case REQ_GET_STATUS:
            return kStatusSize;
        case REQ_CONNECT_QUERY:
            return kQueryReplySize;
        case REQ_SELECT_MEMORY:
            return 1;
        case REQ_SET_ANALOG_OUT:
            return 4;
        case REQ_SET_INTERVAL:
            return 1;
        case REQ_SET_HOLD:
            return 4;
        case REQ_SET_CLOCK:
            return kBcdTimeSize;
        default:
            return 0;
    }
}
