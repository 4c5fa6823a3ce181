#include "link/mdlUSBCommand.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "core/mdlTexts.h"
#include "core/mdlWait.h"
#include "link/Km5534Api.h"
#include "link/mdlMeterFields.h"
#include "platform/Services.h"

using namespace usbcmd_detail;

namespace {

constexpr int32_t kCounterLimit = 2000000000;
constexpr int32_t kChkTimeoutSeconds = 60;
constexpr int32_t kNormalTimeoutSeconds = 7;
constexpr int32_t kSerialDigits = 7;
constexpr int16_t kBalanceAlreadyDone = 20;  // BAL: the instrument's error 20 is no failure
constexpr int32_t kVersionUpDevice = 1;      // SLN and PWE go to the one attached instrument
constexpr int32_t kDrainReadBytes = 65536;   // one read takes a whole data block

std::function<void(const std::array<std::string, 4>&)> gCommErrDisplay;

// Where drained bytes are read to: one block, made once and never cleared, since every exchange
// drains the link first and only the bytes a read returns are ever looked at.
uint8_t* DrainBuffer() {
    static const std::unique_ptr<uint8_t[]> sink(new uint8_t[kDrainReadBytes]);
    return sink.get();
}

int32_t FramedSize(size_t length) { return static_cast<int32_t>((length + 2 + 63) / 64 * 64); }

// A failed exchange may have left (part of) a reply on its way: the next exchange with the
// instrument first brings the link back in step.
int32_t Unsure(int32_t devIndex, std::string_view text, int32_t code) {
    MarkLinkUnsure(devIndex, text);
    return code;
}

// The instruments whose link may hold stale answers, with the command that failed on each.
std::map<int32_t, std::string> gUnsureLinks;

constexpr int32_t kStatusSerialFirst = 30;  // characters 30-36 of a status line: the serial number
constexpr int32_t kSerialDigitsInStatus = 7;
constexpr int64_t kResyncMaxReads = 1 << 16;  // 4 GiB of stale data: an instrument that never stops

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The serial number of the instrument behind devIndex, 0 when no slot holds a known one (during
// the connection sequence).
int32_t SerialAtDevice(int32_t devIndex) {
    for (int slot = 1; slot <= kMaxMeters; ++slot)
        if (gMeters[slot].DevIndex == devIndex && gMeters[slot].SerialNo != kNoSerial)
            return gMeters[slot].SerialNo;
    return 0;
}

// A status line: the state number in characters 1-2 and seven digits of serial number in
// characters 30-36 (that serial when one is known).
bool IsStatusLineOf(std::string_view line, int32_t serial) {
    if (line.size() < static_cast<size_t>(kStatusSerialFirst - 1 + kSerialDigitsInStatus)) return false;
    if (!AllDigits(line.substr(0, 2)) || line[2] != ',') return false;
    const std::string_view digits = line.substr(kStatusSerialFirst - 1, kSerialDigitsInStatus);
    if (!AllDigits(digits)) return false;
    return serial == 0 || std::stoi(std::string(digits)) == serial;
}

// A model code: digits only.
bool IsModelAnswer(std::string_view line) { return AllDigits(line); }

// The unit list: four items, so exactly three commas (a status line holds six), and no refusal.
bool IsUnitListAnswer(std::string_view line) {
    return std::count(line.begin(), line.end(), ',') == 3 && !line.starts_with("ERR");
}

// The first line of a transfer, without its CR LF; empty when the transfer holds no line end
// within one packet.
std::string_view FirstLine(const uint8_t* bytes, int32_t count) {
    const std::string_view packet(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::min(count, 64)));
    const size_t end = packet.find("\r\n");
    return end == std::string_view::npos ? std::string_view() : packet.substr(0, end);
}

void MarkLost(int32_t devIndex) {
    for (int slot = 1; slot <= kMaxMeters; ++slot)
        if (gMeters[slot].DevIndex == devIndex) gMeters[slot].DevIndex = -1;
}

// Sends the resynchronising request and reads until its own answer; true when it came in time.
bool Resync(int32_t devIndex, const std::string& failedCommand, int32_t& code) {
    const bool afterStatus = failedCommand.starts_with("STA");
    const std::string request = afterStatus ? "LST1" : "STA20";
    const int32_t serial = SerialAtDevice(devIndex);
    DrainLink(devIndex, 0);
    const int32_t written = Km5534WriteA(devIndex, request.data(), static_cast<int32_t>(request.size()));
    if (written != FramedSize(request.size())) {
        code = written < 0 ? written : kWriteFailed;
        return false;
    }
    const int32_t timeout = Km5534GetReadTimeout();
    platform::Clock& clock = platform::clock();
    const int64_t start = clock.monotonicMs();
    int64_t waitedSeconds = 0;  // the time-outs alone bound the wait even where the clock stands still
    uint8_t* const sink = DrainBuffer();
    bool found = false;
    code = kNotConnected;
    for (int64_t reads = 0; reads < kResyncMaxReads; ++reads) {
        const int64_t elapsedSeconds = std::max<int64_t>((clock.monotonicMs() - start) / 1000, waitedSeconds);
        const int64_t left = kLinkResyncLimitSeconds - elapsedSeconds;
        if (left <= 0) break;
        const int32_t wait = static_cast<int32_t>(std::clamp<int64_t>(left, 1, std::max(timeout, 1)));
        Km5534SetReadTimeout(wait);
        const int32_t got = Km5534ReadB(devIndex, sink, kDrainReadBytes);
        if (got < 0) {
            // A time-out costs its wait; an instrument that is gone fails at once, and again.
            if (got == kNotConnected) break;
            waitedSeconds += wait;
            continue;
        }
        const std::string_view line = FirstLine(sink, got);
        if (afterStatus ? IsUnitListAnswer(line) : IsStatusLineOf(line, serial)) {
            found = true;
            break;
        }
    }
    Km5534SetReadTimeout(timeout);
    if (found) code = 0;
    return found;
}

// Commands of the version-up mode: the instrument answers no status request there.
bool VersionUpCommand(std::string_view text) { return text.starts_with("PWE"); }

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

void BumpCounter(int32_t& counter) {
    // The counters only inform; they start again rather than overflow.
    if (counter >= kCounterLimit) counter = 0;
    else ++counter;
}

// How a procedure treats a reply line that came back.
enum class ReplyRule {
    Judge,          // "END" -> 0, "ERR" -> its number, else 100
    KeepAny,        // every line is kept in gRecvText (STA)
    KeepUnlessErr,  // CHK, LST
    KeepWithComma,  // FLN
    Model,          // MET
};

int32_t ApplyRule(ReplyRule rule, const std::string& buffer, const std::string& line) {
    switch (rule) {
        case ReplyRule::Judge: return JudgeReply(line);
        case ReplyRule::KeepAny: gRecvText = buffer; return 0;
        case ReplyRule::KeepUnlessErr:
            if (line.starts_with("ERR")) return ErrNumber(line);
            gRecvText = buffer;
            return 0;
        case ReplyRule::KeepWithComma:
            if (Contains(line, ",")) {
                gRecvText = buffer;
                return 0;
            }
            return line.starts_with("ERR") ? ErrNumber(line) : kUnexpectedReply;
        case ReplyRule::Model:
            if (Contains(line, "01")) {
                gRecvText = "01";
                return 0;
            }
            return line.starts_with("ERR") ? ErrNumber(line) : kUnexpectedReply;
    }
    return kUnexpectedReply;
}

struct CommandOptions {
    ReplyRule rule = ReplyRule::Judge;
    bool box = true;
    bool boxOnlyWithoutReply = false;  // LST: a reply line of any content is no failure to show
    int32_t silentErr = -1;            // an "ERR" number that counts as success
};

int32_t RunCommand(int32_t devIndex, const std::string& text, const CommandOptions& opt) {
    BusyScope busy;
    std::string buffer, line;
    int32_t code = Exchange(devIndex, text, buffer, line);
    const bool replied = code == 0;
    if (replied) {
        code = ApplyRule(opt.rule, buffer, line);
        // A line that is no answer to this command may be another exchange's, and its own answer
        // may still come. A model code other than the one asked about is an answer all the same.
        if (code == kUnexpectedReply && !(opt.rule == ReplyRule::Model && IsModelAnswer(line)))
            MarkLinkUnsure(devIndex, text);
        if (opt.silentErr >= 0 && code == opt.silentErr && line.starts_with("ERR")) code = 0;
    }
    if (code != 0 && opt.box && !(opt.boxOnlyWithoutReply && replied)) ShowUsbError(code);
    return code;
}

int32_t Judged(int32_t serial, const std::string& text) { return RunCommand(GetDeviceIndex(serial), text, {}); }

int32_t Silent(int32_t devIndex, const std::string& text, ReplyRule rule) {
    CommandOptions opt;
    opt.rule = rule;
    opt.box = false;
    return RunCommand(devIndex, text, opt);
}

std::string Num(int32_t v) { return std::to_string(v); }

// The wait before a retry serves the user; false when the end of the program was asked meanwhile:
// an ending program retries nothing.
bool WaitToRetry(double seconds) {
    WaitSeconds(seconds);
    return !ProgramStopping();
}

}  // namespace

