// Every command procedure of the link fed arbitrary reply packets through the scripted library:
// whatever an instrument sends back, a procedure returns a code of the known code space, shows at
// most one box (none for the procedures that never show one), and leaves gUsbBusy as it found it.
//
// Input: byte 0 picks the procedure, byte 1 the write results (bit k set: write k fails), the rest
// is cut at 0xFF bytes into up to four replies; a reply of the single byte 0xFE is a read time-out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "core/mdlGlobal.h"
#include "link/mdlMeterType.h"
#include "link/mdlUSBCommand.h"
#include "link/testing/FakeKm5534Lib.h"
#include "platform/testing/Doubles.h"

namespace {

constexpr int32_t kSerial = 1234567;

enum class Box { Never, OnFailure, Any };

struct Procedure {
    const char* name;
    Box box;
    std::function<int32_t()> run;
    bool returnsCode = true;  // false: model detection, whose results are not result codes
};

const std::vector<Procedure>& Procedures() {
    static const std::vector<Procedure> procedures = {
        {"STA", Box::Never, [] { return SendSTA(1); }},
        {"RTM", Box::OnFailure, [] { return SendRTM(kSerial, "26/12/14 09:30:00"); }},
        {"SET", Box::OnFailure, [] { return SendSET(kSerial, "40505050507070707CUUUU+010N000N000N000200U000128K2222"); }},
        {"UNT", Box::OnFailure, [] { return SendUNT(kSerial, "ue,ue,ue,ue"); }},
        {"CEF", Box::OnFailure, [] { return SendCEF(kSerial, "1.000000,1.000000,1.000000,1.000000"); }},
        {"LST", Box::Any, [] { return SendLST(kSerial, 1); }},
        {"CHK", Box::OnFailure, [] { return SendCHK(kSerial, 2); }},
        {"BAL", Box::OnFailure, [] { return SendBAL(kSerial, 3); }},
        {"MON", Box::Never, [] { return SendMON(kSerial, 0); }},
        {"RUN", Box::OnFailure, [] { return SendRUN(kSerial); }},
        {"HLT", Box::OnFailure, [] { return SendHLT(kSerial); }},
        {"MTR", Box::OnFailure, [] { return SendMTR(kSerial); }},
        {"FLN", Box::Never, [] { return SendFLN(kSerial); }},
        {"FMT", Box::OnFailure, [] { return SendFMT(kSerial); }},
        {"MET", Box::Never, [] { return SendMET(kSerial); }},
        {"DMC", Box::OnFailure, [] { return SendDMC(kSerial, 2, 1); }},
        {"CAL", Box::OnFailure, [] { return SendCAL(kSerial, 1); }},
        {"SLN", Box::OnFailure, [] { return WriteSerialNumber("1234", nullptr); }},
        {"ADJ", Box::Never, [] { return SendADJ(kSerial, 3, 12, 150); }},
        {"PWE", Box::Never, [] { return SendPWE(1, 131072); }},
        {"GetMeterType", Box::Never, [] { return GetMeterType(1); }, false},
        {"IsVersionUpMode", Box::Never, [] { return IsVersionUpMode(gMeters[1]) ? 1 : 0; }, false},
        {"ProbeMeterType", Box::Never,
         [] {
             int32_t code = 77;
             bool answered = ProbeMeterType(code);
             if (!answered && code != 77) std::abort();  // a failed probe leaves the code alone
             if (answered && code != 0 && code != 2) std::abort();
             return answered ? 1 : 0;
         },
         false},
    };
    return procedures;
}

bool IsKnownCode(int32_t code) {
    return code == 0 || (code >= 1 && code <= 99) || code == kUnexpectedReply || code == kMonFailed ||
           (code >= -1013 && code <= -1001);
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1024) return 0;
    const std::vector<Procedure>& procedures = Procedures();
    const Procedure& procedure = procedures[data[0] % procedures.size()];
    const uint8_t failingWrites = data[1];
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    // The judgement itself on the whole text, as a line.
    const int32_t judged = usbcmd_detail::JudgeReply(rest);
    FUZZ_CHECK(judged == 0 || judged == kUnexpectedReply || (judged >= 1 && judged <= 99));
    const int32_t number = usbcmd_detail::ErrNumber(rest);
    FUZZ_CHECK(number == kUnexpectedReply || (number >= 1 && number <= 99));

    platform::testing::ManualClock clock;
    platform::testing::ManualPump pump(&clock, 250);  // SendMON's 15-s wait passes in 60 pumps
    platform::testing::ScriptedMessageBox box;
    kmlink::testing::FakeKm5534Lib lib;
    gMeters = {};
    gMeters[1].SerialNo = kSerial;
    gMeters[1].DevIndex = 1;
    gUsbBusy = 0;
    gRecvText = "previous reply";
    gSendErrCount = gRecvErrCount = gContentErrCount = 0;
    for (int k = 0; k < 8; ++k)
        if (failingWrites & (1u << k)) lib.writeResult(k % 2 ? -1007 : 3);  // failed, or a short write

    size_t start = 0;
    for (int replies = 0; replies < 4 && start <= rest.size(); ++replies) {
        size_t end = rest.find('\xff', start);
        if (end == std::string_view::npos) end = rest.size();
        const std::string piece(rest.substr(start, end - start));
        if (piece == "\xfe") lib.replyTimeout();
        else lib.replyPacket(piece);
        start = end + 1;
    }

    const int32_t code = procedure.run();

    FUZZ_CHECK(gUsbBusy == 0);
    if (procedure.returnsCode) FUZZ_CHECK(IsKnownCode(code));
    else FUZZ_CHECK(code >= -1 && code <= 3);
    switch (procedure.box) {
        case Box::Never: FUZZ_CHECK(box.shown.empty()); break;
        case Box::OnFailure: FUZZ_CHECK(box.shown.size() == (code != 0 ? 1u : 0u)); break;
        case Box::Any: FUZZ_CHECK(box.shown.size() <= 1); break;
    }
    // The reply buffer is 80 characters; nothing the instrument sends makes it longer.
    FUZZ_CHECK(gRecvText.size() <= static_cast<size_t>(kReplyBufferLength) || gRecvText == "previous reply");
    return 0;
}
