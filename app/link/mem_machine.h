// The memory download machines: one for the Standard memory, one for the
// Average memory, the same shape.  On request a machine selects its memory,
// has the instrument send it on pipe 1 and replaces the memory image with
// what arrived.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/link/link_context.h"
#include "app/link/next_step.h"

enum class MemKind { Standard, Average };

class MemMachine {
public:
    explicit MemMachine(MemKind kind);
    // One step per worker cycle; every change of state posts the machine's
    // state notice.
    void Step(LinkContext& ctx);
    // After the cycle that began at cycle: at once on a request and in the
    // middle of a download; soon after a download ended or when the
    // instrument came or went; else when a request comes.
    NextStep Next(const LinkTime& cycle) const;

private:
    MemState StartSequence(LinkContext& ctx);
    MemState ReadSequence(LinkContext& ctx);
    MemState Fail(LinkContext& ctx, std::uint32_t code);
    // The other memory's download is starting or reading (pipe 1 is its).
    bool OtherMemoryBusy() const;

    MemKind kind_;
    int selector_;
    int recordSize_;
    std::uint32_t stateMsg_;
    RequestFlag& download_;
    RequestFlag& abort_;
    std::atomic<MemState>& state_;
    std::atomic<int>& count_;
    std::atomic<int>& hasData_;
};
