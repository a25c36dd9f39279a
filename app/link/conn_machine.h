// The connection machine: finds the instrument after a device change,
// opens it and runs the connection handshake.
#pragma once

#include <cstdint>

#include "app/link/link_context.h"
#include "app/link/next_step.h"

class ConnMachine {
public:
    // One step; every transition posts UWM_CONNECTION with deviceOpen.
    void Step(LinkContext& ctx);
    // After a cycle: a connect request waiting in Idle, else the rest of the
    // sequence at once.
    NextStep Next() const;
};

// The connection handshake on an open instrument.  On success LinkStatus
// holds the counts, lowBattery and the has-data flags; on failure *failCode
// is the UWM_COMM_ERROR code of the failed step.
bool RunHandshake(std::uint32_t* failCode);