namespace usbcmd_detail {

BusyScope::BusyScope() : previous_(gUsbBusy) { gUsbBusy = 1; }
BusyScope::~BusyScope() { gUsbBusy = previous_; }

int32_t ErrNumber(std::string_view line) {
    int32_t n = 0;
    // "ERR-" and two digits; the instrument's numbers start at 10, so "00" is no success either.
    if (line.size() < 6 || !ParseFieldNumber(line.substr(4, 2), n) || n == 0) return kUnexpectedReply;
    return n;
}

int32_t JudgeReply(std::string_view line) {
    if (Contains(line, "END")) return 0;
    if (line.starts_with("ERR")) return ErrNumber(line);
    return kUnexpectedReply;
}

int32_t Exchange(int32_t devIndex, std::string_view text, std::string& buffer, std::string& line) {
    if (const int32_t lost = ResyncLinkIfUnsure(devIndex); lost != 0) return lost;
    const int32_t written = Km5534WriteA(devIndex, text.data(), static_cast<int32_t>(text.size()));
    // Anything but the whole framed packet is a failed write; a short count must not pass for an
    // instrument error number.
    if (written != FramedSize(text.size())) return Unsure(devIndex, text, written < 0 ? written : kWriteFailed);

    std::string reply(kReplyBufferLength, ' ');
    const int32_t got = Km5534ReadA(devIndex, reply.data());
    if (got < 0) return Unsure(devIndex, text, got);
    // An empty line says nothing, least of all "done".
    if (got == 0) return Unsure(devIndex, text, kUnexpectedReply);
    buffer = std::move(reply);
    line = buffer.substr(0, static_cast<size_t>(std::min(got, kReplyBufferLength)));
    return 0;
}

}  // namespace usbcmd_detail

