/*
 * Simulates one instrument on device 1 as a queue of timed transfers. WriteA picks the answer,
 * applies any pending delay or onCommand change, and queues the transfers no earlier than the last
 * one queued. ReadA and ReadB take bytes from the front of the queue. Time passes only through
 * wait, which moves the shared manual clock.
 */
#include "link/testing/VirtualMeter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/Km5534Api.h"

namespace kmlink::testing {

namespace {

constexpr int32_t kPacket = 64;
constexpr int32_t kNotConnected = -1001;

VirtualMeter* gMeter = nullptr;
// This is valid only while a meter exists; the static table calls have no other route to it.
VirtualMeter& M() { return *gMeter; }

}  // namespace

std::string VirtualMeter::Line(const std::string& line) {
    std::string p = line + "\r\n";
    // "END" becomes "END\r\n", 5 bytes, padded with 59 blanks to 64; a 62-character line fills 64
    // exactly and gets no padding.
    if (p.size() % kPacket) p.append(kPacket - p.size() % kPacket, ' ');
    return p;
}

std::string VirtualMeter::StatusLine() const {
    char line[64];
    std::snprintf(line, sizeof line, "01,26/12/14 09:30:00,00,0000,%07d,1.00,2.10", static_cast<int>(serial_));
    return line;
}

int64_t VirtualMeter::now() const { return clock_.ms; }

void VirtualMeter::delayNext(const std::string& prefix, int64_t delayMs, std::vector<std::string> replace) {
    delays_.push_back({prefix, delayMs, std::move(replace)});
}

void VirtualMeter::stray(int64_t atMs, const std::string& bytes) {
    // Transfers leave in order: a stray one comes after those already on their way.
    if (!pending_.empty()) atMs = std::max(atMs, pending_.back().arrival);
    // A stray has no command and write number 0, and taken and takenFrom record exactly that for
    // it.
    pending_.push_back({atMs, bytes, "", 0});
}

VirtualMeter::Transfer* VirtualMeter::wait() {
    // With the clock at 1000 ms and a 7000 ms time-out, a transfer due at 5000 sets the clock to
    // 5000. One due at 9000 stays unread and the clock goes to 8000, where the next read finds it
    // in time. The clock never moves back.
    if (!pending_.empty() && pending_.front().arrival <= clock_.ms + timeoutMs_) {
        clock_.ms = std::max(clock_.ms, pending_.front().arrival);
        return &pending_.front();
    }
    clock_.ms += timeoutMs_;
    return nullptr;
}

void VirtualMeter::consumed(size_t n) {
    Transfer& t = pending_.front();
    // One entry is added per read, so a transfer taken in several reads appears several times; the
    // front is popped only when its bytes run out.
    taken.push_back(t.answers);
    takenFrom.push_back(t.write);
    t.bytes.erase(0, n);
    if (t.bytes.empty()) pending_.pop_front();
}

int32_t VirtualMeter::WriteA(int32_t device, const char* text, int32_t length) {
    if (device != 1) return kNotConnected;
    VirtualMeter& m = M();
    const std::string command(text, static_cast<size_t>(std::max(length, 0)));
    m.written.push_back(command);
    auto found = m.answers.find(command);
    // The full text is tried first, then its first three characters, so "STA20" falls back to
    // "STA"; anything unknown gets an ERR-22 line.
    if (found == m.answers.end()) found = m.answers.find(command.substr(0, 3));
    std::vector<std::string> transfers = found == m.answers.end() ? std::vector<std::string>{VirtualMeter::Line("ERR-22")}
                                                                  : found->second;
    int64_t delay = 0;
    auto& delays = m.delays_;
    for (auto it = delays.begin(); it != delays.end(); ++it) {
        // rfind at 0 tests for a prefix; only the first matching delay applies, and it is removed,
        // so each delayNext covers one command.
        if (command.rfind(it->prefix, 0) != 0) continue;
        delay = it->delayMs;
        if (!it->replace.empty()) transfers = it->replace;
        delays.erase(it);
        break;
    }
    if (m.onCommand) m.onCommand(command, transfers, delay);
    auto& pending = m.pending_;
    // This is read after the push, so the first command is write 1.
    const auto write = static_cast<int64_t>(m.written.size());
    // A negative delay, from delayNext or onCommand, queues nothing, so the command is never
    // answered.
    if (delay >= 0) {
        int64_t arrival = m.now() + delay;
        if (!pending.empty()) arrival = std::max(arrival, pending.back().arrival);  // transfers leave in order
        for (const auto& bytes : transfers) pending.push_back({arrival, bytes, command, write});
    }
    // The text plus CR LF is rounded up to whole 64-byte packets, so a 5-byte command reports 64.
    return (length + 2 + kPacket - 1) / kPacket * kPacket;
}

int32_t VirtualMeter::ReadA(int32_t device, char* buffer) {
    if (device != 1) return kNotConnected;
    VirtualMeter& m = M();
    auto* t = m.wait();
    if (!t) return -1005;
    // A read takes at most 64 bytes, so the 16384-byte directory answer needs 256 reads.
    const int32_t received = static_cast<int32_t>(std::min<size_t>(t->bytes.size(), kPacket));
    const std::string packet = t->bytes.substr(0, static_cast<size_t>(received));
    // All received bytes are consumed even when CR LF ends the copy early, so the blanks after it
    // go with the packet.
    m.consumed(static_cast<size_t>(received));
    for (int32_t p = 0; p < received; ++p) {
        buffer[p] = packet[static_cast<size_t>(p)];
        if (packet[static_cast<size_t>(p)] == '\n' && p > 0 && packet[static_cast<size_t>(p - 1)] == '\r') {
            buffer[p - 1] = '\0';
            return p - 1;
        }
    }
    return received;
}

int32_t VirtualMeter::ReadB(int32_t device, uint8_t* buffer, int32_t count) {
    if (device != 1) return kNotConnected;
    // This returns before wait, so a zero count neither moves the clock nor consumes anything.
    if (count <= 0) return 0;
    VirtualMeter& m = M();
    auto* t = m.wait();
    if (!t) return -1;
    const size_t n = std::min<size_t>(t->bytes.size(), static_cast<size_t>(count));
    std::memcpy(buffer, t->bytes.data(), n);
    m.consumed(n);
    return static_cast<int32_t>(n);
}

int32_t VirtualMeter::SetReadTimeout(int32_t seconds) {
    // The time-out is stored in milliseconds; GetReadTimeout divides back and truncates.
    M().timeoutMs_ = static_cast<int64_t>(seconds) * 1000;
    return seconds;
}
int32_t VirtualMeter::GetReadTimeout() { return static_cast<int32_t>(M().timeoutMs_ / 1000); }
namespace {

int32_t Zero() { return 0; }
int32_t ZeroOf(int32_t) { return 0; }
int32_t One() { return 1; }
int32_t Descriptor(int32_t, uint8_t*) { return 0; }
int32_t ResetPipe(int32_t, int32_t) { return 0; }
int32_t WriteB(int32_t, const uint8_t*, int32_t n) { return n; }

// A root directory with one recording: DATA0001.HED (100 bytes) and DATA0001.DAT (70000 bytes).
std::string Directory() {
    // 16384 bytes hold 512 entries of 32 bytes; every entry after the fourth stays zero.
    std::string d(16384, '\0');
    auto entry = [&](int index, const char* name, const char* ext, uint32_t size) {
        char* e = d.data() + index * 32;
        std::memset(e, ' ', 11);
        // The name is space-padded to 8 bytes and the extension sits at offset 8.
        std::memcpy(e, name, std::strlen(name));
        std::memcpy(e + 8, ext, 3);
        e[24] = 0x69;  // 2007/03/09
        e[25] = 0x36;
        // The size goes at offset 28, least significant byte first: 70000 (0x00011170) is written
        // as 0x70, 0x11, 0x01, 0x00.
        for (int k = 0; k < 4; ++k) e[28 + k] = static_cast<char>((size >> (8 * k)) & 0xFF);
    };
    entry(0, "CARD", "VOL", 0);
    entry(1, "CARDINFO", "SYS", 10);
    entry(2, "DATA0001", "HED", 100);
    entry(3, "DATA0001", "DAT", 70000);
    return d;
}

}  // namespace

VirtualMeter::VirtualMeter(platform::testing::ManualClock& clock, int32_t serial) : clock_(clock), serial_(serial) {
    gMeter = this;
    const std::string end = Line("END");
    for (const char* word : {"RTM", "SET", "UNT", "CEF", "BAL", "RUN", "HLT", "MTR", "FMT", "DMC", "CAL", "SLN", "ADJ",
                             "PWE"})
        answers[word] = {end};
    answers["STA"] = {Line(StatusLine())};
    answers["LST0"] = {Line("40505050507070707CUUUU+010N000N000N000200U000128K2222")};
    answers["LST1"] = {Line("ue,V,mm,ue")};
    answers["LST2"] = {Line("1.000000,2.000000,3.000000,4.000000")};
    answers["CHK"] = {Line("0000")};
    answers["MON"] = {Line("+00001,+00002,-00003,+00004")};
    answers["FLN"] = {Line("003,097")};
    answers["MET"] = {Line("02")};
    answers["RTD"] = {Directory()};
    // The header is padded with '#' to the 100 bytes given for DATA0001.HED, and sent raw rather
    // than as a Line.
    std::string header = "[MEAS]\r\nSERIES=VIRTUAL\r\n";
    header.resize(100, '#');
    answers["HFL"] = {header};
    // The same recorded bytes for every meter: made once, copied for each.
    static const std::string data = [] {
        std::string bytes(70000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
        return bytes;
    }();
    // These are the 70000 bytes of the DATA0001.DAT entry; the values repeat every 256 positions.
    answers["DAT"] = {data};

    Km5534Api api;
    api.Close = &Zero;
    api.CloseDevice = &ZeroOf;
    api.CountDevices = &One;
    api.GetDeviceDescriptor = &Descriptor;
    api.GetReadTimeout = &VirtualMeter::GetReadTimeout;
    api.GetWriteTimeout = &Zero;
    api.ReadA = &VirtualMeter::ReadA;
    api.ReadB = &VirtualMeter::ReadB;
    api.ResetDevice = &ZeroOf;
    api.ResetPipe = &ResetPipe;
    api.SetReadTimeout = &VirtualMeter::SetReadTimeout;
    api.Status = &One;
    api.StopControl = &ZeroOf;
    api.StopRead = &ZeroOf;
    api.StopWrite = &ZeroOf;
    api.WriteA = &VirtualMeter::WriteA;
    api.WriteB = &WriteB;
    SetKm5534Api(api);
}

VirtualMeter::~VirtualMeter() {
    UnbindKm5534Library();
    gMeter = nullptr;
}

}  // namespace kmlink::testing
