#include "link/mdlUSBCommand.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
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

// What is known about the link of one instrument of the current enumeration.
struct LinkState {
    bool unsure = false;
    std::string failedCommand;
    int32_t silenceSeconds = kNormalTimeoutSeconds;  // the read time-out in effect when it failed
    bool versionUp = false;       // the instrument was found in its version-up mode
    bool maybeVersionUp = false;  // the pending recovery must do with what that mode answers
    // Not back in step after a recovery: gone, as after an unplug, until the next enumeration.
    bool lost = false;
    // After a serial number write: the number written, or 0 when its outcome is unknown.
    std::optional<int32_t> writtenSerial;
    // The command written last, so that a question that checks the link is never one whose answer
    // a late copy of that command's answer could pass for.
    std::string lastRequest;
    // How often the link has been brought back in step (LinkRecoveries).
    uint64_t recoveries = 0;
};

std::map<int32_t, LinkState> gLinks;
uint64_t gLinksSession = 0;
std::function<void(bool)> gRecoveryNotice;
LinkRun* gInnermostRun = nullptr;

// The link states of the library's current enumeration; those of an earlier one are forgotten.
std::map<int32_t, LinkState>& Links() {
    if (gLinksSession != kmlink::LibrarySession()) {
        gLinks.clear();
        gLinksSession = kmlink::LibrarySession();
    }
    return gLinks;
}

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

// A model code as the recovery expects it: one or two digits, 0 to 3 (a check result has four).
bool IsModelCode(std::string_view line) {
    return line.size() <= 2 && AllDigits(line) && std::stoi(std::string(line)) <= 3;
}

// What a version-up instrument answers every request it does not know.
constexpr std::string_view kVersionUpRefusal = "ERR-22";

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

// The command about to be written to devIndex.
void NoteRequest(int32_t devIndex, std::string_view text) {
    if (devIndex >= 1) Links()[devIndex].lastRequest = std::string(text);
}

void MarkLost(int32_t devIndex) {
    for (int slot = 1; slot <= kMaxMeters; ++slot)
        if (gMeters[slot].DevIndex == devIndex) gMeters[slot].DevIndex = -1;
}

// How a line read during a recovery relates to its request.
enum class Match {
    Stale,     // not the request's answer
    Own,       // only the request can have been answered so
    Possible,  // the request's answer, or a stale one that reads the same
};

// The request that brings a link back in step, and how its answer is known.
struct Recovery {
    std::string request;
    std::function<Match(std::string_view)> judge;
};

Match OwnWhen(bool own) { return own ? Match::Own : Match::Stale; }

Recovery RecoveryFor(const LinkState& link, int32_t devIndex) {
    const std::string& failed = link.failedCommand;
    if (link.maybeVersionUp) {
        // A version-up instrument refuses all but MET and PWE with "ERR-22", as a stale answer may.
        const bool afterModel = failed.starts_with("MET");
        return {afterModel ? "LST1" : "MET", [afterModel](std::string_view line) {
                    if (line.starts_with(kVersionUpRefusal)) return Match::Possible;
                    return OwnWhen(afterModel ? IsUnitListAnswer(line) : IsModelCode(line));
                }};
    }
    if (failed.starts_with("STA"))
        return {"LST1", [](std::string_view line) { return OwnWhen(IsUnitListAnswer(line)); }};
    const int32_t serial = link.writtenSerial.value_or(SerialAtDevice(devIndex));
    return {"STA20", [serial](std::string_view line) { return OwnWhen(IsStatusLineOf(line, serial)); }};
}