int32_t GetDeviceIndex(int32_t serial) {
    for (int slot = 1; slot <= kMaxMeters; ++slot)
        if (gMeters[slot].SerialNo == serial) return gMeters[slot].DevIndex;
    // An unknown serial must not reach whichever instrument happens to be device 1.
    return -1;
}

void ShowUsbError(int32_t code) {
    platform::MsgBox(GetMeterErrorText(code), GetText(619), platform::MsgIcon::Exclamation, platform::MsgButtons::Ok);
}

std::array<std::string, 4> CommErrLabelTexts() {
    return {"Reconnect = " + Num(gReconnectCount), "Send = " + Num(gSendErrCount), "Recive = " + Num(gRecvErrCount),
            "Content = " + Num(gContentErrCount)};
}

void SetCommErrDisplay(std::function<void(const std::array<std::string, 4>&)> display) {
    gCommErrDisplay = std::move(display);
}

void ShowCommErrCounts() {
    if (gCommErrDisplay) gCommErrDisplay(CommErrLabelTexts());
}

int32_t SendSTA(int32_t devIndex) {
    // The status command is the first five characters of "STA200".
    return Silent(devIndex, "STA20", ReplyRule::KeepAny);
}

int32_t SendRTM(int32_t serial, const std::string& clockText) { return Judged(serial, "RTM" + clockText); }
int32_t SendSET(int32_t serial, const std::string& settingsString) { return Judged(serial, "SET" + settingsString); }
int32_t SendUNT(int32_t serial, const std::string& unitList) { return Judged(serial, "UNT" + unitList); }
int32_t SendCEF(int32_t serial, const std::string& coeffList) { return Judged(serial, "CEF" + coeffList); }

