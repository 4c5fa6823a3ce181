/*
 * Replaces the library table with functions that record each call into the installed FakeKm5534Lib
 * and answer from its queues. WriteA returns a queued result or the framed size, ReadA pops
 * scripted replies, and ReadB pops blocks. CountDevices and Close move the open state. The free
 * functions reach the fake only through a global pointer that the constructor sets and the
 * destructor clears. Resynchronising requests to devices marked unsure are kept per device and
 * answered by the next large enough ReadB.
 */
#include "link/testing/FakeKm5534Lib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/mdlGlobal.h"
#include "link/Km5534Api.h"
#include "link/mdlUSBCommand.h"

namespace kmlink::testing {
namespace {

// Every fake function dereferences this, so none may run before construction or after destruction.
FakeKm5534Lib* gFake = nullptr;
constexpr int kPacket = 64;
constexpr int32_t kNotConnected = -1001;

// Devices are numbered from 1: with the default deviceCount of 8, both 0 and 9 are rejected.
bool BadIndex(int32_t i) { return i < 1 || i > gFake->deviceCount; }

// Per device: the resynchronising request written and not yet answered ("STA20" or "LST1").
std::map<int32_t, std::string> gResyncAsked;

// A status line of the instrument in the slot of device i: state 01, the slot's serial number.
std::string StatusLineOf(int32_t i) {
    // This is used when no slot of gMeters belongs to device i with a serial; if several slots
    // match, the last one wins.
    int32_t serial = 1234567;
    for (int slot = 1; slot <= kMaxMeters; ++slot)
        if (gMeters[slot].DevIndex == i && gMeters[slot].SerialNo != kNoSerial) serial = gMeters[slot].SerialNo;
    char line[64];
    std::snprintf(line, sizeof line, "01,26/12/14 09:30:00,00,0000,%07d,1.00,2.10", static_cast<int>(serial));
    return line;
}

// The returned reference into calls is valid only until the next Record, so callers set result
// before anything else records.
FakeCall& Record(FakeCall::Kind kind, int32_t device, std::string data, int32_t length) {
    gFake->calls.push_back({kind, device, std::move(data), length, 0, gUsbBusy});
    return gFake->calls.back();
}

int32_t FakeWriteA(int32_t i, const char* text, int32_t length) {
    // A negative length records an empty text.
    FakeCall& c = Record(FakeCall::Kind::WriteA, i, std::string(text, static_cast<size_t>(std::max(length, 0))), length);
    // The command layer's resynchronising request is answered outside the script.
    if (gFake->answerResync && !BadIndex(i) && LinkUnsure(i) &&
        (c.data == "STA20" || c.data == "LST1" || c.data == "MET")) {
        // FakeReadB uses this to pick the answer; a second request before the read replaces the
        // first.
        gResyncAsked[i] = c.data;
        return c.result = FakeKm5534Lib::FramedSize(length);
    }
    if (BadIndex(i)) {
        c.result = kNotConnected;
    } else if (length == -2) {
        c.result = -1009;
    } else if (!gFake->writeResults.empty()) {
        c.result = gFake->writeResults.front();
        gFake->writeResults.pop_front();
    } else {
        // A 5-byte command gives 64, while a 63-byte one gives 128 because CR LF pushes it into a
        // second packet.
        c.result = FakeKm5534Lib::FramedSize(length);
    }
    const FakeCall copy = c;  // the hook may record further calls
    if (gFake->onWrite) gFake->onWrite(copy);
    return copy.result;
}

// Copies a 64-byte packet into the caller's buffer the way the library does: up to and including
// the first CR LF, the CR replaced by NUL; the caller's bytes after the LF stay as they were.
int32_t CopyPacket(const std::string& raw, char* buffer) {
    // Short text is blank-padded and long text cut, so exactly 64 bytes are examined.
    std::string packet = raw.substr(0, kPacket);
    packet.resize(kPacket, ' ');
    for (int p = 0; p < kPacket; ++p) {
        buffer[p] = packet[p];
        // For the Line reply "OK" the packet is "OK\r\n" plus blanks: at p = 3 the LF is found,
        // buffer[2] becomes NUL, and 2 is returned.
        if (packet[p] == '\n' && p > 0 && packet[p - 1] == '\r') {
            buffer[p - 1] = '\0';
            return p - 1;
        }
    }
    return kPacket;
}

int32_t FakeReadA(int32_t i, char* buffer) {
    FakeCall& c = Record(FakeCall::Kind::ReadA, i, {}, 0);
    if (BadIndex(i)) return c.result = kNotConnected;
    // Replies are used in order, one per read, whichever device asks.
    if (gFake->replies.empty()) return c.result = -1005;  // nothing arrives: time-out
    FakeReply r = gFake->replies.front();
    gFake->replies.pop_front();
    switch (r.kind) {
        case FakeReply::Kind::Result: c.result = r.result; break;
        case FakeReply::Kind::Line: c.result = CopyPacket(r.text + "\r\n", buffer); break;
        case FakeReply::Kind::Packet: c.result = CopyPacket(r.text, buffer); break;
    }
    // Only the bytes counted by a positive result are recorded.
    c.data = std::string(buffer, c.result > 0 ? static_cast<size_t>(c.result) : 0);
    return c.result;
}

int32_t FakeReadB(int32_t i, uint8_t* buffer, int32_t n) {
    FakeCall& c = Record(FakeCall::Kind::ReadB, i, {}, n);
    if (BadIndex(i)) return c.result = kNotConnected;
    // The resync answer fills 64 bytes, so a shorter read goes on to the scripted blocks and
    // leaves the request pending.
    if (gResyncAsked.contains(i) && n >= kPacket) {
        const std::string& asked = gResyncAsked[i];
        const std::string line = asked == "LST1"  ? std::string("ue,ue,ue,ue")
                                 : asked == "MET" ? std::string("02")
                                                  : StatusLineOf(i);
        std::string packet = line + "\r\n";
        packet.resize(kPacket, ' ');
        std::memcpy(buffer, packet.data(), packet.size());
        gResyncAsked.erase(i);  // one answer per request
        return c.result = kPacket;
    }
    if (gFake->blocks.empty()) return c.result = -1;
    FakeKm5534Lib::Block b = gFake->blocks.front();
    gFake->blocks.pop_front();
    if (!b.ok) return c.result = b.result;
    // At most n bytes are copied, fewer when the block is shorter, yet n is returned.
    std::memcpy(buffer, b.bytes.data(), std::min<size_t>(b.bytes.size(), static_cast<size_t>(std::max(n, 0))));
    return c.result = n;
}

int32_t FakeWriteB(int32_t i, const uint8_t* data, int32_t n) {
    FakeCall& c = Record(FakeCall::Kind::WriteB, i,
                         std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(std::max(n, 0))), n);
    if (BadIndex(i)) return c.result = kNotConnected;
    if (n == 0) return c.result = -1009;
    return c.result = n;
}

int32_t FakeSetReadTimeout(int32_t s) {
    FakeCall& c = Record(FakeCall::Kind::SetReadTimeout, 0, {}, s);
    gFake->readTimeoutSeconds = s;
    return c.result = s;
}

int32_t FakeGetReadTimeout() { return gFake->readTimeoutSeconds; }
int32_t FakeGetWriteTimeout() { return 1; }

int32_t FakeCountDevices() {
    FakeCall& c = Record(FakeCall::Kind::CountDevices, 0, {}, 0);
    // A second CountDevices without a Close in between returns -1011 and leaves the state open.
    if (gFake->opened) return c.result = -1011;
    if (gFake->deviceCount < 1) return c.result = kNotConnected;
    gFake->opened = 1;
    return c.result = gFake->deviceCount;
}

int32_t FakeClose() {
    FakeCall& c = Record(FakeCall::Kind::Close, 0, {}, 0);
    if (!gFake->opened) return c.result = -1012;
    gFake->opened = 0;
    return c.result = 0;
}

int32_t FakeStatus() {
    FakeCall& c = Record(FakeCall::Kind::Status, 0, {}, 0);
    return c.result = gFake->opened;
}

int32_t FakeIndexOnly(int32_t i) { return BadIndex(i) ? kNotConnected : 0; }
int32_t FakeResetPipe(int32_t i, int32_t) { return BadIndex(i) ? -1003 : 0; }
int32_t FakeEcho(int32_t v) { return v; }
int32_t FakeDescriptor(int32_t, uint8_t*) { return 0; }

}  // namespace

