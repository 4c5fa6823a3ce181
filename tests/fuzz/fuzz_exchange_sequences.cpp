// Several command procedures in a row against a scripted instrument on a virtual clock that may
// answer in time, late (after the read time-out), never, twice, or with bytes after its reply.
// Properties: a procedure that takes an answer (success or an instrument's error number) took the
// answer of its own exchange, never one left from an earlier exchange; after a failed exchange
// (a link failure or a reply that is no answer) nothing of any exchange is left on the link.
//
// Input: steps of four bytes: the procedure, the instrument's behaviour, the reply text, the delay.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "core/mdlGlobal.h"
#include "link/Km5534Api.h"
#include "link/mdlUSBCommand.h"
#include "platform/testing/Doubles.h"

namespace {

constexpr int32_t kSerial = 1234567;
constexpr int32_t kPacket = 64;
constexpr int32_t kQuietMs = kLinkQuietSeconds * 1000;

// One transfer on its way to the PC: when it arrives and which exchange sent it (-1: none).
struct Transfer {
    int64_t arrival;
    std::string bytes;
    int32_t exchange;
};

struct Instrument {
    int64_t now = 0;
    int64_t timeoutMs = 7000;
    int32_t exchange = 0;            // the exchange of the last command written
    std::deque<Transfer> pending;    // in arrival order
    std::vector<int32_t> answerOf;   // per ReadA of the running procedure: the transfer's exchange
    std::vector<int32_t> askedBy;    // ... and the exchange that was current then
    const uint8_t* script = nullptr;  // behaviour bytes of the next command
    size_t scriptLeft = 0;
    bool writeFails = false;
};

Instrument* gInstrument = nullptr;

const char* const kReplies[] = {
    "END", "ERR-21", "ERR-20", "ERR-10", "+00001,+00002,-00003,+00004", "ue,ue,ue,ue", "003,097", "01", "ERR",
    "1,26/12/14 09:30:00,00,0000,1234567,1.00,2.10", "0000", "#?@!GARBAGE!@",
};

std::string Packet(const std::string& line) {
    std::string p = line + "\r\n";
    if (p.size() % kPacket) p.append(kPacket - p.size() % kPacket, ' ');
    return p;
}

void Send(Instrument& in, int64_t arrival, std::string bytes, int32_t exchange) {
    if (!in.pending.empty() && in.pending.back().arrival > arrival) arrival = in.pending.back().arrival;
    in.pending.push_back({arrival, std::move(bytes), exchange});
}

// The next transfer within the read time-out, or nullptr after the time-out has passed.
Transfer* Wait(Instrument& in) {
    if (!in.pending.empty() && in.pending.front().arrival <= in.now + in.timeoutMs) {
        if (in.pending.front().arrival > in.now) in.now = in.pending.front().arrival;
        return &in.pending.front();
    }
    in.now += in.timeoutMs;
    return nullptr;
}

int32_t WriteA(int32_t device, const char* text, int32_t length) {
    Instrument& in = *gInstrument;
    if (device != 1) return -1001;
    ++in.exchange;
    uint8_t behaviour = 0, reply = 0, delay = 0;
    if (in.scriptLeft >= 3) {
        behaviour = in.script[0];
        reply = in.script[1];
        delay = in.script[2];
        in.script += 3;
        in.scriptLeft -= 3;
    }
    (void)text;
    if (in.writeFails) return -1007;
    const std::string answer = Packet(kReplies[reply % (sizeof kReplies / sizeof kReplies[0])]);
    // In time: before the read gives up. Late: after that, but before the link has been quiet
    // for the drain's quiet time.
    const int64_t inTime = in.now + delay * in.timeoutMs / 256;
    const int64_t late = in.now + in.timeoutMs + 1 + delay * (kQuietMs - 2) / 255;
    switch (behaviour % 6) {
        case 0: Send(in, inTime, answer, in.exchange); break;
        case 1: Send(in, late, answer, in.exchange); break;
        case 2: break;  // never
        case 3:         // twice
            Send(in, inTime, answer, in.exchange);
            Send(in, inTime, answer, in.exchange);
            break;
        case 4:  // bytes after the reply
            Send(in, inTime, answer, in.exchange);
            Send(in, inTime, Packet(kReplies[(reply / 16) % (sizeof kReplies / sizeof kReplies[0])]), -1);
            break;
        case 5:  // late and twice
            Send(in, late, answer, in.exchange);
            Send(in, late, answer, in.exchange);
            break;
    }
    return (length + 2 + kPacket - 1) / kPacket * kPacket;
}

int32_t ReadA(int32_t device, char* buffer) {
    Instrument& in = *gInstrument;
    if (device != 1) return -1001;
    Transfer* t = Wait(in);
    if (!t) return -1005;
    const int32_t received = static_cast<int32_t>(std::min<size_t>(t->bytes.size(), kPacket));
    in.answerOf.push_back(t->exchange);
    in.askedBy.push_back(in.exchange);
    std::string packet = t->bytes.substr(0, static_cast<size_t>(received));
    t->bytes.erase(0, static_cast<size_t>(received));
    if (t->bytes.empty()) in.pending.pop_front();
    for (int32_t p = 0; p < received; ++p) {
        buffer[p] = packet[static_cast<size_t>(p)];
        if (packet[static_cast<size_t>(p)] == '\n' && p > 0 && packet[static_cast<size_t>(p - 1)] == '\r') {
            buffer[p - 1] = '\0';
            return p - 1;
        }
    }
    return received;
}

int32_t ReadB(int32_t device, uint8_t* buffer, int32_t count) {
    Instrument& in = *gInstrument;
    if (device != 1) return -1001;
    if (count <= 0) return 0;
    Transfer* t = Wait(in);
    if (!t) return -1;
    const size_t n = std::min<size_t>(t->bytes.size(), static_cast<size_t>(count));
    std::memcpy(buffer, t->bytes.data(), n);
    t->bytes.erase(0, n);
    if (t->bytes.empty()) in.pending.pop_front();
    return static_cast<int32_t>(n);
}

int32_t SetReadTimeout(int32_t seconds) {
    gInstrument->timeoutMs = static_cast<int64_t>(seconds) * 1000;
    return seconds;
}
int32_t GetReadTimeout() { return static_cast<int32_t>(gInstrument->timeoutMs / 1000); }
int32_t Zero() { return 0; }
int32_t ZeroOf(int32_t) { return 0; }
int32_t One() { return 1; }
int32_t Descriptor(int32_t, uint8_t*) { return 0; }
int32_t ResetPipe(int32_t, int32_t) { return 0; }
int32_t WriteB(int32_t, const uint8_t*, int32_t n) { return n; }

kmlink::Km5534Api ScriptedApi() {
    kmlink::Km5534Api api;
    api.Close = &Zero;
    api.CloseDevice = &ZeroOf;
    api.CountDevices = &One;
    api.GetDeviceDescriptor = &Descriptor;
    api.GetReadTimeout = &GetReadTimeout;
    api.GetWriteTimeout = &Zero;
    api.ReadA = &ReadA;
    api.ReadB = &ReadB;
    api.ResetDevice = &ZeroOf;
    api.ResetPipe = &ResetPipe;
    api.SetReadTimeout = &SetReadTimeout;
    api.Status = &One;
    api.StopControl = &ZeroOf;
    api.StopRead = &ZeroOf;
    api.StopWrite = &ZeroOf;
    api.WriteA = &WriteA;
    api.WriteB = &WriteB;
    return api;
}

const std::vector<std::function<int32_t()>>& Procedures() {
    static const std::vector<std::function<int32_t()>> procedures = {
        [] { return SendSTA(1); },
        [] { return SendRTM(kSerial, "26/12/14 09:30:00"); },
        [] { return SendSET(kSerial, "40505050507070707CUUUU+010N000N000N000200U000128K2222"); },
        [] { return SendLST(kSerial, 1); },
        [] { return SendCHK(kSerial, 2); },
        [] { return SendBAL(kSerial, 1); },
        [] { return SendBAL(kSerial, 2); },
        [] { return SendMON(kSerial, 0); },
        [] { return SendRUN(kSerial); },
        [] { return SendHLT(kSerial); },
        [] { return SendFLN(kSerial); },
        [] { return SendMET(kSerial); },
        [] { return SendDMC(kSerial, 2, 1); },
        [] { return SendADJ(kSerial, 3, 12, 150); },
        [] { return SendPWE(1, 131072); },
    };
    return procedures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 256) return 0;
    platform::testing::ManualClock clock;
    platform::testing::ManualPump pump(&clock, 250);  // SendMON's waits pass on the manual clock
    platform::testing::ScriptedMessageBox box;
    Instrument instrument;
    gInstrument = &instrument;
    kmlink::SetKm5534Api(ScriptedApi());
    gMeters = {};
    gMeters[1].SerialNo = kSerial;
    gMeters[1].DevIndex = 1;
    gUsbBusy = 0;

