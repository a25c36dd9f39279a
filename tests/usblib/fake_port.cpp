/*
 * Plays the driver under the library: plain functions, gathered in one port table, look up their
 * answers in the live FakePort and record each call before deciding its result, so failed calls
 * are recorded too. Constructing a FakePort installs the table and destroying it uninstalls it.
 * The script fields are read at each call and may change between calls.
 */
#include "tests/usblib/fake_port.h"

#include <algorithm>
#include <cstring>

#include "usblib/korvinusb_internal.h"

namespace {

// The port functions use this without a null check, so they may run only while a FakePort exists.
FakePort* current = nullptr;

int Enumerate(int index, char* path, size_t pathCap) {
    current->calls.push_back(FakeCall{"enumerate", KORVIN_INVALID_HANDLE, 0, {}, 0, index});
    if (index < 0 || static_cast<size_t>(index) >= current->members.size()) {
        return KORVIN_ENUM_NO_MORE;
    }
    const FakeMember& m = current->members[static_cast<size_t>(index)];
    if (m.result != KORVIN_ENUM_OK) return m.result;
    // The terminating zero needs room as well: a path of 17 characters fails with a pathCap of 17
    // and fits in 18.
    if (m.path.size() + 1 > pathCap) return KORVIN_ENUM_FAILED;
    std::memcpy(path, m.path.c_str(), m.path.size() + 1);
    return KORVIN_ENUM_OK;
}

KorvinHandle Open(const char* path) {
    FakeCall c{"open", KORVIN_INVALID_HANDLE, 0, {}, 0, 0};
    c.in.assign(path, path + std::strlen(path));
    current->calls.push_back(c);
    // A listed path wins over failOpen, so a test can let one path open while the others fail.
    auto it = current->openResults.find(path);
    if (it != current->openResults.end()) return it->second;
    if (current->failOpen) return KORVIN_INVALID_HANDLE;
    return current->nextHandle++;
}

int Request(KorvinHandle h, uint32_t code, const void* in, uint32_t inLen, void* out,
            uint32_t outLen, uint32_t* returned) {
    FakeCall c{"request", h, code, {}, outLen, 0};
    if (in != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(in);
        c.in.assign(bytes, bytes + inLen);
    }
    current->calls.push_back(c);
    if (current->failCode[code]) return 0;
    const std::vector<uint8_t>& r = current->reply[code];
    const uint32_t n = std::min<uint32_t>(outLen, static_cast<uint32_t>(r.size()));
    if (n > 0) std::memcpy(out, r.data(), n);
    // An override changes the count reported, not the bytes copied: a 6-byte reply with an
    // override of 5 still copies 6 if outLen allows.
    auto over = current->returnedOverride.find(code);
    *returned = over != current->returnedOverride.end() ? over->second : n;
    return 1;
}

// The data is not used up; each read starts again at the first byte of pipeData.
int Read(KorvinHandle h, void* buf, uint32_t len, uint32_t* got) {
    current->calls.push_back(FakeCall{"read", h, 0, {}, len, 0});
    if (current->failRead) return 0;
    const uint32_t n = std::min<uint32_t>(len, static_cast<uint32_t>(current->pipeData.size()));
    if (n > 0) std::memcpy(buf, current->pipeData.data(), n);
    *got = n;
    return 1;
}

int Close(KorvinHandle h) {
    current->calls.push_back(FakeCall{"close", h, 0, {}, 0, 0});
    return current->failClose[h] ? 0 : 1;
}

const KorvinDriverPort kFake = {"fake", Enumerate, Open, Request, Read, Close, nullptr, nullptr};

}  // namespace

FakePort::FakePort() {
    current = this;
    korvinusb::InstallPort(&kFake);
}

FakePort::~FakePort() {
    korvinusb::InstallPort(nullptr);
    current = nullptr;
}

std::vector<FakeCall> FakePort::Calls(const std::string& op) const {
    std::vector<FakeCall> out;
    for (const FakeCall& c : calls) {
        if (c.op == op) out.push_back(c);
    }
    return out;
}

std::vector<FakeCall> FakePort::Requests(uint32_t code) const {
    std::vector<FakeCall> out;
    for (const FakeCall& c : calls) {
        if (c.op == "request" && c.code == code) out.push_back(c);
    }
    return out;
}
