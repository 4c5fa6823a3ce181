// Several command procedures, card transfers and model detections in a row against one instrument
// on a virtual clock that answers each command in time, late (any time up to 30 s after the write,
// past the read time-out and past the silence that ends a recovery), never, twice, or with bytes
// after its answer; the answer itself is chosen too (a refusal, another command's answer, garbage,
// a cut block).
// Properties, for every procedure:
//   - an answer it takes (a code from 0 to 100, or a whole transfer) is the answer to its own
//     command, never one left from an earlier exchange;
//   - its judgement of that answer is the rule of its command ("ERR-21" gives 21, "END" gives 0,
//     a refusal is never success, a balance already done is no failure);
//   - the busy flag is down and the read time-out is 7 s again afterwards.
//
// Input: one byte per procedure, then three bytes per command it writes (behaviour, answer,
// delay); a command the input has no bytes for is answered in time.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzScratch.h"
#include "core/mdlGlobal.h"
#include "datafiles/mdlCardDownload.h"
#include "datafiles/mdlCardTransfer.h"
#include "link/Km5534Api.h"
#include "link/mdlMeterType.h"
#include "link/mdlUSBCommand.h"
#include "link/testing/VirtualMeter.h"
#include "platform/testing/Doubles.h"

namespace {

using kmlink::testing::VirtualMeter;

constexpr int32_t kSerial = 1234567;
constexpr int64_t kLatestMs = 30000;

const char* const kLines[] = {
    "END", "ERR-21", "ERR-20", "ERR-10", "+00001,+00002,-00003,+00004", "ue,ue,ue,ue", "003,097", "01", "ERR", "",
    "01,26/12/14 09:30:00,00,0000,1234567,1.00,2.10", "0000", "#?@!GARBAGE!@", "02", "ERR-00", "1.0,2.0,3.0,4.0",
};
constexpr size_t kLineCount = sizeof kLines / sizeof kLines[0];

struct Script {
    const uint8_t* bytes = nullptr;
    size_t left = 0;
    std::vector<std::string> answerOf{""};  // per write (1-based): the answer line chosen ("" binary)
    std::vector<bool> binaryWhole{false};   // per write: a binary answer sent whole and at once
};

int32_t ErrOr(const std::string& line, int32_t otherwise) {
    return line.starts_with("ERR") ? usbcmd_detail::ErrNumber(line) : otherwise;
}

enum class Rule { Judge, Balance, Any, KeepUnlessErr, Comma, Model, Mon, None };

int32_t Expected(Rule rule, const std::string& line) {
    if (line.empty()) return kUnexpectedReply;  // an empty line says nothing
    switch (rule) {
        case Rule::Judge: return usbcmd_detail::JudgeReply(line);
        case Rule::Balance: return line == "ERR-20" ? 0 : usbcmd_detail::JudgeReply(line);
        case Rule::Any: return 0;
        case Rule::KeepUnlessErr: return ErrOr(line, 0);
        case Rule::Comma: return line.find(',') != std::string::npos ? 0 : ErrOr(line, kUnexpectedReply);
        case Rule::Model: return line.find("01") != std::string::npos ? 0 : ErrOr(line, kUnexpectedReply);
        case Rule::Mon: return line[0] == '+' || line[0] == '-' ? 0 : kUnexpectedReply;
        case Rule::None: return 0;
    }
    return 0;
}

struct Procedure {
    Rule rule;
    std::function<int32_t()> run;
    // A command whose result is shown is a run of one: after its own exchange the link is asked one
    // confirming question, so its own answer is that of the last write of this word, not the last.
    const char* confirmedWord = nullptr;
};

const std::vector<Procedure>& Procedures() {
    static const std::vector<Procedure> procedures = {
        {Rule::Any, [] { return SendSTA(1); }},
        {Rule::Judge, [] { return SendRTM(kSerial, "26/12/14 09:30:00"); }, "RTM"},
        {Rule::Judge, [] { return SendSET(kSerial, "40505050507070707CUUUU+010N000N000N000200U000128K2222"); }},
        {Rule::KeepUnlessErr, [] { return SendLST(kSerial, 1); }},
        {Rule::KeepUnlessErr, [] { return SendCHK(kSerial, 2); }},
        {Rule::Balance, [] { return SendBAL(kSerial, 1); }},
        {Rule::Balance, [] { return SendBAL(kSerial, 2); }},
        {Rule::Mon, [] { return SendMON(kSerial, 0); }},
        {Rule::Judge, [] { return SendRUN(kSerial); }, "RUN"},
        {Rule::Judge, [] { return SendHLT(kSerial); }, "HLT"},
        {Rule::Comma, [] { return SendFLN(kSerial); }},
        {Rule::Model, [] { return SendMET(kSerial); }},
        {Rule::Judge, [] { return SendDMC(kSerial, 2, 1); }},
        {Rule::Judge, [] { return SendADJ(kSerial, 3, 12, 150); }},
        // A run of its own: its answer is followed by the run's confirming question, so the last
        // answer it reads is that question's (checked below as the transfers are).
        {Rule::None, [] { return WriteSerialNumber("1234567", nullptr); }},
        // Model detection: its own results, checked below for whose answers they took.
        {Rule::None, [] { return GetMeterType(1) >= 0 ? 0 : -1; }},
        {Rule::None, [] {
             MeterInfo m;
             m.DevIndex = 1;
             return IsVersionUpMode(m) ? 0 : -1;
         }},
        // Card transfers.
        {Rule::None, [] { return ReadDirectory(kSerial); }},
        {Rule::None, [] {
             std::string text;
             return ReadHedFromMeter(kSerial, "DATA0001", 100, text);
         }},
        {Rule::None, [] {
             static const std::string folder = FuzzScratchFolder("km-fuzz-exchange");
             StagedFile out(folder + "/d.dat");
             const CopyResult r = CopyMeterDataFile(kSerial, "DATA0001.DAT", 70000, out, nullptr);
             return r == CopyResult::Done ? 0 : -1;
         }},
    };
    return procedures;
}

bool IsStatusLine(const std::string& line) { return line.size() > 30 && line[2] == ','; }

bool IsModelCode(const std::string& line) {
    return !line.empty() && line.size() <= 2 && line.find_first_not_of("0123456789") == std::string::npos;
}

bool Binary(const std::string& command) {
    return command.starts_with("RTD") || command.starts_with("HFL") || command.starts_with("DAT");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 256) return 0;
    platform::testing::ManualClock clock;
    platform::testing::ManualPump pump(&clock, 250);  // SendMON's waits pass on the manual clock
    platform::testing::ScriptedMessageBox box;
    VirtualMeter meter(clock, kSerial);
    ForgetLinkMarks();
    gMeters = {};
    gMeters[1].SerialNo = kSerial;
    gMeters[1].DevIndex = 1;
    gUsbBusy = 0;