    // Each step: the procedure, then the behaviour of every command it writes (three bytes each;
    // a procedure that writes more commands than the step gives meets an instrument that answers
    // "END" in time).
    size_t at = 0;
    for (int steps = 0; steps < 8 && at < size; ++steps) {
        const auto& run = Procedures()[data[at] % Procedures().size()];
        instrument.writeFails = (data[at] & 0x80) != 0 && (data[at] & 0x40) != 0;
        ++at;
        const size_t take = std::min<size_t>(size - at, 6);
        instrument.script = data + at;
        instrument.scriptLeft = take;
        at += take;
        instrument.answerOf.clear();
        instrument.askedBy.clear();

        const int32_t code = run();

        FUZZ_CHECK(gUsbBusy == 0);
        // An answer taken (success, or an instrument's error number) is its own exchange's.
        if (code >= 0 && code < kUnexpectedReply) {
            FUZZ_CHECK(!instrument.answerOf.empty());
            FUZZ_CHECK(instrument.answerOf.back() == instrument.askedBy.back());
        }
        // After a failed exchange nothing of any exchange is left on its way.
        if (code < 0 || code == kUnexpectedReply) FUZZ_CHECK(instrument.pending.empty());
        FUZZ_CHECK(instrument.timeoutMs == 7000);
    }
    kmlink::UnbindKm5534Library();
    gInstrument = nullptr;
    return 0;
}