int32_t SendLST(int32_t serial, int32_t n) {
    CommandOptions opt;
    // An "ERR-nn" line is the instrument refusing the request, not its settings: a failure to the
    // caller, kept out of gRecvText.
    opt.rule = ReplyRule::KeepUnlessErr;
    opt.boxOnlyWithoutReply = true;
    return RunCommand(GetDeviceIndex(serial), "LST" + Num(n), opt);
}

int32_t SendCHK(int32_t serial, int16_t n) {
    // Some checks (the card write time) take far longer than an ordinary command.
    Km5534SetReadTimeout(kChkTimeoutSeconds);
    int32_t code;
    {
        BusyScope busy;
        std::string buffer, line;
        code = Exchange(GetDeviceIndex(serial), "CHK" + Num(n), buffer, line);
        if (code == 0) code = ApplyRule(ReplyRule::KeepUnlessErr, buffer, line);
        if (code == kUnexpectedReply) MarkLinkUnsure(GetDeviceIndex(serial), "CHK");
        Km5534SetReadTimeout(kNormalTimeoutSeconds);
        if (code != 0) ShowUsbError(code);
    }
    return code;
}

int32_t SendBAL(int32_t serial, int16_t channel) {
    CommandOptions opt;
    opt.silentErr = kBalanceAlreadyDone;
    return RunCommand(GetDeviceIndex(serial), "BAL" + Num(channel), opt);
}

int32_t SendMON(int32_t serial, int16_t n) {
    BusyScope busy;
    const int32_t devIndex = GetDeviceIndex(serial);
    const std::string text = "MON" + Num(n);
    bool linkRetried = false;
    bool contentRetried = false;
    for (;;) {
        // A command run during a wait may have cleared the flag; this exchange is busy again.
        gUsbBusy = 1;
        if (ResyncLinkIfUnsure(devIndex) != 0) return kMonFailed;
        const int32_t written = Km5534WriteA(devIndex, text.data(), static_cast<int32_t>(text.size()));
        if (written != FramedSize(text.size())) {
            MarkLinkUnsure(devIndex, text);
            if (linkRetried) return kMonFailed;
            if (!WaitToRetry(1.0)) return kMonFailed;
            linkRetried = true;
            BumpCounter(gSendErrCount);
            ShowCommErrCounts();
            continue;
        }
        std::string reply(kReplyBufferLength, ' ');
        const int32_t got = Km5534ReadA(devIndex, reply.data());
        if (got < 0) {
            MarkLinkUnsure(devIndex, text);
            if (linkRetried) return kMonFailed;
            if (!WaitToRetry(1.0)) return kMonFailed;
            linkRetried = true;
            BumpCounter(gRecvErrCount);
            ShowCommErrCounts();
            continue;
        }
        // An empty line came over a working link: it is bad content, not a link failure.
        if (got > 0 && (reply[0] == '+' || reply[0] == '-')) {
            gRecvText = std::move(reply);
            return 0;
        }
        MarkLinkUnsure(devIndex, text);
        if (contentRetried) return kUnexpectedReply;
        if (!WaitToRetry(15.0)) return kUnexpectedReply;
        contentRetried = true;
        BumpCounter(gContentErrCount);
        ShowCommErrCounts();
    }
}

int32_t SendRUN(int32_t serial) { return Judged(serial, "RUN"); }
int32_t SendHLT(int32_t serial) { return Judged(serial, "HLT"); }
int32_t SendMTR(int32_t serial) { return Judged(serial, "MTR"); }
int32_t SendFLN(int32_t serial) { return Silent(GetDeviceIndex(serial), "FLN", ReplyRule::KeepWithComma); }
int32_t SendFMT(int32_t serial) { return Judged(serial, "FMT"); }
int32_t SendMET(int32_t serial) { return Silent(GetDeviceIndex(serial), "MET", ReplyRule::Model); }

int32_t SendDMC(int32_t serial, int16_t channel, int16_t value) {
    return Judged(serial, "DMC" + Num(channel) + "," + Num(value));
}