// Sends `recovery`'s request and reads until its own answer, giving up once nothing has come for
// `silenceSeconds`; true when the link is in step. `stale` counts the bytes that came before that
// answer (waiting already, or read while waiting).
bool ResyncWith(int32_t devIndex, const Recovery& recovery, int32_t silenceSeconds, int32_t& code,
                int64_t* stale, bool notice) {
    // The window says it waits before the request goes out, so its line is right from the first
    // moment the instrument may be seen answering.
    std::function<void(bool)> noticeOf = notice ? gRecoveryNotice : nullptr;
    if (noticeOf) noticeOf(true);
    int64_t before = DrainLink(devIndex);
    const int32_t written =
        Km5534WriteA(devIndex, recovery.request.data(), static_cast<int32_t>(recovery.request.size()));
    if (written != FramedSize(recovery.request.size())) {
        if (noticeOf) noticeOf(false);
        code = written < 0 ? written : kWriteFailed;
        return false;
    }
    const int32_t timeout = Km5534GetReadTimeout();
    // Each read waits at most the silence that ends the recovery; every transfer that comes starts
    // that wait anew, so a long stale transfer on a slow link is read to its end.
    Km5534SetReadTimeout(std::max(silenceSeconds, 1));
    uint8_t* const sink = DrainBuffer();
    bool inStep = false;
    bool possible = false;
    for (int64_t reads = 0; reads < kResyncMaxReads; ++reads) {
        // The user stopped the run that waits here: no further read.
        if (reads > 0 && RunStoppedWith(devIndex)) break;
        const int32_t got = Km5534ReadB(devIndex, sink, kDrainReadBytes);
        if (got < 0) {
            // Silence after an answer that may have been the request's own: nothing more is owed.
            inStep = possible && got != kNotConnected;
            break;
        }
        const Match match = recovery.judge(FirstLine(sink, got));
        if (match == Match::Own) {
            inStep = true;
            break;
        }
        possible = possible || match == Match::Possible;
        // An empty transfer before the answer is one nobody asked for too.
        before += std::max(got, 1);
    }
    if (stale) *stale = before;
    Km5534SetReadTimeout(timeout);
    if (noticeOf) noticeOf(false);
    // A recovery the user cut short has not shown the instrument gone: the link stays marked, for
    // the next exchange after the run.
    code = inStep ? 0 : RunStoppedWith(devIndex) ? kRunStopped : kNotConnected;
    return inStep;
}

// Sends the request that brings the link back in step and reads until its own answer.
bool Resync(int32_t devIndex, const LinkState& link, int32_t& code, int64_t* stale = nullptr,
            bool notice = true) {
    return ResyncWith(devIndex, RecoveryFor(link, devIndex), link.silenceSeconds, code, stale, notice);
}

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
    CardCounts,     // FLN: a line holding "," that is not a status line
    Model,          // MET
};

// Inside a run a refusal, a line that is no answer or a read that timed out may be another
// exchange's doing (its reply, or a late reply that made this one's too late): the link is checked
// before the failure is blamed on the command. A failed write or a lost instrument says nothing of
// answers.
void ConfirmFailureInRun(int32_t devIndex, int32_t code) {
    if (code > 0 || code == kReadTimedOut) ConfirmRunFailure(devIndex);
}