FakeKm5534Lib::FakeKm5534Lib() {
    gFake = this;
    // Clearing the map and the link marks means each test starts with no pending resync request.
    gResyncAsked.clear();
    ForgetLinkMarks();
    Km5534Api api;
    api.Close = &FakeClose;
    api.CloseDevice = &FakeIndexOnly;
    api.CountDevices = &FakeCountDevices;
    api.GetDeviceDescriptor = &FakeDescriptor;
    api.GetReadTimeout = &FakeGetReadTimeout;
    api.GetWriteTimeout = &FakeGetWriteTimeout;
    api.ReadA = &FakeReadA;
    api.ReadB = &FakeReadB;
    api.ResetDevice = &FakeEcho;
    api.ResetPipe = &FakeResetPipe;
    api.SetReadTimeout = &FakeSetReadTimeout;
    api.Status = &FakeStatus;
    api.StopControl = &FakeEcho;
    api.StopRead = &FakeEcho;
    api.StopWrite = &FakeEcho;
    api.WriteA = &FakeWriteA;
    api.WriteB = &FakeWriteB;
    SetKm5534Api(api);
}

FakeKm5534Lib::~FakeKm5534Lib() {
    UnbindKm5534Library();
    gFake = nullptr;
}

std::vector<std::string> FakeKm5534Lib::writtenTexts() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.kind == FakeCall::Kind::WriteA) out.push_back(c.data);
    return out;
}

std::vector<FakeCall> FakeKm5534Lib::callsOf(FakeCall::Kind kind) const {
    std::vector<FakeCall> out;
    for (const auto& c : calls)
        if (c.kind == kind) out.push_back(c);
    return out;
}

}  // namespace kmlink::testing