int32_t SendCAL(int32_t serial, int16_t n) { return Judged(serial, "CAL" + Num(n)); }

int32_t WriteSerialNumber(const std::string& serialText, const std::function<void(const std::string&)>& appendLog) {
    auto log = [&](const std::string& s) {
        if (appendLog) appendLog(s + "\r\n");
    };
    // The instrument takes exactly seven digits; a sign, a longer number or letters would be cut
    // or garbled into some other serial number.
    int32_t value = 0;
    if (serialText.empty() || serialText.size() > kSerialDigits || !ParseFieldNumber(serialText, value))
        return kBadArgument;
    const std::string digits = std::string(kSerialDigits - serialText.size(), '0') + serialText;
    const std::string text = "SLN" + digits;

    BusyScope busy;
    log(text + " を送信しました。");
    std::string buffer, line;
    int32_t code = Exchange(kVersionUpDevice, text, buffer, line);
    if (code == 0) {
        log("測定器はｺﾏﾝﾄﾞを受け付けました。");
        code = JudgeReply(line);
        if (code == kUnexpectedReply) MarkLinkUnsure(kVersionUpDevice, text);
    }
    if (code == 0) {
        log("ｼﾘｱﾙﾅﾝﾊﾞの書き込みに成功しました。");
        return 0;
    }
    ShowUsbError(code);
    log("通信ｴﾗｰが発生しました。");
    return code;
}

int32_t SendADJ(int32_t serial, int16_t channel, int16_t item, int32_t value) {
    std::string text = "ADJ" + Num(channel) + "," + Num(item);
    if (value != kAdjNoValue) text += "," + Num(value);
    return Silent(GetDeviceIndex(serial), text, ReplyRule::Judge);
}

int32_t SendPWE(int16_t part, int32_t imageSize) {
    // The ten digits are the image length in 64-byte units: 2048 x 64 = 131072, 6144 x 64 = 393216.
    const std::string head = imageSize == kPwePartImageSize ? "PWE0000002048," : "PWE0000006144,";
    return Silent(kVersionUpDevice, head + Num(part), ReplyRule::Judge);
}

int64_t DrainLink(int32_t devIndex, int32_t quietSeconds) {
    if (devIndex < 1) return 0;  // no instrument: nothing to clear
    BusyScope busy;
    const int32_t timeout = Km5534GetReadTimeout();
    Km5534SetReadTimeout(quietSeconds);
    uint8_t* const sink = DrainBuffer();
    int64_t discarded = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kLinkDrainLimitSeconds);
    // Every transfer that still comes is read and dropped; a read that times out (the link has been
    // quiet) or finds the instrument gone ends the drain.
    while (std::chrono::steady_clock::now() < limit) {
        const int32_t got = Km5534ReadB(devIndex, sink, kDrainReadBytes);
        if (got < 0) break;
        discarded += got;
    }
    Km5534SetReadTimeout(timeout);
    return discarded;
}

void MarkLinkUnsure(int32_t devIndex, std::string_view failedCommand) {
    if (devIndex < 1) return;  // no instrument: nothing to bring back
    if (VersionUpCommand(failedCommand)) {
        SettleLinkByQuiet(devIndex);
        return;
    }
    gUnsureLinks[devIndex] = std::string(failedCommand);
}

void SettleLinkByQuiet(int32_t devIndex) {
    gUnsureLinks.erase(devIndex);
    DrainLink(devIndex);
}

bool LinkUnsure(int32_t devIndex) { return gUnsureLinks.contains(devIndex); }

int32_t ResyncLinkIfUnsure(int32_t devIndex) {
    if (devIndex < 1) return 0;  // the library refuses the exchange itself
    const auto unsure = gUnsureLinks.find(devIndex);
    if (unsure == gUnsureLinks.end()) {
        DrainLink(devIndex, 0);
        return 0;
    }
    BusyScope busy;
    int32_t code = 0;
    if (!Resync(devIndex, unsure->second, code)) {
        MarkLost(devIndex);
        return code;
    }
    gUnsureLinks.erase(devIndex);
    // Bytes that came with the answer (sent twice, or something after it) are no one's answer.
    DrainLink(devIndex, 0);
    return 0;
}

void ForgetLinkMarks() { gUnsureLinks.clear(); }
