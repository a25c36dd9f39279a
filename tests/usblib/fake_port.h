// A driver port for the library's unit tests: scripted answers, every call
// recorded.  One instance at a time (the port is a table of plain functions).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "usblib/driver_port.h"

struct FakeCall {
    std::string op;  // "enumerate", "open", "request", "read", "close"
    KorvinHandle handle = KORVIN_INVALID_HANDLE;
    uint32_t code = 0;
    std::vector<uint8_t> in;  // request: the in buffer; open: the path
    uint32_t outLen = 0;
    int index = 0;
};

struct FakeMember {
    int result;  // KorvinEnumResult
    std::string path;
};

struct FakePort {
    // Enumeration: member i answers members[i]; past the end, NO_MORE.
    std::vector<FakeMember> members{{KORVIN_ENUM_OK, "\\\\?\\usb#korvin#1"}};
    // open(): the handle for a path; a path not listed gets a fresh handle
    // from nextHandle unless failOpen is set.
    std::map<std::string, KorvinHandle> openResults;
    bool failOpen = false;
    KorvinHandle nextHandle = 100;
    // request(): codes that fail, the reply bytes per code, and an override
    // of the byte count returned (otherwise the reply's size).
    std::map<uint32_t, bool> failCode;
    std::map<uint32_t, std::vector<uint8_t>> reply;
    std::map<uint32_t, uint32_t> returnedOverride;
    // read(): bytes delivered, or a failure.
    std::vector<uint8_t> pipeData;
    bool failRead = false;
    // close(): handles whose close fails.
    std::map<KorvinHandle, bool> failClose;

    std::vector<FakeCall> calls;

    FakePort();
    ~FakePort();
    FakePort(const FakePort&) = delete;
    FakePort& operator=(const FakePort&) = delete;

    // The calls of one kind, in order.
    std::vector<FakeCall> Calls(const std::string& op) const;
    // Requests with this code.
    std::vector<FakeCall> Requests(uint32_t code) const;
};