    Script script;
    meter.onCommand = [&](const std::string& command, std::vector<std::string>& transfers, int64_t& delayMs) {
        uint8_t behaviour = 0, answer = 0, delay = 0;
        if (script.left >= 3) {
            behaviour = script.bytes[0];
            answer = script.bytes[1];
            delay = script.bytes[2];
            script.bytes += 3;
            script.left -= 3;
        }
        const bool binary = Binary(command);
        std::string line;
        if (binary) {
            // The own transfer, a refusal, or the first half of it.
            if (answer % 3 == 1) transfers = {VirtualMeter::Line(line = "ERR-21")};
            if (answer % 3 == 2) transfers[0].resize(transfers[0].size() / 2);
        } else if (answer % 2) {
            line = kLines[(answer / 2) % kLineCount];
            // The link is brought back in step by the answers of requests that no other command
            // gives: a status line, a list of four items, a model code. Another command answering
            // one of them would be a different instrument; it answers garbage instead.
            if ((IsStatusLine(line) && !command.starts_with("STA")) ||
                (std::count(line.begin(), line.end(), ',') == 3 && !command.starts_with("LST")) ||
                (IsModelCode(line) && !command.starts_with("MET")))
                line = "#?@!GARBAGE!@";
            transfers = {VirtualMeter::Line(line)};
        } else {
            line = transfers[0].substr(0, transfers[0].find("\r\n"));
        }
        const int64_t timeout = command.starts_with("CHK") ? 60000 : 7000;
        const int64_t inTime = delay * timeout / 256;
        // Any time after the read gave up, up to 30 s after the write.
        const int64_t late = timeout + 1 + delay * std::max<int64_t>(kLatestMs - timeout - 1, 0) / 255;
        const bool whole = binary && answer % 3 == 0;
        // A cut block sent twice would read as one whole transfer wherever the cut falls on a block
        // boundary: no reader can tell, so a cut block comes once.
        if (binary && answer % 3 == 2 && (behaviour % 6 == 3 || behaviour % 6 == 5)) behaviour = behaviour % 6 == 3 ? 0 : 1;
        switch (behaviour % 6) {
            case 0: delayMs = inTime; break;
            case 1: delayMs = late; break;
            case 2: delayMs = -1; break;
            case 3: delayMs = inTime, transfers.push_back(transfers.back()); break;
            case 4:
                delayMs = inTime;
                transfers.push_back(VirtualMeter::Line(kLines[(answer / 16) % kLineCount]));
                break;
            case 5:
                delayMs = late;
                transfers.push_back(transfers.back());
                break;
        }
        script.answerOf.push_back(line);
        script.binaryWhole.push_back(whole);
    };

