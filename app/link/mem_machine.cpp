/*
 * Downloads one of the instrument's two memories over a pipe that both share, and puts the decoded
 * image in the store. Step moves through the states: StartSequence selects the memory and opens
 * the pipe, and on a later cycle ReadSequence reads the whole dump and closes it. A good download
 * goes from Reading to Offline and then to Ready while the device is open; a failed one goes
 * through Ended. Next tells the worker when the following step is due.
 */
#include "app/link/mem_machine.h"

#include <vector>

#include "app/data/mem_images.h"
#include "app/link/mem_decode.h"
#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "usblib/korvinusb.h"

// The references bound here pick one memory's flags and status words, so the code below serves
// both kinds without choosing again.
MemMachine::MemMachine(MemKind kind)
    : kind_(kind),
      selector_(kind == MemKind::Standard ? kSelectStdMemory : kSelectAveMemory),
      recordSize_(kind == MemKind::Standard ? kStdRecordSize : kAveRecordSize),
      stateMsg_(kind == MemKind::Standard ? UWM_STD_STATE : UWM_AVE_STATE),
      download_(kind == MemKind::Standard ? LinkRequests.stdDownload : LinkRequests.aveDownload),
      abort_(kind == MemKind::Standard ? LinkRequests.stdAbort : LinkRequests.aveAbort),
      state_(kind == MemKind::Standard ? LinkStatus.stdState : LinkStatus.aveState),
      count_(kind == MemKind::Standard ? LinkStatus.stdCount : LinkStatus.aveCount),
      hasData_(kind == MemKind::Standard ? LinkStatus.stdHasData : LinkStatus.aveHasData) {}

// Only Starting and Reading count as busy, the states in which a selection or an open pipe may be
// in use.
bool MemMachine::OtherMemoryBusy() const {
    const MemState other =
        (kind_ == MemKind::Standard ? LinkStatus.aveState : LinkStatus.stdState).load();
    return other == MemState::Starting || other == MemState::Reading;
}

void MemMachine::Step(LinkContext& ctx) {
    const MemState state = state_.load();
    MemState next = state;
    switch (state) {
        case MemState::Ready:
            if (TakeRequest(abort_) || !DeviceIsOpen()) {
                next = MemState::Offline;
            } else if (OtherMemoryBusy()) {
                // Both memories come on pipe 1, after selecting one: a
                // download waits until the other memory's has ended, or it
                // would select its own memory under the other's dump.
            } else if (TakeRequest(download_)) {
                // The request is taken only once the other memory is free, so until then it stays
                // set and is not lost. If both are requested together, Standard steps first and
                // starts, and Average waits.
                next = MemState::Starting;
            }
            break;
        case MemState::Starting:
            if (TakeRequest(abort_) || !DeviceIsOpen()) {
                next = MemState::Ended;
            } else {
                next = StartSequence(ctx);
            }
            break;
        case MemState::Reading:
            if (kind_ == MemKind::Standard && (TakeRequest(abort_) || !DeviceIsOpen())) {
                // The dump is dropped; the pipe must not stay open, or the
                // next run or download could not open one.
                ClosePipe();
                next = MemState::Ended;
            } else {
                next = ReadSequence(ctx);
            }
            break;
        case MemState::Ended:
            next = DeviceIsOpen() && hasData_.load() != 0 ? MemState::Ready : MemState::Offline;
            break;
        case MemState::Offline:
            if (DeviceIsOpen()) next = MemState::Ready;
            break;
    }
    // Only a change is posted, so a window gets one notice per transition and not one per cycle.
    if (next != state) {
        state_.store(next);
        ctx.Post(stateMsg_, static_cast<std::uint32_t>(next));
    }
}

NextStep MemMachine::Next(const LinkTime& cycle) const {
    switch (state_.load()) {
        case MemState::Ready:
            if (abort_.load() != 0) return NextStep::Now();
            // The end of the other download sets no flag that would wake the worker, so a waiting
            // request is looked at again shortly.
            if (download_.load() != 0)
                return OtherMemoryBusy() ? NextStep::Soon(cycle) : NextStep::Now();
            return DeviceIsOpen() ? NextStep::Never() : NextStep::Soon(cycle);
        case MemState::Offline:
            // Never is enough with the device closed: the connection machine steps earlier in the
            // same cycle, so the cycle that opens the device also moves this machine to Ready.
            return DeviceIsOpen() ? NextStep::Soon(cycle) : NextStep::Never();
        case MemState::Ended:
            return NextStep::Soon(cycle);
        case MemState::Starting:
        case MemState::Reading:
            break;
    }
    return NextStep::Now();
}

// The error goes out before the state notice, which Step posts once it has the returned Ended.
MemState MemMachine::Fail(LinkContext& ctx, std::uint32_t code) {
    ctx.Post(UWM_COMM_ERROR, code);
    return MemState::Ended;
}

MemState MemMachine::StartSequence(LinkContext& ctx) {
    const std::uint8_t sel = static_cast<std::uint8_t>(selector_);
    if (!RequestOut(REQ_SELECT_MEMORY, 0, &sel, 1)) return Fail(ctx, kFailSend);
    DeviceStatus status;
    // Reading the selection back makes sure that the dump requested next comes from this memory
    // and not the other one.
    if (!RequestStatus(status) || status.SelectedMemory() != selector_) {
        return Fail(ctx, kFailReceive);
    }
    if (!RequestOut(REQ_READ_MEMORY)) return Fail(ctx, kFailSend);
    // The pipe is opened last, so none of the failures above leaves one to close.
    if (OpenPipe(kMemoryPipe) != 1) {
        return Fail(ctx, kind_ == MemKind::Standard ? kFailSend : kFailReceive);
    }
    return MemState::Reading;
}

MemState MemMachine::ReadSequence(LinkContext& ctx) {
    std::uint8_t countBytes[kCountSize];
    if (ReadPipe(kCountSize, countBytes) != kCountSize) {
        // Without a count nothing is known about the memory: keep the image
        // as it is rather than replace it with an empty one.
        ClosePipe();
        return Fail(ctx, kFailReceive);
    }
    const int count = U16FromBE(countBytes);
    // This is the instrument's own figure and may exceed what the image can hold: with 30 Standard
    // records it is 30, while the image keeps 24 blocks.
    count_.store(count);

    // A count of 3 gives 3 * 128 = 384 bytes for Standard and 3 * 32 = 96 for Average. A count of
    // 0 skips the read and goes on as an empty image.
    const int length = count * recordSize_;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    const int got = length > 0 ? ReadPipe(length, data.data()) : 0;
    // Closed before the length is checked, so a short read does not leave the pipe open either.
    ClosePipe();
    // Decoding starts only with the full dump, so a short read leaves the stored image as it was.
    if (got != length) return Fail(ctx, kFailReceive);

    if (kind_ == MemKind::Standard) {
        StdMemImage scratch;
        DecodeStdImage(data.data(), static_cast<std::size_t>(count), scratch);
        TakeDownloadedStdImage(scratch);
    } else {
        AveMemImage scratch;
        DecodeAveImage(data.data(), static_cast<std::size_t>(count), scratch);
        TakeDownloadedAveImage(scratch);
    }
    hasData_.store(1);
    return MemState::Offline;
}
