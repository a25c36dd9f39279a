/*
 * Finds the instrument, opens it and reads its status, one transition per worker cycle.
 * LinkStatus.connState holds the place in the sequence, and LinkStatus.deviceOpen is the word that
 * DeviceIsOpen tests for the other machines. A connect request starts the sequence, and a failed
 * probe or handshake goes through Closing back to Idle. RunHandshake does the exchange itself and
 * leaves the counts and flags in LinkStatus.
 */
#include "app/link/conn_machine.h"

#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "usblib/korvinusb.h"

bool RunHandshake(std::uint32_t* failCode) {
    std::uint8_t probe[kProbeReplySize];
    std::uint8_t query[kQueryReplySize];
    if (!RequestIn(REQ_CONNECT_PROBE, probe, kProbeReplySize, 2) ||
        !RequestIn(REQ_CONNECT_QUERY, query, kQueryReplySize)) {
        *failCode = kFailReceive;
        return false;
    }
    if (!RequestOut(REQ_CONNECT)) {
        *failCode = kFailSend;
        return false;
    }
    DeviceStatus status;
    if (!RequestStatus(status)) {
        *failCode = kFailReceive;
        return false;
    }
    // Stored before the stop request below, so a handshake that fails there leaves counts behind;
    // Closing sets them back to 0.
    LinkStatus.stdCount.store(status.StdCount());
    LinkStatus.aveCount.store(status.AveCount());
    LinkStatus.lowBattery.store(status.LowBattery() ? 1 : 0);
    if (status.Streaming() && !RequestOut(REQ_RT_STOP)) {
        *failCode = kFailSend;
        return false;
    }
    if (status.StdCount() > 0) LinkStatus.stdHasData.store(1);
    if (status.AveCount() > 0) LinkStatus.aveHasData.store(1);
    return true;
}

void ConnMachine::Step(LinkContext& ctx) {
    const ConnState state = LinkStatus.connState.load();
    ConnState next = state;
    switch (state) {
        case ConnState::Idle:
            // Returning here skips the post at the end, so idle cycles send no UWM_CONNECTION.
            if (!TakeRequest(LinkRequests.connect)) return;
            next = ConnState::Requested;
            break;
        case ConnState::Requested:
            next = ConnState::Probing;
            break;
        case ConnState::Probing:
            // The flag is taken before the device is tested, so a reopen with nothing open is used
            // up here and cannot close a later connection.
            if (TakeRequest(LinkRequests.reopen) && DeviceIsOpen()) {
                LinkStatus.deviceOpen.store(0);
                CloseDevice();
            }
            if (!DeviceIsOpen()) OpenDevice();
            if (IsWorkingDevice() != 0) {
                next = ConnState::Handshake;
            } else {
                if (DeviceIsOpen()) {
                    LinkStatus.deviceOpen.store(0);
                    CloseDevice();
                }
                next = ConnState::Closing;
            }
            break;
        case ConnState::Handshake:
            next = ConnState::Idle;
            // After a fresh open deviceOpen is still 0. If it is 1, the instrument was already
            // connected and the handshake is not repeated.
            if (!DeviceIsOpen()) {
                LinkStatus.deviceOpen.store(1);
                std::uint32_t code = 0;
                if (!RunHandshake(&code)) {
                    ctx.Post(UWM_COMM_ERROR, code);
                    next = ConnState::Closing;
                }
            }
            break;
        case ConnState::Closing:
            CloseDevice();
            LinkStatus.deviceOpen.store(0);
            LinkStatus.stdCount.store(0);
            LinkStatus.aveCount.store(0);
            LinkStatus.stdHasData.store(0);
            LinkStatus.aveHasData.store(0);
            LinkStatus.lowBattery.store(0);
            next = ConnState::Idle;
            break;
    }
    LinkStatus.connState.store(next);
    // A fresh connect posts 0, 0, 0 and then 1, from Idle, Requested, Probing and Handshake. A
    // failed handshake also posts 1, and Closing then posts 0.
    ctx.Post(UWM_CONNECTION, static_cast<std::uint32_t>(LinkStatus.deviceOpen.load()));
}

NextStep ConnMachine::Next() const {
    if (LinkStatus.connState.load() != ConnState::Idle) return NextStep::Now();
    return NextStep::NowIf(LinkRequests.connect.load() != 0);
}
