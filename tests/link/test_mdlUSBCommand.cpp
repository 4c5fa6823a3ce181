/*
 * Tests the command layer over the scripted fake library from LinkTest. The groups cover how each
 * Send procedure judges its reply (result code, error box, what stays in gRecvText), the exact
 * bytes, length and device written, device lookup by serial number, CHK's read time-outs,
 * SendMON's retries and waits on the manual clock together with its error counters, and the
 * serial-number write with its log. Each case first clears the recorded calls, link marks and
 * queued answers, then checks that gUsbBusy was set during every library call and is 0 when the
 * procedure returns.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "LinkFixture.h"
#include "link/mdlUSBCommand.h"

namespace {

using namespace linktest;
using kmlink::testing::FakeCall;

// ---------------------------------------------------------------------------------------------
// Reply judgement: procedure x reply -> result, box, gRecvText.

enum class Answer { Line, Timeout, WriteFails, WriteShort };
// Unchanged expects the seeded "previous reply", Buffer expects the 80-character reply buffer
// built from the line, and Met01 expects the bare text "01".
enum class Kept { Unchanged, Buffer, Met01 };

// One row of the judgement table; box says whether exactly one error box is expected, and result
// is the value the procedure must return.
struct JudgeCase {
    const char* name;
    std::function<int32_t()> send;
    Answer answer;
    std::string line;  // the reply line for Answer::Line
    int32_t result;
    bool box;
    Kept kept;
};

// Built once, on the first call, as a function-local static; the lambdas capture nothing, so the
// rows can be shared by every test.
const std::vector<JudgeCase>& JudgeCases() {
    // The rows define the judgement. END anywhere in the line is success. "ERR-nn" gives nn. A
    // bare ERR, "ERR-00", "ERR-x1", other text or an empty line give 100. A time-out gives -1005,
    // and a failed or short write gives -1007. Per procedure: BAL takes ERR-20 as a silent
    // success, STA keeps even an ERR reply and returns 0, and FLN, MET, LST's ERR, ADJ and PWE
    // fail without a box.
    static const std::vector<JudgeCase> cases = {
        {"RUN END", [] { return SendRUN(kSerialA); }, Answer::Line, "END", 0, false, Kept::Unchanged},
        {"RUN text around END", [] { return SendRUN(kSerialA); }, Answer::Line, "xxENDyy", 0, false, Kept::Unchanged},
        {"RUN ERR-10", [] { return SendRUN(kSerialA); }, Answer::Line, "ERR-10", 10, true, Kept::Unchanged},
        {"RUN other text", [] { return SendRUN(kSerialA); }, Answer::Line, "HELLO", 100, true, Kept::Unchanged},
        {"RUN empty line is no success", [] { return SendRUN(kSerialA); }, Answer::Line, "", 100, true,
         Kept::Unchanged},
        {"RUN time-out", [] { return SendRUN(kSerialA); }, Answer::Timeout, "", -1005, true, Kept::Unchanged},
        {"RUN write failure", [] { return SendRUN(kSerialA); }, Answer::WriteFails, "", -1007, true,
         Kept::Unchanged},
        {"RUN short write is a failed write, not an error number", [] { return SendRUN(kSerialA); },
         Answer::WriteShort, "", -1007, true, Kept::Unchanged},
        {"RUN ERR without digits is unexpected", [] { return SendRUN(kSerialA); }, Answer::Line, "ERR-x1", 100,
         true, Kept::Unchanged},
        {"RUN bare ERR is unexpected", [] { return SendRUN(kSerialA); }, Answer::Line, "ERR", 100, true,
         Kept::Unchanged},
        {"RUN ERR-00 is no success", [] { return SendRUN(kSerialA); }, Answer::Line, "ERR-00", 100, true,
         Kept::Unchanged},
        {"HLT ERR-11", [] { return SendHLT(kSerialA); }, Answer::Line, "ERR-11", 11, true, Kept::Unchanged},
        {"SET END", [] { return SendSET(kSerialA, "x"); }, Answer::Line, "END", 0, false, Kept::Unchanged},
        {"BAL ERR-20 silent success", [] { return SendBAL(kSerialA, 1); }, Answer::Line, "ERR-20", 0, false,
         Kept::Unchanged},
        {"BAL ERR-42", [] { return SendBAL(kSerialA, 1); }, Answer::Line, "ERR-42", 42, true, Kept::Unchanged},
        {"LST ERR-22 is a failure, not data", [] { return SendLST(kSerialA, 1); }, Answer::Line, "ERR-22", 22, false,
         Kept::Unchanged},
        {"LST units kept", [] { return SendLST(kSerialA, 1); }, Answer::Line, "ue,mm,V,%", 0, false, Kept::Buffer},
        {"LST time-out", [] { return SendLST(kSerialA, 0); }, Answer::Timeout, "", -1005, true, Kept::Unchanged},
        {"LST empty line", [] { return SendLST(kSerialA, 0); }, Answer::Line, "", 100, true, Kept::Unchanged},
        {"CHK result kept", [] { return SendCHK(kSerialA, 2); }, Answer::Line, "0010", 0, false, Kept::Buffer},
        {"CHK ERR-44", [] { return SendCHK(kSerialA, 0); }, Answer::Line, "ERR-44", 44, true, Kept::Unchanged},
        {"CHK time-out", [] { return SendCHK(kSerialA, 4); }, Answer::Timeout, "", -1005, true, Kept::Unchanged},
        {"STA reply kept", [] { return SendSTA(1); }, Answer::Line, "01 26/01/05", 0, false, Kept::Buffer},
        {"STA ERR kept too", [] { return SendSTA(1); }, Answer::Line, "ERR-10", 0, false, Kept::Buffer},
        {"STA time-out silent", [] { return SendSTA(1); }, Answer::Timeout, "", -1005, false, Kept::Unchanged},
        {"STA empty line silent", [] { return SendSTA(1); }, Answer::Line, "", 100, false, Kept::Unchanged},
        {"FLN counts kept", [] { return SendFLN(kSerialA); }, Answer::Line, "012,345", 0, false, Kept::Buffer},
        {"FLN ERR-50 silent", [] { return SendFLN(kSerialA); }, Answer::Line, "ERR-50", 50, false, Kept::Unchanged},
        {"FLN END without comma", [] { return SendFLN(kSerialA); }, Answer::Line, "END", 100, false,
         Kept::Unchanged},
        {"FLN time-out silent", [] { return SendFLN(kSerialA); }, Answer::Timeout, "", -1005, false,
         Kept::Unchanged},
        {"MET 01", [] { return SendMET(kSerialA); }, Answer::Line, "01", 0, false, Kept::Met01},
        {"MET 02 unexpected", [] { return SendMET(kSerialA); }, Answer::Line, "02", 100, false, Kept::Unchanged},
        {"MET ERR-22", [] { return SendMET(kSerialA); }, Answer::Line, "ERR-22", 22, false, Kept::Unchanged},
        {"ADJ ERR-10 silent", [] { return SendADJ(kSerialA, 1, 2, kAdjNoValue); }, Answer::Line, "ERR-10", 10,
         false, Kept::Unchanged},
        {"PWE empty line silent", [] { return SendPWE(1, 131072); }, Answer::Line, "", 100, false,
         Kept::Unchanged},
    };
    return cases;
}

class CommandJudgement : public LinkTest {};

TEST_F(CommandJudgement, ResultBoxAndKeptReplyPerProcedureAndReply) {
    for (const auto& c : JudgeCases()) {
        SCOPED_TRACE(c.name);
        lib.calls.clear();
        ForgetLinkMarks();  // every case starts on a link in step
        lib.replies.clear();
        lib.writeResults.clear();
        box.shown.clear();
        // Seeded so that any overwrite of the reply buffer in an Unchanged case shows up.
        gRecvText = "previous reply";
        // Only one answer is queued: a reply line, a time-out, or a write result with no reply at
        // all behind it.
        switch (c.answer) {
            case Answer::Line: lib.replyLine(c.line); break;
            case Answer::Timeout: lib.replyTimeout(); break;
            case Answer::WriteFails: lib.writeResult(-1007); break;
            // A write result of 32 is judged the same as a failed write, -1007, and never as an
            // instrument error number.
            case Answer::WriteShort: lib.writeResult(32); break;
        }

        EXPECT_EQ(c.send(), c.result);

        if (c.box) {
            ASSERT_EQ(box.shown.size(), 1u);
            // The box text comes from the result code itself; a time-out, for example, shows
            // GetMeterErrorText(-1005).
            EXPECT_EQ(box.shown[0].text, GetMeterErrorText(c.result));
            EXPECT_EQ(box.shown[0].title, "USB Error");
            EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
            EXPECT_EQ(box.shown[0].buttons, platform::MsgButtons::Ok);
        } else {
            EXPECT_TRUE(box.shown.empty());
        }
        switch (c.kept) {
            case Kept::Unchanged: EXPECT_EQ(gRecvText, "previous reply"); break;
            case Kept::Buffer:
                // A kept reply is the whole fixed 80-character buffer, not the bare line.
                EXPECT_EQ(gRecvText, ReplyBuffer(c.line));
                EXPECT_EQ(gRecvText.size(), 80u);
                break;
            case Kept::Met01: EXPECT_EQ(gRecvText, "01"); break;
        }
        EXPECT_TRUE(busyDuringEveryCall());
        EXPECT_EQ(gUsbBusy, 0);
        // A failed write is never followed by a read.
        if (c.answer == Answer::WriteFails || c.answer == Answer::WriteShort) {
            EXPECT_TRUE(lib.callsOf(FakeCall::Kind::ReadA).empty());
        }
    }
}

// A 64-byte packet with no line end is kept whole, and the remaining 16 of the 80 characters are
// filled with spaces.
TEST_F(CommandJudgement, ReplyWithoutLineEndKeepsAll64BytesInThe80CharacterBuffer) {
    const std::string packet(64, '7');
    lib.replyPacket(packet);
    EXPECT_EQ(SendLST(kSerialA, 0), 0);
    EXPECT_EQ(gRecvText, packet + std::string(16, ' '));
}

// ---------------------------------------------------------------------------------------------
// Bytes on the wire: procedure and arguments -> exact text, length and device.

struct WireCase {
    // text is the exact command expected on the wire, and device is the index it must be written
    // to.
    const char* name;
    std::function<int32_t()> send;
    std::string text;
    int32_t device;
};

class CommandWire : public LinkTest {};

// SendSTA takes a device index, not a serial number; kSerialA maps to device 1 and kSerialB to
// device 2. ADJ with -9999 leaves out the value. PWE writes its first argument after a ten-digit
// count that is the size divided by 64: 131072 / 64 = 2048 gives "PWE0000002048,1", and 393216 /
// 64 = 6144. SLN zero-pads to seven digits and always goes to device 1.
TEST_F(CommandWire, ExactTextLengthAndDevice) {
    const std::vector<WireCase> cases = {
        {"STA20 to the given device", [] { return SendSTA(2); }, "STA20", 2},
        {"LST1", [] { return SendLST(kSerialB, 1); }, "LST1", 2},
        {"CHK4", [] { return SendCHK(kSerialA, 4); }, "CHK4", 1},
        {"BAL3", [] { return SendBAL(kSerialA, 3); }, "BAL3", 1},
        {"MON0", [] { return SendMON(kSerialB, 0); }, "MON0", 2},
        {"RUN", [] { return SendRUN(kSerialA); }, "RUN", 1},
        {"HLT", [] { return SendHLT(kSerialA); }, "HLT", 1},
        {"MTR", [] { return SendMTR(kSerialA); }, "MTR", 1},
        {"FLN", [] { return SendFLN(kSerialA); }, "FLN", 1},
        {"FMT", [] { return SendFMT(kSerialA); }, "FMT", 1},
        {"MET", [] { return SendMET(kSerialA); }, "MET", 1},
        {"CAL2", [] { return SendCAL(kSerialA, 2); }, "CAL2", 1},
        {"DMC2,1", [] { return SendDMC(kSerialA, 2, 1); }, "DMC2,1", 1},
        {"ADJ3,12 without value", [] { return SendADJ(kSerialA, 3, 12, -9999); }, "ADJ3,12", 1},
        {"ADJ3,12,150", [] { return SendADJ(kSerialA, 3, 12, 150); }, "ADJ3,12,150", 1},
        {"ADJ3,12,-5", [] { return SendADJ(kSerialA, 3, 12, -5); }, "ADJ3,12,-5", 1},
        {"PWE small image to device 1", [] { return SendPWE(1, 131072); }, "PWE0000002048,1", 1},
        {"PWE large image to device 1", [] { return SendPWE(2, 393216); }, "PWE0000006144,2", 1},
        {"SLN to device 1", [] { return WriteSerialNumber("0001234", nullptr); }, "SLN0001234", 1},
        {"SLN pads to seven digits", [] { return WriteSerialNumber("123", nullptr); }, "SLN0000123", 1},
        {"RTM", [] { return SendRTM(kSerialB, "26/1/5/9:3:7"); }, "RTM26/1/5/9:3:7", 2},
        {"SET", [] { return SendSET(kSerialA, "40505050507070707CUUUU+010N000N000N000200U000128K2222"); },
         "SET40505050507070707CUUUU+010N000N000N000200U000128K2222", 1},
        {"UNT", [] { return SendUNT(kSerialA, "ue,ue, ,mV"); }, "UNTue,ue, ,mV", 1},
        {"CEF", [] { return SendCEF(kSerialA, "1.000000,2.5,1,-3"); }, "CEF1.000000,2.5,1,-3", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lib.calls.clear();
        ForgetLinkMarks();  // every case starts on a link in step
        lib.replies.clear();
        // The reply is chosen so that each command succeeds: MON needs signed readings, MET needs
        // "01", FLN needs counts with a comma, and every other command needs END.
        lib.replyLine(c.text.starts_with("MON")   ? "+00001+00002+00003+00004"
                      : c.text.starts_with("MET") ? "01"
                      : c.text.starts_with("FLN") ? "000,100"
                                                  : "END");
        EXPECT_EQ(c.send(), 0);
        const auto writes = lib.callsOf(FakeCall::Kind::WriteA);
        // A serial number write is a run of its own, and start, stop, trigger and the clock are runs
        // of one: a status request confirms their end.
        const bool run = c.text.starts_with("SLN") || c.text.starts_with("RUN") || c.text.starts_with("HLT") ||
                         c.text.starts_with("MTR") || c.text.starts_with("RTM");
        // Commands that are runs write two texts, so the status request must be the second of
        // them.
        ASSERT_EQ(writes.size(), run ? 2u : 1u);
        if (run) EXPECT_EQ(writes[1].data, "STA20");
        EXPECT_EQ(writes[0].data, c.text);
        // The length passed to the library is the text's own length, with no terminator counted.
        EXPECT_EQ(writes[0].length, static_cast<int32_t>(c.text.size()));
        EXPECT_EQ(writes[0].device, c.device);
        EXPECT_TRUE(busyDuringEveryCall());
        EXPECT_EQ(gUsbBusy, 0);
    }
}

// "CEF" plus 70 digits is 73 bytes, more than one 64-byte packet, so the fake reports 128 written,
// and the reply must still be read.
TEST_F(CommandWire, LongTextThatTheLibraryFramesInTwoPacketsStillGetsItsReply) {
    const std::string coeffs(70, '1');
    lib.replyLine("END");
    EXPECT_EQ(SendCEF(kSerialA, coeffs), 0);
    EXPECT_EQ(lib.callsOf(FakeCall::Kind::WriteA)[0].result, 128);
}

// ---------------------------------------------------------------------------------------------
// Device lookup.

class DeviceLookup : public LinkTest {};

// Slot 5 also holds kSerialB, yet the lookup gives 2, the earlier match. kSerialNone gives -1 even
// though slot 9 holds it.
TEST_F(DeviceLookup, FirstMatchingSlotAndMinusOneOtherwise) {
    gMeters[5].SerialNo = kSerialB;
    gMeters[5].DevIndex = 5;
    gMeters[9].SerialNo = kSerialNone;  // the scratch slot holds no instrument
    gMeters[9].DevIndex = 9;
    EXPECT_EQ(GetDeviceIndex(kSerialA), 1);
    EXPECT_EQ(GetDeviceIndex(kSerialB), 2);
    EXPECT_EQ(GetDeviceIndex(kSerialLost), -1);
    EXPECT_EQ(GetDeviceIndex(kSerialNone), -1);
}

// RUN to an unknown serial returns -1001 and shows the "not connected" box; no call reaches device
// 1 and the queued END is never read.
TEST_F(DeviceLookup, UnknownSerialNeverReachesDeviceOne) {
    lib.replyLine("END");
    EXPECT_EQ(SendRUN(kSerialNone), -1001);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "KM-5568 is not connected.");
    for (const auto& c : lib.calls) EXPECT_NE(c.device, 1);
    EXPECT_EQ(lib.replies.size(), 1u);  // the scripted reply was never read
}

// ---------------------------------------------------------------------------------------------
// CHK read time-outs.

TEST_F(CommandJudgement, ChkReadsWithSixtySecondsAndRestoresSevenOnEveryWayOut) {
    struct Case {
        const char* name;
        std::function<void(kmlink::testing::FakeKm5534Lib&)> script;
    };
    const std::vector<Case> cases = {
        {"success", [](auto& l) { l.replyLine("0000"); }},
        {"instrument error", [](auto& l) { l.replyLine("ERR-44"); }},
        {"time-out", [](auto& l) { l.replyTimeout(); }},
        {"write failure", [](auto& l) { l.writeResult(-1007); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lib.calls.clear();
        ForgetLinkMarks();  // every case starts on a link in step
        lib.replies.clear();
        lib.writeResults.clear();
        c.script(lib);
        SendCHK(kSerialA, 1);
        // The reply is read with 60 s; whatever the link's clearing sets around the exchange, the
        // ordinary 7 s is what stays on every way out.
        int32_t timeout = 7;
        // -1 means no write or read was seen; after a failed write only the read check is skipped.
        int32_t atWrite = -1, atRead = -1;
        for (const auto& call : lib.calls) {
            // For SetReadTimeout calls the fake records the seconds in the length field.
            if (call.kind == FakeCall::Kind::SetReadTimeout) timeout = call.length;
            if (call.kind == FakeCall::Kind::WriteA) atWrite = timeout;
            if (call.kind == FakeCall::Kind::ReadA) atRead = timeout;
        }
        EXPECT_EQ(atWrite, 60);
        if (!lib.callsOf(FakeCall::Kind::ReadA).empty()) EXPECT_EQ(atRead, 60);
        EXPECT_EQ(lib.readTimeoutSeconds, 7);
    }
}

// ---------------------------------------------------------------------------------------------
// SendMON: retries on the manual clock.

enum class Step { WriteFail, ReadFail, Bad, Empty, Good };

// waited_ms is the manual clock's advance over the call, send, recv and content are counter
// increases, and writes counts the "MON0" texts.
struct MonCase {
    const char* name;
    std::vector<Step> steps;
    int32_t result;
    int64_t waited_ms;
    int32_t send, recv, content;  // counter increases
    int writes;
};

class SendMonRetries : public LinkTest {
protected:
    void script(const std::vector<Step>& steps) {
        for (Step s : steps) {
            switch (s) {
                case Step::WriteFail: lib.writeResult(-1007); break;
                case Step::ReadFail: lib.replyTimeout(); break;
                case Step::Bad: lib.replyLine("ABCDEF"); break;
                case Step::Empty: lib.replyLine(""); break;
                case Step::Good: lib.replyLine(kGood); break;
            }
        }
    }
    // Four signed readings, the last two shown as dashes: a line SendMON accepts.
    static constexpr const char* kGood = "+00100-00200------------";
};

// From the rows: a link failure, at write or read, waits 1000 ms and allows one retry, and a
// second link failure ends with -9999. Bad content, including an empty line, waits 15000 ms and
// allows one retry, and a second bad answer ends with 100. So bad, link, good waits 16000 ms. Only
// failures followed by a retry raise a counter, which is why two write failures add 1 to send, not
// 2.
TEST_F(SendMonRetries, Matrix) {
    using S = Step;
    const std::vector<MonCase> cases = {
        {"good at once", {S::Good}, 0, 0, 0, 0, 0, 1},
        {"link failure then good", {S::WriteFail, S::Good}, 0, 1000, 1, 0, 0, 2},
        {"read failure then good", {S::ReadFail, S::Good}, 0, 1000, 0, 1, 0, 2},
        {"write then read failure share one budget", {S::WriteFail, S::ReadFail}, -9999, 1000, 1, 0, 0, 2},
        {"two write failures", {S::WriteFail, S::WriteFail}, -9999, 1000, 1, 0, 0, 2},
        {"bad, bad", {S::Bad, S::Bad}, 100, 15000, 0, 0, 1, 2},
        {"bad, link, good", {S::Bad, S::ReadFail, S::Good}, 0, 16000, 0, 1, 1, 3},
        {"link, bad, good", {S::WriteFail, S::Bad, S::Good}, 0, 16000, 1, 0, 1, 3},
        {"bad, link, link", {S::Bad, S::ReadFail, S::ReadFail}, -9999, 16000, 0, 1, 1, 3},
        {"empty line is bad content", {S::Empty, S::Good}, 0, 15000, 0, 0, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lib.calls.clear();
        ForgetLinkMarks();  // every case starts on a link in step
        lib.replies.clear();
        lib.writeResults.clear();
        gSendErrCount = gRecvErrCount = gContentErrCount = 0;
        gRecvText = "previous reply";
        script(c.steps);
        // The clock is not reset between cases, so only the advance during the call is compared.
        const int64_t start = clock.ms;

        EXPECT_EQ(SendMON(kSerialA, 0), c.result);

        EXPECT_EQ(clock.ms - start, c.waited_ms);
        EXPECT_EQ(gSendErrCount, c.send);
        EXPECT_EQ(gRecvErrCount, c.recv);
        EXPECT_EQ(gContentErrCount, c.content);
        const auto writes = lib.writtenTexts();
        // Each "MON0" after the first must be preceded by its own "STA20" resync.
        EXPECT_EQ(std::count(writes.begin(), writes.end(), "MON0"), c.writes);
        // Every retry after a failure first brings the link back in step.
        EXPECT_EQ(std::count(writes.begin(), writes.end(), "STA20"), c.writes - 1);
        // Only success replaces the buffer, with the 80-character form of kGood.
        EXPECT_EQ(gRecvText, c.result == 0 ? ReplyBuffer(kGood) : std::string("previous reply"));
        EXPECT_TRUE(box.shown.empty());
        EXPECT_TRUE(busyDuringEveryCall());
        EXPECT_EQ(gUsbBusy, 0);
    }
}

// 2000000000 plus one failure wraps the send counter to 0, yet 1999999999 plus one is kept as
// 2000000000; the labels are passed to the display callback after each counted failure and keep
// the spelling "Recive".
TEST_F(SendMonRetries, CountersWrapAndTheLabelsShowThem) {
    std::vector<std::array<std::string, 4>> shown;
    SetCommErrDisplay([&](const std::array<std::string, 4>& labels) { shown.push_back(labels); });
    gReconnectCount = 3;
    gSendErrCount = 2000000000;
    script({Step::WriteFail, Step::Good});
    EXPECT_EQ(SendMON(kSerialA, 0), 0);
    EXPECT_EQ(gSendErrCount, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::array<std::string, 4>{"Reconnect = 3", "Send = 0", "Recive = 0", "Content = 0"}));

    gRecvErrCount = 1999999999;
    script({Step::ReadFail, Step::Good});
    EXPECT_EQ(SendMON(kSerialA, 0), 0);
    EXPECT_EQ(gRecvErrCount, 2000000000);
    EXPECT_EQ(shown.back()[2], "Recive = 2000000000");
}

// A pump that runs a command of its own while SendMON waits, as a click would.
class CommandDuringWaitPump : public platform::EventPump {
public:
    // Installs itself as the platform pump for its lifetime and removes itself on destruction.
    CommandDuringWaitPump(platform::testing::ManualClock& c, std::vector<int16_t>& busyAfter)
        : clock_(c), busyAfter_(busyAfter) {
        platform::setPump(this);
    }
    ~CommandDuringWaitPump() override { platform::setPump(nullptr); }
    // Each event poll costs 10 ms of manual time.
    void doEvents() override { clock_.advance(10); }
    // The nested RUN runs inside MON's wait; gUsbBusy is recorded right after it, and then the
    // full wait passes on the clock.
    void waitForEvents(int maxWaitMs) override {
        SendRUN(kSerialB);
        busyAfter_.push_back(gUsbBusy);
        clock_.advance(maxWaitMs);
    }

private:
    platform::testing::ManualClock& clock_;
    std::vector<int16_t>& busyAfter_;
};

// The nested RUN must not clear the flag that SendMON still holds, so 1 is recorded. The queued
// answers are taken in call order between the two procedures.
TEST_F(SendMonRetries, CommandRunDuringTheWaitLeavesTheFlagSetUntilMonEnds) {
    std::vector<int16_t> busyAfterNested;
    CommandDuringWaitPump nested(clock, busyAfterNested);
    lib.writeResult(-1007);  // MON's first write fails
    lib.replyLine("END");    // RUN of the click
    lib.replyLine(kGood);    // MON's retry
    EXPECT_EQ(SendMON(kSerialA, 0), 0);
    EXPECT_EQ(busyAfterNested, std::vector<int16_t>{1});
    EXPECT_TRUE(busyDuringEveryCall());
    EXPECT_EQ(gUsbBusy, 0);
}

// ---------------------------------------------------------------------------------------------
// Serial-number write.

class SerialNumberWrite : public LinkTest {
protected:
    // The logger appends every line it is given, so the test compares the whole sequence.
    std::string log;
    std::function<void(const std::string&)> logger = [this](const std::string& s) { log += s; };
};

// Success writes three log lines. A refusal returns 12, replaces the last line with the
// communication-error line and shows one box with error text 12. A time-out returns -1005 and
// leaves out the second line, which appears only when a reply arrived.
TEST_F(SerialNumberWrite, LogLinesOnSuccessAndOnFailure) {
    gMeters[1].SerialNo = kSerialB;  // device 1 is addressed whatever the table holds
    lib.replyLine("END");
    EXPECT_EQ(WriteSerialNumber("0010001", logger), 0);
    EXPECT_EQ(log,
              "SLN0010001 を送信しました。\r\n"
              "測定器はｺﾏﾝﾄﾞを受け付けました。\r\n"
              "ｼﾘｱﾙﾅﾝﾊﾞの書き込みに成功しました。\r\n");
    EXPECT_EQ(lib.callsOf(FakeCall::Kind::WriteA)[0].device, 1);
    EXPECT_TRUE(box.shown.empty());
    gMeters[1].SerialNo = 10001;  // the instrument reports its new number from now on

    log.clear();
    lib.replyLine("ERR-12");
    EXPECT_EQ(WriteSerialNumber("0010001", logger), 12);
    EXPECT_EQ(log,
              "SLN0010001 を送信しました。\r\n"
              "測定器はｺﾏﾝﾄﾞを受け付けました。\r\n"
              "通信ｴﾗｰが発生しました。\r\n");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{GetMeterErrorText(12)});

    log.clear();
    lib.replyTimeout();
    EXPECT_EQ(WriteSerialNumber("0010001", logger), -1005);
    EXPECT_EQ(log, "SLN0010001 を送信しました。\r\n通信ｴﾗｰが発生しました。\r\n");
    EXPECT_EQ(gUsbBusy, 0);
}

// Only one to seven decimal digits are accepted; anything else returns -1009 before any library
// call, box or log line.
TEST_F(SerialNumberWrite, TextThatIsNotOneToSevenDigitsIsRefusedBeforeSending) {
    for (const char* text : {"", "12345678", "12a", "-123", " 123", "+123", "0x1F"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(WriteSerialNumber(text, logger), -1009);
    }
    EXPECT_TRUE(lib.calls.empty());
    EXPECT_TRUE(box.shown.empty());
    EXPECT_TRUE(log.empty());
}

}  // namespace