    size_t at = 0;
    for (int steps = 0; steps < 8 && at < size; ++steps) {
        const Procedure& procedure = Procedures()[data[at] % Procedures().size()];
        ++at;
        const size_t take = std::min<size_t>(size - at, 9);
        script.bytes = data + at;
        script.left = take;
        at += take;
        const size_t writesBefore = meter.written.size();
        const size_t readsBefore = meter.takenFrom.size();
        gRecvText = "previous";

        const int32_t code = procedure.run();

        FUZZ_CHECK(gUsbBusy == 0);
        FUZZ_CHECK(Km5534GetReadTimeout() == 7);
        const auto lastWrite = static_cast<int64_t>(meter.written.size());
        const bool wrote = meter.written.size() > writesBefore;
        const bool read = meter.takenFrom.size() > readsBefore;
        // Whatever a procedure took, it took after its own last write: nothing of an earlier
        // exchange, nor of a resynchronising request, is an answer.
        if (procedure.rule != Rule::None && !procedure.confirmedWord && code >= 0 && code <= kUnexpectedReply &&
            wrote && read && meter.takenFrom.back() == lastWrite) {
            FUZZ_CHECK(code == Expected(procedure.rule, script.answerOf[static_cast<size_t>(lastWrite)]));
        }
        // A confirmed command's result other than "in doubt" (100) is the judgement of its own
        // answer, taken from its own last write and confirmed by the question after it.
        if (procedure.confirmedWord && code >= 0 && code < kUnexpectedReply) {
            int64_t own = 0;
            for (auto w = static_cast<int64_t>(meter.written.size()); w > static_cast<int64_t>(writesBefore); --w)
                if (meter.written[static_cast<size_t>(w - 1)].starts_with(procedure.confirmedWord)) {
                    own = w;
                    break;
                }
            FUZZ_CHECK(own > 0);
            FUZZ_CHECK(std::find(meter.takenFrom.begin() + static_cast<std::ptrdiff_t>(readsBefore),
                                 meter.takenFrom.end(), own) != meter.takenFrom.end());
            FUZZ_CHECK(code == Expected(procedure.rule, script.answerOf[static_cast<size_t>(own)]));
        }
        if (procedure.rule != Rule::None && code >= 0 && code < kUnexpectedReply) {
            FUZZ_CHECK(read);
            FUZZ_CHECK(meter.takenFrom.back() == lastWrite);
        }
        // A card transfer or detection that succeeded read only its own commands' answers, whole.
        if (procedure.rule == Rule::None && code == 0 && wrote) {
            FUZZ_CHECK(read);
            FUZZ_CHECK(meter.takenFrom.back() == lastWrite);
            if (Binary(meter.written.back())) FUZZ_CHECK(script.binaryWhole[static_cast<size_t>(lastWrite)]);
        }
        // A refusal of the card is never success.
        if (procedure.rule == Rule::None && wrote && read && meter.takenFrom.back() == lastWrite &&
            Binary(meter.written.back()) && script.answerOf[static_cast<size_t>(lastWrite)] == "ERR-21")
            FUZZ_CHECK(code != 0);
        // An instrument that fell silent before it came back in step is lost: nothing more is asked.
        if (gMeters[1].DevIndex != 1) break;
    }
    return 0;
}