int32_t ApplyRule(ReplyRule rule, const std::string& buffer, const std::string& line) {
    switch (rule) {
        case ReplyRule::Judge: return JudgeReply(line);
        case ReplyRule::KeepAny: gRecvText = buffer; return 0;
        case ReplyRule::KeepUnlessErr:
            if (line.starts_with("ERR")) return ErrNumber(line);
            gRecvText = buffer;
            return 0;
        case ReplyRule::CardCounts:
            // A status line holds commas too, but it is the answer to the status request (a copy
            // of it, sent twice), never the card counts.
            if (Contains(line, ",") && !IsStatusLineOf(line, 0)) {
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
    int32_t readTimeoutSeconds = 0;    // a read time-out of its own for this exchange (0: the one in force)
    bool runOfOne = false;             // outside a run the command is a run of one
};

int32_t RunCommand(int32_t devIndex, const std::string& text, const CommandOptions& opt,
                   std::string* lineRead = nullptr) {
    BusyScope busy;
    // A result the program shows stands only once the link has been seen in step after it: outside
    // any run the command is a run of one, ended by the same question as every run.
    std::optional<LinkRun> single;
    if (opt.runOfOne && !gInnermostRun) single.emplace();
    if (opt.readTimeoutSeconds > 0) Km5534SetReadTimeout(opt.readTimeoutSeconds);
    std::string buffer, line;
    int32_t code = Exchange(devIndex, text, buffer, line);
    if (opt.readTimeoutSeconds > 0) Km5534SetReadTimeout(kNormalTimeoutSeconds);
    const bool replied = code == 0;
    if (replied) {
        code = ApplyRule(opt.rule, buffer, line);
        // A line that is no answer to this command may be another exchange's, and its own answer
        // may still come. A model code other than the one asked about is an answer all the same.
        if (code == kUnexpectedReply && !(opt.rule == ReplyRule::Model && IsModelAnswer(line)))
            MarkLinkUnsure(devIndex, text);
        if (opt.silentErr >= 0 && code == opt.silentErr && line.starts_with("ERR")) code = 0;
        if (lineRead) *lineRead = line;
    }
    ConfirmFailureInRun(devIndex, code);
    // The run of one ended out of step: its one box has said so, and the answer is not this
    // command's to report.
    if (single && !single->finish()) return kUnexpectedReply;
    if (code != 0 && opt.box && !(opt.boxOnlyWithoutReply && replied)) ShowUsbError(code);
    return code;
}

int32_t Judged(int32_t serial, const std::string& text) { return RunCommand(GetDeviceIndex(serial), text, {}); }

// A command the user gives on its own (start, stop, trigger, the clock): the window shows its
// outcome at once, so outside a run it is confirmed as a run of one.
int32_t JudgedAlone(int32_t serial, const std::string& text) {
    CommandOptions opt;
    opt.runOfOne = true;
    return RunCommand(GetDeviceIndex(serial), text, opt);
}

int32_t Silent(int32_t devIndex, const std::string& text, ReplyRule rule, std::string* lineRead = nullptr) {
    CommandOptions opt;
    opt.rule = rule;
    opt.box = false;
    return RunCommand(devIndex, text, opt, lineRead);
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
    NoteRequest(devIndex, text);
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
    // A failure after the user stopped the run is the stop's own end, not an error; a run found out
    // of step says so itself, once.
    if (AnyRunStopped()) return;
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

int32_t SendRTM(int32_t serial, const std::string& clockText) { return JudgedAlone(serial, "RTM" + clockText); }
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
    CommandOptions opt;
    opt.rule = ReplyRule::KeepUnlessErr;
    // Some checks (the card write time) take far longer than an ordinary command.
    opt.readTimeoutSeconds = kChkTimeoutSeconds;
    return RunCommand(GetDeviceIndex(serial), "CHK" + Num(n), opt);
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
        NoteRequest(devIndex, text);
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

int32_t SendRUN(int32_t serial) { return JudgedAlone(serial, "RUN"); }
int32_t SendHLT(int32_t serial) { return JudgedAlone(serial, "HLT"); }
int32_t SendMTR(int32_t serial) { return JudgedAlone(serial, "MTR"); }
int32_t SendFLN(int32_t serial) {
    const int32_t devIndex = GetDeviceIndex(serial);
    std::string line;
    const int32_t code = Silent(devIndex, "FLN", ReplyRule::CardCounts, &line);
    // A status line read here was the status request's answer sent twice: the card counts are
    // still on their way. The link is brought back in step and they are asked for once more, so
    // that the poll shows what the card holds. Inside a run the run's own end deals with it.
    if (code == kUnexpectedReply && IsStatusLineOf(line, 0) && !RunAsked(devIndex))
        return Silent(devIndex, "FLN", ReplyRule::CardCounts);
    return code;
}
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
    // The write is a run: its "END" stands only once the instrument is seen in step after it.
    LinkRun run;
    log(text + " を送信しました。");
    std::string buffer, line;
    int32_t code = Exchange(kVersionUpDevice, text, buffer, line);
    if (code == 0) {
        log("測定器はｺﾏﾝﾄﾞを受け付けました。");
        code = JudgeReply(line);
        if (code == kUnexpectedReply) MarkLinkUnsure(kVersionUpDevice, text);
    }
    ConfirmFailureInRun(kVersionUpDevice, code);
    // A failure the check found to be another exchange's doing is not this write's to report: the
    // run's one box says the link was out of step.
    if (run.outOfStep()) code = kUnexpectedReply;
    if (code == 0) {
        // Until the answer is confirmed, the number the instrument reports is not known: any
        // status line answers the confirming question.
        Links()[kVersionUpDevice].writtenSerial = 0;
        if (run.finish()) {
            // The instrument answers status requests with its new number from now on.
            Links()[kVersionUpDevice].writtenSerial = value;
            log("ｼﾘｱﾙﾅﾝﾊﾞの書き込みに成功しました。");
            return 0;
        }
        code = kUnexpectedReply;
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

int32_t ConsoleExchange(int32_t devIndex, std::string_view text, std::array<uint8_t, 64>& reply) {
    BusyScope busy;
    if (const int32_t lost = ResyncLinkIfUnsure(devIndex); lost != 0) return lost;
    NoteRequest(devIndex, text);
    const int32_t written = Km5534WriteA(devIndex, text.data(), static_cast<int32_t>(text.size()));
    if (written != FramedSize(text.size())) return Unsure(devIndex, text, written < 0 ? written : kWriteFailed);
    const int32_t got = Km5534ReadB(devIndex, reply.data(), static_cast<int32_t>(reply.size()));
    if (got < 0) return Unsure(devIndex, text, got);
    if (got == 0) return Unsure(devIndex, text, kUnexpectedReply);
    return got;
}

int64_t DrainLink(int32_t devIndex) {
    if (devIndex < 1) return 0;  // no instrument: nothing to clear
    BusyScope busy;
    const int32_t timeout = Km5534GetReadTimeout();
    Km5534SetReadTimeout(0);
    uint8_t* const sink = DrainBuffer();
    int64_t discarded = 0;
    // Every transfer that has arrived is read and dropped; a read that finds nothing (or the
    // instrument gone) ends the drain. A transfer that has come only in part is read as far as it
    // came, and one caught before any of its bytes (or an empty one) still counts: something was
    // on its way that nobody asked for.
    for (int64_t reads = 0; reads < kResyncMaxReads; ++reads) {
        const int32_t got = Km5534ReadB(devIndex, sink, kDrainReadBytes);
        if (got < 0) break;
        discarded += std::max(got, 1);
    }
    Km5534SetReadTimeout(timeout);
    return discarded;
}

void MarkLinkUnsure(int32_t devIndex, std::string_view failedCommand, LinkMode mode) {
    if (devIndex < 1) return;  // no instrument: nothing to bring back
    LinkState& link = Links()[devIndex];
    link.unsure = true;
    link.failedCommand = std::string(failedCommand);
    // The instrument is given as long to fall silent as it was given to answer.
    link.silenceSeconds = std::max(Km5534GetReadTimeout(), 1);
    // Only the version-up mode takes a program write.
    if (failedCommand.starts_with("PWE")) link.versionUp = true;
    link.maybeVersionUp = link.versionUp || mode == LinkMode::MaybeVersionUp;
    // A serial number write that may or may not have been carried out: any status line will do.
    if (failedCommand.starts_with("SLN")) link.writtenSerial = 0;
}

bool LinkUnsure(int32_t devIndex) {
    const auto& links = Links();
    const auto link = links.find(devIndex);
    return link != links.end() && link->second.unsure;
}

namespace {

// Marks a link whose state is in doubt though no exchange failed (bytes nobody asked for, or the
// end of a run that wants its last answers confirmed).
void MarkUnasked(LinkState& link) {
    link.unsure = true;
    link.failedCommand.clear();
    link.silenceSeconds = std::max(Km5534GetReadTimeout(), 1);
    link.maybeVersionUp = link.versionUp;
}

// Brings a marked link back in step; 0, or the failure after which the instrument is lost. `stale`
// counts the bytes that came before the answer that brought it back.
int32_t Recover(int32_t devIndex, LinkState& link, int64_t* stale = nullptr, bool notice = true) {
    BusyScope busy;
    ++link.recoveries;
    int32_t code = 0;
    if (!Resync(devIndex, link, code, stale, notice)) {
        if (code == kRunStopped) return code;  // not given up: only left for later
        link.lost = true;
        MarkLost(devIndex);
        return code;
    }
    link.unsure = false;
    // Bytes that came with the answer (sent twice, or something after it) are no one's answer.
    DrainLink(devIndex);
    NoteLinkConfirmed(devIndex);
    return 0;
}

enum class Confirmed { InStep, Doubt, Failed, Stopped };

// Asks an instrument whose link is thought in step one question whose answer no other exchange can
// have given, and reads it as the next exchange: the answers taken before it were their exchanges'
// own only when that answer is the first thing that comes. The question is the status request,
// answered by a status line with the instrument's serial number, or the unit list when the status
// request was the command before (a late copy of its answer would read as the status line). A
// link already marked unsure is brought back by the next exchange; the version-up mode has no
// question whose answer is unmistakable, so its link is not asked.
Confirmed ConfirmLink(int32_t devIndex) {
    if (devIndex < 1) return Confirmed::InStep;
    LinkState& link = Links()[devIndex];
    // A lost instrument has had its box, and a marked link the failure that marked it.
    if (link.lost || link.unsure || link.versionUp) return Confirmed::InStep;
    // The question is chosen as after a failure of the last command written.
    link.unsure = true;
    link.failedCommand = link.lastRequest;
    link.silenceSeconds = std::max(Km5534GetReadTimeout(), 1);
    link.maybeVersionUp = false;
    int64_t stale = 0;
    // The question is the link's own business: no window says it waits for the instrument.
    const int32_t code = Recover(devIndex, link, &stale, false);
    if (code == kRunStopped) return Confirmed::Stopped;
    if (code != 0) return Confirmed::Failed;
    return stale > 0 ? Confirmed::Doubt : Confirmed::InStep;
}

}  // namespace

uint64_t LinkRecoveries(int32_t devIndex) {
    const auto& links = Links();
    const auto link = links.find(devIndex);
    return link == links.end() ? 0 : link->second.recoveries;
}

bool AnswersConfirmed(int32_t devIndex) { return ConfirmLink(devIndex) == Confirmed::InStep; }

bool WriteAnswerConfirmed(int32_t devIndex) {
    if (devIndex < 1) return false;
    LinkState& link = Links()[devIndex];
    if (link.lost || link.unsure) return false;
    BusyScope busy;
    // In the order the instrument answers, only the answers of the write (and copies of them) can
    // come before this question's; a refusal "ERR-22" is what a KM-5534-family instrument in its
    // version-up mode answers it, and nothing the write is answered with.
    const Recovery question{"MET", [](std::string_view line) {
                                return OwnWhen(IsModelCode(line) || line.starts_with(kVersionUpRefusal));
                            }};
    // Until its answer has come the link is in doubt, as while any recovery asks.
    link.unsure = true;
    NoteRequest(devIndex, question.request);
    ++link.recoveries;
    int32_t code = 0;
    int64_t stale = 0;
    if (!ResyncWith(devIndex, question, std::max(Km5534GetReadTimeout(), 1), code, &stale, false)) {
        // No answer to the question: what the instrument still sends is for the next exchange to
        // read past.
        MarkLinkUnsure(devIndex, question.request, LinkMode::MaybeVersionUp);
        return false;
    }
    link.unsure = false;
    // Bytes that came with the answer (sent twice) are no one's answer.
    DrainLink(devIndex);
    return stale == 0;
}

bool LinkQuietBeforeCommit(int32_t devIndex) {
    if (devIndex < 1) return false;
    LinkState& link = Links()[devIndex];
    if (link.lost || link.unsure) return false;
    if (DrainLink(devIndex) == 0) return true;
    // Bytes nobody asked for: an answer taken before them may have been another exchange's, and
    // more of them may be on the way.
    MarkUnasked(link);
    return false;
}

void ConfirmRunFailure(int32_t devIndex) {
    if (devIndex < 1 || !RunAsked(devIndex)) return;
    LinkState& link = Links()[devIndex];
    if (link.lost) return;
    Confirmed confirmed = Confirmed::InStep;
    if (link.unsure) {
        // A line that was no answer: if the command's own answer is still to come, it was another
        // exchange's reply.
        int64_t stale = 0;
        const int32_t code = Recover(devIndex, link, &stale);
        if (code == 0 && stale > 0) confirmed = Confirmed::Doubt;
    } else {
        confirmed = ConfirmLink(devIndex);
    }
    if (confirmed == Confirmed::Doubt || confirmed == Confirmed::Failed) MarkRunsOutOfStep(devIndex);
}

namespace {

// 0 when the link is in step; `exchangeFollows`: an exchange whose answer the live runs take
// begins once it is.
int32_t ResyncLink(int32_t devIndex, bool exchangeFollows) {
    if (devIndex < 1) return 0;  // the library refuses the exchange itself
    LinkState& link = Links()[devIndex];
    if (link.lost) return kNotConnected;
    if (RunStoppedWith(devIndex)) return kRunStopped;
    if (exchangeFollows) {
        NoteRunAsks(devIndex);
        link.lastRequest.clear();
    }
    bool stray = false;
    if (!link.unsure) {
        if (DrainLink(devIndex) == 0) {
            if (exchangeFollows) NoteRunExchange(devIndex, false);
            return 0;
        }
        // Bytes nobody asked for: the link is out of step, and more of them may be on the way.
        MarkUnasked(link);
        stray = true;
    }
    const int32_t code = Recover(devIndex, link);
    if (code == 0) NoteRunExchange(devIndex, stray, exchangeFollows);
    // A run that has just learnt that an answer it took may not have been its own sends nothing
    // more: it ends with the one box that says so.
    if (code == 0 && stray && RunStoppedWith(devIndex)) return kRunStopped;
    return code;
}

}  // namespace

int32_t ResyncLinkIfUnsure(int32_t devIndex) {
    return ResyncLink(devIndex, true);
}

void SetLinkVersionUp(int32_t devIndex, bool versionUp) {
    if (devIndex >= 1) Links()[devIndex].versionUp = versionUp;
}

void ForgetLinkMarks() { Links().clear(); }

std::string WaitingForInstrumentText() {
    return gLangOffset == 0 ? "KM-5568の応答を待っています..." : "Waiting for the KM-5568 to answer...";
}

LinkRecoveryNotice::LinkRecoveryNotice(std::function<void(bool)> waiting) : previous_(std::move(gRecoveryNotice)) {
    gRecoveryNotice = std::move(waiting);
}

LinkRecoveryNotice::~LinkRecoveryNotice() { gRecoveryNotice = std::move(previous_); }

LinkRun::LinkRun() : outer_(gInnermostRun) { gInnermostRun = this; }

LinkRun::~LinkRun() {
    // A run that ends without asking for its end (an early return) is confirmed all the same; one
    // left by an exception sends nothing more. A failure of the confirming exchange itself ends
    // nothing but the run: a destructor must not throw.
    if (std::uncaught_exceptions() == 0) {
        try {
            finish();
        } catch (...) {
        }
    }
    gInnermostRun = outer_;
}

void NoteRunExchange(int32_t devIndex, bool strayFound, bool answerFollows) {
    for (LinkRun* run = gInnermostRun; run; run = run->outer_) {
        const bool used = std::find(run->used_.begin(), run->used_.end(), devIndex) != run->used_.end();
        if (strayFound && used) run->outOfStep_ = true;
        if (!answerFollows) continue;
        if (!used) run->used_.push_back(devIndex);
        if (std::find(run->unconfirmed_.begin(), run->unconfirmed_.end(), devIndex) == run->unconfirmed_.end())
            run->unconfirmed_.push_back(devIndex);
    }
}

void NoteLinkConfirmed(int32_t devIndex) {
    for (LinkRun* run = gInnermostRun; run; run = run->outer_) std::erase(run->unconfirmed_, devIndex);
}

void NoteRunAsks(int32_t devIndex) {
    for (LinkRun* run = gInnermostRun; run; run = run->outer_)
        if (std::find(run->asked_.begin(), run->asked_.end(), devIndex) == run->asked_.end())
            run->asked_.push_back(devIndex);
}

bool RunStoppedWith(int32_t devIndex) {
    for (const LinkRun* run = gInnermostRun; run; run = run->outer_)
        if ((run->stopRequested_ || run->outOfStep_) && std::find(run->asked_.begin(), run->asked_.end(), devIndex) != run->asked_.end())
            return true;
    return false;
}

bool AnyRunStopped() {
    for (const LinkRun* run = gInnermostRun; run; run = run->outer_)
        if (run->stopRequested_ || run->outOfStep_) return true;
    return false;
}

bool RunAsked(int32_t devIndex) {
    for (const LinkRun* run = gInnermostRun; run; run = run->outer_)
        if (run->asks(devIndex)) return true;
    return false;
}

void MarkRunsOutOfStep(int32_t devIndex) {
    for (LinkRun* run = gInnermostRun; run; run = run->outer_)
        if (run->asks(devIndex)) run->outOfStep_ = true;
}

bool LinkRun::asks(int32_t devIndex) const {
    return std::find(asked_.begin(), asked_.end(), devIndex) != asked_.end();
}

bool LinkRun::confirmInStep() {
    if (ended_ || outOfStep_ || stopRequested_) return !outOfStep_;
    ended_ = true;
    // Every instrument whose answers the run took since its link was last seen in step is asked
    // once; the list shrinks as each is confirmed.
    const std::vector<int32_t> devices = unconfirmed_;
    for (const int32_t devIndex : devices) {
        if (outOfStep_ || stopRequested_) break;
        const Confirmed confirmed = ConfirmLink(devIndex);
        if (confirmed == Confirmed::Doubt || confirmed == Confirmed::Failed) MarkRunsOutOfStep(devIndex);
    }
    return !outOfStep_;
}

bool LinkRun::finish() {
    const bool inStep = confirmInStep();
    if (outOfStep_ && !stopRequested_ && !boxShown_) ShowLinkOutOfStep();
    return inStep;
}

void NoteLinkOutOfStepShown() {
    // One box for every live run: an outer run that also ends out of step says it no second time.
    for (LinkRun* run = gInnermostRun; run; run = run->outer_) run->boxShown_ = true;
}

void ShowLinkOutOfStep() {
    NoteLinkOutOfStepShown();
    platform::MsgBox(GetText(381), GetText(619), platform::MsgIcon::Exclamation, platform::MsgButtons::Ok);
}

bool InstrumentLostInRun(int32_t serial, int32_t code) {
    if (code == 0) return false;
    const int32_t devIndex = GetDeviceIndex(serial);
    if (devIndex < 1 || RunStoppedWith(devIndex)) return true;
    // A refusal leaves the link in step: the instrument is there.
    if (!LinkUnsure(devIndex)) return false;
    return ResyncLink(devIndex, false) != 0;
}
