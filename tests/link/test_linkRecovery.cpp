// Exchanges kept apart however late an answer comes: after every command word and every card
// transfer whose answer comes after the read gave up, the next command or card row reads its own
// answer; an instrument that falls silent for the read time-out is lost. The instrument runs on a
// virtual clock, so no test waits.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/mdlCardDownload.h"
#include "datafiles/mdlCardTransfer.h"
#include "link/Km5534Api.h"
#include "link/mdlMeterType.h"
#include "link/mdlUSBCommand.h"
#include "link/testing/FakeKm5534Lib.h"
#include "link/testing/VirtualMeter.h"
#include "platform/testing/Doubles.h"

namespace {

using kmlink::testing::VirtualMeter;

constexpr int32_t kSerial = 1234567;
constexpr int64_t kTimeoutMs = 7000;
constexpr int64_t kChkTimeoutMs = 60000;

std::string TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "km-resync-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// A step whose answer comes late: what it runs, the command text the delay hits, its time-out.
struct Step {
    const char* name;
    const char* prefix;
    std::function<void(const std::string& folder)> run;
    int64_t timeoutMs = kTimeoutMs;
};

const std::vector<Step>& LateSteps() {
    static const std::vector<Step> steps = {
        {"STA", "STA", [](const std::string&) { SendSTA(1); }},
        {"RTM", "RTM", [](const std::string&) { SendRTM(kSerial, "26/12/14 09:30:00"); }},
        {"SET", "SET", [](const std::string&) { SendSET(kSerial, "40505050507070707CUUUU+010N000N000N000200U000128K2222"); }},
        {"UNT", "UNT", [](const std::string&) { SendUNT(kSerial, "ue,ue,ue,ue"); }},
        {"CEF", "CEF", [](const std::string&) { SendCEF(kSerial, "1.000000,1.000000,1.000000,1.000000"); }},
        {"LST", "LST1", [](const std::string&) { SendLST(kSerial, 1); }},
        {"CHK", "CHK", [](const std::string&) { SendCHK(kSerial, 2); }, kChkTimeoutMs},
        {"BAL", "BAL1", [](const std::string&) { SendBAL(kSerial, 1); }},
        {"MON", "MON", [](const std::string&) { SendMON(kSerial, 0); }},
        {"RUN", "RUN", [](const std::string&) { SendRUN(kSerial); }},
        {"HLT", "HLT", [](const std::string&) { SendHLT(kSerial); }},
        {"MTR", "MTR", [](const std::string&) { SendMTR(kSerial); }},
        {"FLN", "FLN", [](const std::string&) { SendFLN(kSerial); }},
        {"FMT", "FMT", [](const std::string&) { SendFMT(kSerial); }},
        {"MET", "MET", [](const std::string&) { SendMET(kSerial); }},
        {"DMC", "DMC", [](const std::string&) { SendDMC(kSerial, 2, 1); }},
        {"CAL", "CAL", [](const std::string&) { SendCAL(kSerial, 1); }},
        {"SLN", "SLN", [](const std::string&) { WriteSerialNumber("1234567", nullptr); }},
        {"ADJ", "ADJ", [](const std::string&) { SendADJ(kSerial, 3, 12, 150); }},
        {"directory", "RTD", [](const std::string&) { ReadDirectory(kSerial); }},
        {"header", "HFL", [](const std::string&) {
             std::string text;
             ReadHedFromMeter(kSerial, "DATA0001", 100, text);
         }},
        {"data file", "DAT", [](const std::string& folder) {
             StagedFile out(folder + "/late.dat");
             CopyMeterDataFile(kSerial, "DATA0001.DAT", 70000, out, nullptr);
         }},
    };
    return steps;
}

// The next use of the instrument, and whether it got its own answer.
struct Next {
    const char* name;
    std::function<bool(const std::string& folder)> ownAnswer;
};

const std::vector<Next>& NextSteps() {
    static const std::vector<Next> next = {
        // A refusal must come back as its number: a late "END" taken instead would read as success.
        {"refused balance", [](const std::string&) { return SendBAL(kSerial, 2) == 21; }},
        // Card counts: a late status line or list also holds commas.
        {"card counts",
         [](const std::string&) { return SendFLN(kSerial) == 0 && gRecvText.starts_with("003,097"); }},
        {"header row",
         [](const std::string&) {
             std::string text;
             return ReadHedFromMeter(kSerial, "DATA0001", 100, text) == 0 && text.starts_with("[MEAS]\r\nSERIES=VIRTUAL");
         }},
        {"data row",
         [](const std::string& folder) {
             StagedFile out(folder + "/next.dat");
             if (CopyMeterDataFile(kSerial, "DATA0001.DAT", 70000, out, nullptr) != CopyResult::Done) return false;
             if (out.commit({.replaceAny = true}) != 0) return false;
             std::error_code ec;
             return std::filesystem::file_size(folder + "/next.dat", ec) == 70000;
         }},
    };
    return next;
}

class LinkResync : public ::testing::Test {
protected:
    void SetUp() override {
        gLangOffset = 5000;
        folder_ = TempFolder();
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        gLangOffset = 0;
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    void ResetSlots() {
        gMeters = {};
        gMeters[1].SerialNo = kSerial;
        gMeters[1].DevIndex = 1;
        gUsbBusy = 0;
        gRecvText.clear();
        ForgetLinkMarks();
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : box.shown) out.push_back(b.text);
        return out;
    }
    // A round of a table: fresh slots and no box shown yet.
    void NewRound() {
        ResetSlots();
        box.shown.clear();
    }

    std::string folder_;
    platform::testing::ManualClock clock;
    platform::testing::ManualPump pump{&clock, 250};  // waits pass on the manual clock
    platform::testing::ScriptedMessageBox box;
};

// Half a second to six and a half after the time-out: the instrument is never silent for a whole
// read time-out (7 s; 60 s after CHK) while the next exchange waits for it.
TEST_F(LinkResync, AfterAnAnswerPastTheTimeOutTheNextUseReadsItsOwnAnswer) {
    for (const int64_t afterTimeoutMs : {500, 1500, 2000, 6500}) {
        for (const Step& step : LateSteps()) {
            for (const Next& next : NextSteps()) {
                SCOPED_TRACE(std::string(step.name) + " late by " + std::to_string(afterTimeoutMs) +
                             " ms after its time-out, then " + next.name);
                ResetSlots();
                VirtualMeter meter(clock, kSerial);
                meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
                meter.delayNext(step.prefix, step.timeoutMs + afterTimeoutMs);
                step.run(folder_);
                EXPECT_TRUE(next.ownAnswer(folder_));
                // Where the late answer reads the same as the next one's own (the same command
                // twice), only its origin tells them apart: the last bytes read answer the last write.
                ASSERT_FALSE(meter.takenFrom.empty());
                EXPECT_EQ(meter.takenFrom.back(), static_cast<int64_t>(meter.written.size()));
                EXPECT_EQ(gMeters[1].DevIndex, 1);
                EXPECT_EQ(gUsbBusy, 0);
            }
        }
    }
}

// The wait for the recovering answer ends once the instrument has been silent for the read
// time-out: such an instrument is lost, as after an unplug, and not asked again until it is
// connected anew.
TEST_F(LinkResync, AnInstrumentSilentForTheReadTimeOutIsLost) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    meter.delayNext("BAL1", kTimeoutMs + 40000);
    EXPECT_EQ(SendBAL(kSerial, 1), -1005);
    const int64_t start = clock.ms;
    EXPECT_EQ(SendBAL(kSerial, 2), -1001);
    EXPECT_EQ(clock.ms - start, kTimeoutMs);
    EXPECT_EQ(gMeters[1].DevIndex, -1);
    const size_t written = meter.written.size();
    EXPECT_EQ(SendBAL(kSerial, 3), -1001);
    EXPECT_EQ(meter.written.size(), written);
    EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "STA20"}));
}

// An instrument still sending is not given up, however long the stale data takes in all: a
// transfer every five seconds for forty seconds (the rest of a long transfer on a slow link), then
// the recovering answer. After CHK the instrument is given its 60 s to fall silent.
TEST_F(LinkResync, RecoveryReadsOnWhileTheInstrumentStillSends) {
    struct Case {
        const char* name;
        std::function<int32_t()> failing;
        int64_t lateMs;  // -1: never; stale transfers come instead
    };
    const Case cases[] = {
        {"stale transfers every 5 s", [] { return SendBAL(kSerial, 1); }, -1},
        {"CHK answered 40 s after its 60 s", [] { return SendCHK(kSerial, 4); }, kChkTimeoutMs + 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSlots();
        VirtualMeter meter(clock, kSerial);
        meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
        const std::string word = c.lateMs < 0 ? "BAL1" : "CHK";
        meter.delayNext(word, c.lateMs);
        EXPECT_EQ(c.failing(), -1005);
        if (c.lateMs < 0)
            for (int k = 1; k <= 8; ++k) meter.stray(clock.ms + k * 5000, std::string(64 * 1024, 'x'));
        EXPECT_EQ(SendBAL(kSerial, 2), 21);
        EXPECT_EQ(gMeters[1].DevIndex, 1);
        EXPECT_EQ(meter.written.back(), "BAL2");
    }
}

// A status request that timed out cannot be followed by another status request: its late status
// line would pass for the new one's answer, and the new one's would then be taken by the next
// command (card counts read from a status line). The unit list is asked for instead.
TEST_F(LinkResync, AfterAFailedStatusRequestTheUnitListBringsTheLinkBackInStep) {
    for (const int64_t lateMs : {7500, 8300, 13500}) {
        SCOPED_TRACE(lateMs);
        ResetSlots();
        VirtualMeter meter(clock, kSerial);
        meter.delayNext("STA", lateMs);
        EXPECT_EQ(SendSTA(1), -1005);
        EXPECT_EQ(SendFLN(kSerial), 0);
        EXPECT_TRUE(gRecvText.starts_with("003,097")) << gRecvText;
        EXPECT_EQ(meter.written, (std::vector<std::string>{"STA20", "LST1", "FLN"}));
    }
}

// Bytes that arrived unasked before a command starts (an answer sent twice) are not its answer, and
// more of them may still be on the way: the link is brought back in step before the command, so
// that the refused balance gives its number instead of a second copy of the last "END".
TEST_F(LinkResync, BytesWaitingWhenACommandStartsAreRecoveredFromBeforeIt) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
    EXPECT_EQ(SendBAL(kSerial, 1), 0);
    meter.stray(clock.ms, VirtualMeter::Line("END"));
    meter.stray(clock.ms + 5, VirtualMeter::Line("END"));
    EXPECT_EQ(SendBAL(kSerial, 2), 21);
    EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "STA20", "BAL2"}));
    EXPECT_EQ(gMeters[1].DevIndex, 1);
}

// The answer that brings the link back in step may come with bytes after it (sent twice): they are
// not the next command's answer either.
TEST_F(LinkResync, BytesThatCameWithTheResynchronisingAnswerAreNotTheNextAnswer) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
    meter.delayNext("BAL1", -1);
    EXPECT_EQ(SendBAL(kSerial, 1), -1005);
    meter.delayNext("STA20", 0, {VirtualMeter::Line(meter.StatusLine()), VirtualMeter::Line("END")});
    EXPECT_EQ(SendBAL(kSerial, 2), 21);
    EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "STA20", "BAL2"}));
}

// A reply that is no answer (garbage, an empty line) may be followed by the real answer a moment
// later, landing between the next command's write and its read: the next command must not take it.
TEST_F(LinkResync, TheRealAnswerAfterAReplyThatIsNoAnswerIsNotTakenByTheNextCommand) {
    for (const char* noAnswer : {"#?@!GARBAGE!@", ""}) {
        SCOPED_TRACE(noAnswer);
        ResetSlots();
        VirtualMeter meter(clock, kSerial);
        meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
        meter.delayNext("BAL1", 0, {VirtualMeter::Line(noAnswer)});
        EXPECT_EQ(SendBAL(kSerial, 1), 100);
        EXPECT_TRUE(LinkUnsure(1));
        meter.stray(clock.ms + 1, VirtualMeter::Line("END"));
        EXPECT_EQ(SendBAL(kSerial, 2), 21);
    }
}

// After a serial number write the instrument answers status requests with its new number (or,
// when the write's outcome is unknown, with either): the recovery takes that as its answer.
TEST_F(LinkResync, AfterASerialNumberWriteTheRecoveryFollowsTheNewNumber) {
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "write answered" : "write timed out");
        ResetSlots();
        VirtualMeter meter(clock, kSerial);
        meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
        meter.answers["STA"] = {VirtualMeter::Line("01,26/12/14 09:30:00,00,0000,7654321,1.00,2.10")};
        if (!answered) meter.delayNext("SLN", -1);
        EXPECT_EQ(WriteSerialNumber("7654321", nullptr), answered ? 0 : -1005);
        meter.delayNext("BAL1", kTimeoutMs + 1500);
        EXPECT_EQ(SendBAL(kSerial, 1), -1005);
        EXPECT_EQ(SendBAL(kSerial, 2), 21);
        EXPECT_EQ(gMeters[1].DevIndex, 1);
    }
}

// A serial-number write says it succeeded only once a status request after it gets the first
// answer: a second line with or around its "END" (sent twice at once, a copy that comes after the
// question went out, an extra END before a refusal) puts the "END" in doubt. The write then logs a
// communication error, never success, and shows the link's one box; the link is in step afterwards.
TEST_F(LinkResync, ASerialNumberWriteSucceedsOnlyOnceItsAnswerIsConfirmed) {
    const std::string sent = "SLN7654321 を送信しました。\r\n";
    const std::string accepted = "測定器はｺﾏﾝﾄﾞを受け付けました。\r\n";
    struct Case {
        const char* name;
        std::function<void(VirtualMeter&)> arrange;
        int32_t result;
        std::string lastLog;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases = {
        {"answered in step", [](VirtualMeter&) {}, 0, "ｼﾘｱﾙﾅﾝﾊﾞの書き込みに成功しました。\r\n", {}},
        {"END sent twice at once",
         [](VirtualMeter& m) {
             m.answers["SLN"] = {VirtualMeter::Line("END"), VirtualMeter::Line("END")};
         },
         kUnexpectedReply,
         "通信ｴﾗｰが発生しました。\r\n",
         {GetText(381)}},
        {"a copy of END after the question went out",
         [](VirtualMeter& m) {
             m.onCommand = [&m](const std::string& command, std::vector<std::string>& transfers, int64_t&) {
                 if (command == "STA20")
                     transfers = {VirtualMeter::Line("END"), VirtualMeter::Line(m.StatusLine())};
             };
         },
         kUnexpectedReply,
         "通信ｴﾗｰが発生しました。\r\n",
         {GetText(381)}},
        {"an extra END before the refusal",
         [](VirtualMeter& m) {
             m.answers["SLN"] = {VirtualMeter::Line("END"), VirtualMeter::Line("ERR-20")};
         },
         kUnexpectedReply,
         "通信ｴﾗｰが発生しました。\r\n",
         {GetText(381)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRound();
        VirtualMeter meter(clock, kSerial);
        meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
        c.arrange(meter);
        std::string log;
        EXPECT_EQ(WriteSerialNumber("7654321", [&](const std::string& line) { log += line; }), c.result);
        EXPECT_EQ(log, sent + accepted + c.lastLog);
        EXPECT_EQ(meter.written, (std::vector<std::string>{"SLN7654321", "STA20"}));
        EXPECT_EQ(boxTexts(), c.boxes);
        EXPECT_FALSE(LinkUnsure(1));
        meter.onCommand = nullptr;
        EXPECT_EQ(SendBAL(kSerial, 2), 21);
        EXPECT_EQ(meter.takenFrom.back(), static_cast<int64_t>(meter.written.size()));
    }
}

// An instrument in its version-up mode answers MET and PWE and refuses all else with "ERR-22".
// A run (channels balanced one after the other) whose second exchange takes a line that was not
// its answer: BAL2 is refused, but a copy of BAL1's answer or an extra END comes first, so BAL2
// reads "END". Its real refusal is found waiting when BAL3 starts; the run learns that an answer
// it took is in doubt, so the refusal cannot end as success.
TEST_F(LinkResync, ARunThatTookAnotherExchangesAnswerIsOutOfStep) {
    struct Case {
        const char* name;
        std::function<void(VirtualMeter&)> afterFirst;  // set up once BAL1 has been answered
    };
    const std::vector<Case> cases = {
        {"BAL1 answered twice", [](VirtualMeter& m) { m.stray(m.now() + 5, VirtualMeter::Line("END")); }},
        {"an extra END just after BAL1's answer",
         [](VirtualMeter& m) { m.stray(m.now() + 1, VirtualMeter::Line("END")); }},
        {"an extra answer-shaped line just before BAL2's answer",
         [](VirtualMeter& m) { m.answers["BAL2"] = {VirtualMeter::Line("END"), VirtualMeter::Line("ERR-21")}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSlots();
        VirtualMeter meter(clock, kSerial);
        meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
        LinkRun run;
        EXPECT_EQ(SendBAL(kSerial, 1), 0);
        c.afterFirst(meter);
        EXPECT_EQ(SendBAL(kSerial, 2), 0);  // what the link alone cannot tell from success
        EXPECT_FALSE(run.outOfStep());
        // The link is brought back in step, and the run, now out of step, sends nothing more.
        EXPECT_EQ(SendBAL(kSerial, 3), kRunStopped);
        EXPECT_TRUE(run.outOfStep());
        EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "BAL2", "STA20"}));
    }
}

// Bytes found before the run's first exchange with an instrument belong to no answer of the run;
// a run whose answers were all in step stays so, and so does an outer run for another instrument's
// link. The end of a run finds a copy of its last answers that has already come.
TEST_F(LinkResync, ARunIsOutOfStepOnlyForAnswersItTook) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    meter.stray(clock.ms, VirtualMeter::Line("END"));
    {
        LinkRun run;
        EXPECT_EQ(SendBAL(kSerial, 1), 0);  // recovers from the stray line first
        EXPECT_EQ(SendBAL(kSerial, 2), 0);
        EXPECT_FALSE(run.outOfStep());
        EXPECT_TRUE(run.confirmInStep());
        EXPECT_EQ(meter.written, (std::vector<std::string>{"STA20", "BAL1", "BAL2", "STA20"}));
    }
    EXPECT_TRUE(box.shown.empty());
    {
        LinkRun run;
        EXPECT_EQ(SendBAL(kSerial, 1), 0);
        meter.stray(clock.ms, VirtualMeter::Line("ERR-21"));  // the last answer's own, after all
        EXPECT_FALSE(run.confirmInStep());
        // The question's own answer was read: the link is in step again.
        EXPECT_FALSE(LinkUnsure(1));
    }
    // The run's one box, shown as the run ended.
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetText(381));
    // Outside a run the next command is told nothing.
    EXPECT_EQ(SendBAL(kSerial, 3), 0);
    EXPECT_EQ(meter.written.back(), "BAL3");
}

// A run that loses its instrument learns it at the exchange that failed: the recovery runs at once,
// so the run ends after the box of that exchange instead of trying the next channel into another.
TEST_F(LinkResync, ARunLearnsAtTheFailedExchangeThatItsInstrumentIsLost) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    meter.answers["BAL2"] = {VirtualMeter::Line("ERR-42")};
    EXPECT_EQ(SendBAL(kSerial, 2), 42);
    EXPECT_FALSE(InstrumentLostInRun(kSerial, 42));  // a refusal: the instrument is there
    meter.delayNext("BAL3", -1);
    EXPECT_EQ(SendBAL(kSerial, 3), -1005);
    EXPECT_FALSE(InstrumentLostInRun(kSerial, -1005));  // a time-out, after which it answers again
    EXPECT_FALSE(LinkUnsure(1));
    // From here on the instrument is silent.
    meter.onCommand = [](const std::string&, std::vector<std::string>&, int64_t& delayMs) { delayMs = -1; };
    const int32_t r = SendBAL(kSerial, 1);
    EXPECT_EQ(r, -1005);
    const size_t boxes = box.shown.size();
    EXPECT_TRUE(InstrumentLostInRun(kSerial, r));
    EXPECT_EQ(box.shown.size(), boxes);
    EXPECT_EQ(gMeters[1].DevIndex, -1);
    EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL2", "BAL3", "STA20", "BAL1", "STA20"}));
}

// A run whose last answer was a late copy of the answer before it (5 to 300 ms after it) and whose
// last command's own refusal comes 0 to 300 ms after the copy: nothing is waiting when the run
// ends, so only a question read as the run's last exchange finds the refusal in its way. The
// answers are in doubt, the run ends with its one box, and the link is in step afterwards.
TEST_F(LinkResync, ARunsEndFindsALateCopyThatNothingWaitingShows) {
    for (const int64_t copyMs : {5, 100, 300}) {
        for (const int64_t refuseMs : {0, 1, 150, 300}) {
            SCOPED_TRACE("copy after " + std::to_string(copyMs) + " ms, refusal " + std::to_string(refuseMs) +
                         " ms after it");
            NewRound();
            VirtualMeter meter(clock, kSerial);
            meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
            {
                LinkRun run;
                EXPECT_EQ(SendBAL(kSerial, 1), 0);
                meter.stray(meter.now() + copyMs, VirtualMeter::Line("END"));
                meter.delayNext("BAL2", copyMs + refuseMs);
                EXPECT_EQ(SendBAL(kSerial, 2), 0);  // the copy, which reads as success
                EXPECT_FALSE(run.finish());
            }
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, GetText(381));
            EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "BAL2", "STA20"}));
            EXPECT_FALSE(LinkUnsure(1));
            EXPECT_EQ(SendBAL(kSerial, 3), 0);
            EXPECT_EQ(meter.takenFrom.back(), static_cast<int64_t>(meter.written.size()));
        }
    }
}

// The question that ends a run is one whose answer the run's last command cannot have given: after
// a status request it is the unit list, so a late copy of the status line is not taken for it. A
// healthy run costs that one exchange, and a run that ended early is confirmed by its destructor.
TEST_F(LinkResync, ARunsEndIsAskedWhatItsLastCommandCannotHaveAnswered) {
    struct Case {
        const char* name;
        std::function<void()> last;  // the run's last command
        std::string question;
    };
    const std::vector<Case> cases = {
        {"balance", [] { SendBAL(kSerial, 1); }, "STA20"},
        {"status request", [] { SendSTA(1); }, "LST1"},
        {"unit list", [] { SendLST(kSerial, 1); }, "STA20"},
    };
    for (const Case& c : cases) {
        for (const bool copied : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (copied ? ", answered twice" : ""));
            NewRound();
            VirtualMeter meter(clock, kSerial);
            if (copied)
                meter.onCommand = [&meter](const std::string& command, std::vector<std::string>& transfers, int64_t&) {
                    if (command == meter.written.front()) transfers.push_back(transfers.front());
                };
            {
                LinkRun run;
                c.last();
                // No finish: the run ends by leaving its scope.
            }
            EXPECT_EQ(meter.written.size(), 2u);
            EXPECT_EQ(meter.written.back(), c.question);
            EXPECT_EQ(box.shown.size(), copied ? 1u : 0u);
            EXPECT_FALSE(LinkUnsure(1));
        }
    }
}

// A refusal inside a run that was the answer of the command before (whose own answer was taken from
// a late copy) is found out at once: the run is out of step, its box is the run's one message and
// the refusal shows no box of its own. A refusal that is its command's own stays one.
TEST_F(LinkResync, ARefusalThatWasAnotherExchangesReplyPutsTheRunOutOfStep) {
    for (const bool shifted : {false, true}) {
        SCOPED_TRACE(shifted ? "BAL1 answered twice" : "BAL2 refused");
        NewRound();
        VirtualMeter meter(clock, kSerial);
        meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
        {
            LinkRun run;
            EXPECT_EQ(SendBAL(kSerial, 1), 0);
            if (shifted) {
                // A copy of BAL1's answer 20 ms later, BAL2's refusal 50 ms after the copy.
                meter.stray(meter.now() + 20, VirtualMeter::Line("END"));
                meter.delayNext("BAL2", 70);
                EXPECT_EQ(SendBAL(kSerial, 2), 0);   // the copy
                EXPECT_EQ(SendBAL(kSerial, 3), 21);  // BAL2's refusal, not BAL3's answer
                EXPECT_TRUE(run.outOfStep());
                EXPECT_EQ(SendBAL(kSerial, 4), kRunStopped);
            } else {
                EXPECT_EQ(SendBAL(kSerial, 2), 21);
                EXPECT_FALSE(run.outOfStep());
                EXPECT_EQ(box.shown.size(), 1u);
                EXPECT_EQ(box.shown[0].text, GetMeterErrorText(21));
            }
        }
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, shifted ? GetText(381) : GetMeterErrorText(21));
        if (shifted)
            EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "BAL2", "BAL3", "STA20"}));
        else
            EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "BAL2", "STA20"}));
        EXPECT_FALSE(LinkUnsure(1));
    }
}

// While a run is stopped by the user or out of step, the failures of its exchanges show no box: the
// run ends with its own one message (or none, when the user stopped it). After the run, a failure
// shows its box again.
TEST_F(LinkResync, TheErrorBoxStaysQuietForAStoppedOrOutOfStepRun) {
    struct Case {
        const char* name;
        std::function<void(LinkRun&, VirtualMeter&)> stop;
        size_t boxesAfterTheRun;
    };
    const std::vector<Case> cases = {
        {"stopped", [](LinkRun& run, VirtualMeter&) { run.requestStop(); }, 0},
        {"out of step",
         [](LinkRun& run, VirtualMeter& meter) {
             meter.stray(meter.now(), VirtualMeter::Line("END"));
             EXPECT_EQ(SendBAL(kSerial, 3), kRunStopped);
             EXPECT_TRUE(run.outOfStep());
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRound();
        VirtualMeter meter(clock, kSerial);
        {
            LinkRun run;
            EXPECT_EQ(SendBAL(kSerial, 1), 0);
            c.stop(run, meter);
            EXPECT_EQ(SendBAL(kSerial, 2), kRunStopped);
            EXPECT_EQ(SendCHK(kSerial, 0), kRunStopped);
            EXPECT_TRUE(box.shown.empty());
        }
        EXPECT_EQ(box.shown.size(), c.boxesAfterTheRun);
        box.shown.clear();
        meter.answers["BAL4"] = {VirtualMeter::Line("ERR-42")};
        EXPECT_EQ(SendBAL(kSerial, 4), 42);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, GetMeterErrorText(42));
    }
}

// The commands the user gives on their own and whose outcome a window shows at once: start, stop,
// trigger and the clock.
struct ShownCommand {
    const char* word;
    std::function<int32_t()> send;
};

const std::vector<ShownCommand>& ShownCommands() {
    static const std::vector<ShownCommand> commands = {
        {"RUN", [] { return SendRUN(kSerial); }},
        {"HLT", [] { return SendHLT(kSerial); }},
        {"MTR", [] { return SendMTR(kSerial); }},
        {"RTM", [] { return SendRTM(kSerial, "26/12/14 09:30:00"); }},
    };
    return commands;
}

// Start, stop, trigger and the clock refused while an extra "END" arrives 0 to 300 ms after the
// status poll's card answer: the stray line comes before the refusal, so the command reads it as its
// answer. Each is a run of one whose end is confirmed: the refusal is found in the way of the
// confirming question and the run's one box says so; a stray line already waiting is read past
// first, and then the refusal is the command's own. Never 0, and the link is in step afterwards.
TEST_F(LinkResync, AShownCommandRefusedBehindAStrayEndAfterThePollNeverPassesForDone) {
    for (const auto& command : ShownCommands()) {
        for (const int64_t strayMs : {0, 20, 150, 300}) {
            SCOPED_TRACE(std::string(command.word) + ", stray END " + std::to_string(strayMs) +
                         " ms after the card answer");
            NewRound();
            VirtualMeter meter(clock, kSerial);
            meter.answers[command.word] = {VirtualMeter::Line("ERR-13")};
            ASSERT_EQ(SendSTA(1), 0);
            ASSERT_EQ(SendFLN(kSerial), 0);
            meter.stray(meter.now() + strayMs, VirtualMeter::Line("END"));
            const int32_t code = command.send();
            ASSERT_EQ(box.shown.size(), 1u);
            if (strayMs == 0) {
                EXPECT_EQ(code, 13);
                EXPECT_EQ(box.shown[0].text, GetMeterErrorText(13));
            } else {
                EXPECT_EQ(code, 100);
                EXPECT_EQ(box.shown[0].text, GetText(381));
            }
            EXPECT_EQ(meter.written.back(), "STA20");
            EXPECT_FALSE(LinkUnsure(1));
            EXPECT_EQ(SendFLN(kSerial), 0);
            EXPECT_EQ(meter.takenFrom.back(), static_cast<int64_t>(meter.written.size()));
        }
    }
}

// A frame the stream has brought only as far as its header when the link is drained gives the drain
// a transfer with nothing of its payload (an empty one). That is input nobody asked for like any
// other: before a command the link is brought back in step first; at the end of a shown command
// that took a stray "END" for its answer, the refusal caught so is found in the way of the
// confirming question, and the run's one box says so. Never done.
TEST_F(LinkResync, AFrameCaughtBeforeItsPayloadIsStrayInputAllTheSame) {
    for (const auto& command : ShownCommands()) {
        SCOPED_TRACE(command.word);
        NewRound();
        VirtualMeter meter(clock, kSerial);
        meter.answers[command.word] = {VirtualMeter::Line("END"), ""};
        EXPECT_EQ(command.send(), kUnexpectedReply);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{GetText(381)});
        EXPECT_EQ(meter.written.back(), "STA20");
        EXPECT_FALSE(LinkUnsure(1));
    }

    SCOPED_TRACE("before a command");
    NewRound();
    VirtualMeter meter(clock, kSerial);
    meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
    EXPECT_EQ(SendBAL(kSerial, 1), 0);
    meter.stray(clock.ms, "");
    EXPECT_EQ(SendBAL(kSerial, 2), 21);
    EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "STA20", "BAL2"}));
}

// Inside a run with a 1 s read time-out, channel 2's refusal held 0 to 1.5 s past the time-out: the
// time-out is checked as a refusal is. The late refusal comes in the way of the question, so the
// run is out of step: no box blames channel 2 (or, had the run gone on, channel 3), and nothing more
// is sent. Held longer than the question waits in silence, the instrument is lost, and the failed
// exchange's box is the run's one message. Held not past the time-out, the refusal is read in time
// and is channel 2's own.
TEST_F(LinkResync, ARunsReadTimeOutCausedByALateReplyIsCheckedLikeARefusal) {
    for (const int64_t pastMs : {0, 1, 250, 500, 1000, 1500}) {
        SCOPED_TRACE("refusal " + std::to_string(pastMs) + " ms past the time-out");
        NewRound();
        VirtualMeter meter(clock, kSerial);
        Km5534SetReadTimeout(1);
        meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
        const bool inTime = pastMs == 0;
        const bool lost = pastMs > 1000;
        {
            LinkRun run;
            EXPECT_EQ(SendBAL(kSerial, 1), 0);
            meter.delayNext("BAL2", 1000 + pastMs);
            const int32_t code = SendBAL(kSerial, 2);
            EXPECT_EQ(code, inTime ? 21 : -1005);
            EXPECT_EQ(run.outOfStep(), !inTime && !lost);
            EXPECT_EQ(InstrumentLostInRun(kSerial, code), !inTime);
            if (inTime) {
                ASSERT_EQ(box.shown.size(), 1u);
                EXPECT_EQ(box.shown[0].text, GetMeterErrorText(21));
                EXPECT_EQ(SendBAL(kSerial, 3), 0);
            } else if (!lost) {
                EXPECT_EQ(SendBAL(kSerial, 3), kRunStopped);
            }
        }
        const std::vector<std::string> oneBox{inTime ? GetMeterErrorText(21)
                                              : lost ? GetMeterErrorText(-1005)
                                                     : GetText(381)};
        EXPECT_EQ(boxTexts(), oneBox);
        EXPECT_EQ(gMeters[1].DevIndex, lost ? -1 : 1);
        if (!inTime) EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "BAL2", "STA20"}));
    }
}

// A status answer sent twice: the copy comes after the poll read the first and before the card
// counts. A status line is not the card counts; the link is brought back in step and the counts are
// asked once more, so the card text never reads "Error".
TEST_F(LinkResync, AStatusAnswerSentTwiceIsNeverTakenForTheCardCounts) {
    for (const int64_t copyMs : {1, 20, 300}) {
        SCOPED_TRACE("copy " + std::to_string(copyMs) + " ms after the status answer");
        NewRound();
        VirtualMeter meter(clock, kSerial);
        ASSERT_EQ(SendSTA(1), 0);
        meter.stray(meter.now() + copyMs, VirtualMeter::Line(meter.StatusLine()));
        EXPECT_EQ(SendFLN(kSerial), 0);
        EXPECT_TRUE(gRecvText.starts_with("003,097")) << gRecvText;
        EXPECT_EQ(meter.takenFrom.back(), static_cast<int64_t>(meter.written.size()));
        EXPECT_FALSE(LinkUnsure(1));
        EXPECT_TRUE(box.shown.empty());
    }
}

// A run found out of step (a copy in the way of a later exchange) and then stopped by the user ends
// without the out-of-step box: the stop is the run's end, and the user asked for it.
TEST_F(LinkResync, AStoppedRunShowsNoOutOfStepBox) {
    NewRound();
    VirtualMeter meter(clock, kSerial);
    {
        LinkRun run;
        EXPECT_EQ(SendBAL(kSerial, 1), 0);
        meter.stray(meter.now(), VirtualMeter::Line("END"));
        EXPECT_EQ(SendBAL(kSerial, 2), kRunStopped);
        EXPECT_TRUE(run.outOfStep());
        run.requestStop();
        EXPECT_FALSE(run.finish());
    }
    EXPECT_TRUE(box.shown.empty());
}

// A reply that is no answer (a garbled line) that was the command's own, with nothing after it: the
// question that checks the link gets its own answer first, so the run stays in step, the failure is
// the command's to report, and the run goes on.
TEST_F(LinkResync, ALineThatIsNoAnswerFollowedByNothingLeavesTheRunInStep) {
    for (const char* noAnswer : {"#?@!GARBAGE!@", ""}) {
        SCOPED_TRACE(noAnswer);
        NewRound();
        VirtualMeter meter(clock, kSerial);
        meter.answers["BAL2"] = {VirtualMeter::Line(noAnswer)};
        {
            LinkRun run;
            EXPECT_EQ(SendBAL(kSerial, 1), 0);
            EXPECT_EQ(SendBAL(kSerial, 2), 100);
            EXPECT_FALSE(run.outOfStep());
            EXPECT_FALSE(InstrumentLostInRun(kSerial, 100));
            EXPECT_EQ(SendBAL(kSerial, 3), 0);
            EXPECT_TRUE(run.finish());
        }
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{GetMeterErrorText(100)}));
        EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "BAL2", "STA20", "BAL3", "STA20"}));
    }
}

// Cancel during a recovery that is still reading a long stale transfer (the rest of a data file on
// a slow link) ends it after the read under way: the run ends at once, and the link stays marked
// for the next exchange after the run instead of being given up.
TEST_F(LinkResync, CancelCutsShortARecoveryStillReadingAStaleTransfer) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    meter.delayNext("BAL1", -1);
    EXPECT_EQ(SendBAL(kSerial, 1), -1005);
    constexpr int kStaleTransfers = 20;
    for (int k = 1; k <= kStaleTransfers; ++k) meter.stray(clock.ms + k * 1000, std::string(64 * 1024, 'x'));
    const size_t takenBefore = meter.taken.size();
    {
        LinkRun run;
        LinkRecoveryNotice notice([&run](bool waiting) {
            if (waiting) run.requestStop();  // the user's Cancel, as the window says it waits
        });
        EXPECT_EQ(SendBAL(kSerial, 2), kRunStopped);
    }
    EXPECT_LE(meter.taken.size() - takenBefore, 1u) << "the recovery read on after the Cancel";
    EXPECT_TRUE(LinkUnsure(1));
    EXPECT_EQ(gMeters[1].DevIndex, 1);
    // The next exchange after the run brings the link back in step and reads its own answer.
    EXPECT_EQ(SendBAL(kSerial, 3), 0);
    EXPECT_EQ(meter.takenFrom.back(), static_cast<int64_t>(meter.written.size()));
}

// The adjustment console marks the link after a read that failed, so that the next exchange first
// brings it back in step and reads its own answer, never the late one.
TEST_F(LinkResync, TheConsoleMarksTheLinkAfterAFailedRead) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    meter.answers["STA200"] = {VirtualMeter::Line("late answer")};
    meter.delayNext("STA200", kTimeoutMs + 500);
    std::array<uint8_t, 64> reply{};
    EXPECT_EQ(ConsoleExchange(1, "STA200", reply), -1);
    EXPECT_TRUE(LinkUnsure(1));
    meter.answers["ADJ1,7"] = {VirtualMeter::Line("END")};
    reply.fill(0);
    EXPECT_GT(ConsoleExchange(1, "ADJ1,7", reply), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data()), 3), "END");
    // After a status request the unit list brings the link back (a late status line would pass
    // for the answer of another).
    EXPECT_EQ(meter.written, (std::vector<std::string>{"STA200", "LST1", "ADJ1,7"}));
}

class VersionUpRecovery : public LinkResync {
protected:
    // A KM-5568 family instrument answers MET with its code, a KM-5534 family one refuses it.
    static void VersionUpMode(VirtualMeter& meter, bool family5568) {
        meter.answers.clear();
        meter.answers["MET"] = {VirtualMeter::Line(family5568 ? "02" : "ERR-22")};
        meter.answers["PWE"] = {VirtualMeter::Line("END")};
    }
};

// A late answer to the version-up question at connection hides nothing: the link is brought back by
// what a version-up instrument answers and the question is asked again; the next exchange reads
// its own answer.
TEST_F(VersionUpRecovery, ALateAnswerToTheQuestionStillFindsTheMode) {
    for (const bool family5568 : {true, false}) {
        SCOPED_TRACE(family5568 ? "KM-5568 family" : "KM-5534 family");
        ResetSlots();
        VirtualMeter meter(clock, kSerial);
        VersionUpMode(meter, family5568);
        meter.delayNext("LST1", kTimeoutMs + 3000);
        MeterInfo probe;
        probe.DevIndex = 1;
        EXPECT_TRUE(IsVersionUpMode(probe));
        int32_t code = 77;
        EXPECT_TRUE(ProbeMeterType(code));
        EXPECT_EQ(code, family5568 ? 2 : 0);
        ASSERT_FALSE(meter.takenFrom.empty());
        EXPECT_EQ(meter.takenFrom.back(), static_cast<int64_t>(meter.written.size()));
    }
}

// PWE and MET answered after their time-out: a refused PWE gives its number, not the late "END",
// and a late model code is not taken by the next command; the probe asked again gets its answer.
TEST_F(VersionUpRecovery, LateProgramWriteAndModelAnswersAreNotTheNextCommands) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    VersionUpMode(meter, true);
    meter.delayNext("PWE", kTimeoutMs + 1500);
    EXPECT_EQ(SendPWE(1, kPwePartImageSize), -1005);
    meter.delayNext("PWE", 0, {VirtualMeter::Line("ERR-20")});
    EXPECT_EQ(SendPWE(2, kPwePartImageSize), 20);

    meter.delayNext("MET", kTimeoutMs + 1500);
    int32_t code = 77;
    EXPECT_TRUE(ProbeMeterType(code));
    EXPECT_EQ(code, 2);
    meter.delayNext("PWE", 0, {VirtualMeter::Line("ERR-20")});
    EXPECT_EQ(SendPWE(1, kPwePartImageSize), 20);
    EXPECT_EQ(gMeters[1].DevIndex, 1);
}

// The program write's final "END" stands only once the model question after it is answered first:
// a model code, or the refusal a KM-5534-family instrument in its version-up mode gives it. Anything
// before that answer (a copy of a part's "END" waiting, the image's own refusal coming after the
// question went out) puts the "END" in doubt; so does a question left unanswered, after which the
// next exchange brings the link back first. A link already in doubt is not asked.
TEST_F(VersionUpRecovery, TheProgramWritesAnswerIsConfirmedByTheModelQuestionAlone) {
    struct Case {
        const char* name;
        bool family5568;
        std::function<void(VirtualMeter&)> arrange;
        bool confirmed;
        std::vector<std::string> written;
        bool unsureAfter;
    };
    const std::vector<Case> cases = {
        {"model code first", true, [](VirtualMeter&) {}, true, {"MET"}, false},
        {"version-up refusal first", false, [](VirtualMeter&) {}, true, {"MET"}, false},
        {"the answer sent twice",
         true,
         [](VirtualMeter& m) {
             m.answers["MET"] = {VirtualMeter::Line("02"), VirtualMeter::Line("02")};
         },
         true,
         {"MET"},
         false},
        {"a copy of END waiting",
         true,
         [](VirtualMeter& m) { m.stray(m.now(), VirtualMeter::Line("END")); },
         false,
         {"MET"},
         false},
        {"the image's refusal after the question went out",
         false,
         [](VirtualMeter& m) {
             m.answers["MET"] = {VirtualMeter::Line("ERR-20"), VirtualMeter::Line("ERR-22")};
         },
         false,
         {"MET"},
         false},
        {"no answer", true, [](VirtualMeter& m) { m.delayNext("MET", -1); }, false, {"MET"}, true},
        {"link already in doubt",
         true,
         [](VirtualMeter&) { MarkLinkUnsure(1, "PWE0000002048,3"); },
         false,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRound();
        VirtualMeter meter(clock, kSerial);
        VersionUpMode(meter, c.family5568);
        SetLinkVersionUp(1, true);
        c.arrange(meter);
        EXPECT_EQ(WriteAnswerConfirmed(1), c.confirmed);
        EXPECT_EQ(meter.written, c.written);
        EXPECT_EQ(LinkUnsure(1), c.unsureAfter);
        EXPECT_TRUE(box.shown.empty());
        // The next exchange reads its own answer.
        meter.answers["PWE"] = {VirtualMeter::Line("ERR-20")};
        EXPECT_EQ(SendPWE(1, kPwePartImageSize), 20);
        EXPECT_EQ(meter.takenFrom.back(), static_cast<int64_t>(meter.written.size()));
        EXPECT_EQ(gMeters[1].DevIndex, 1);
    }
}

// Before the part of the program write after which the instrument takes every byte as its image,
// the link is checked without an exchange: nothing waiting and no mark is in step; bytes nobody
// asked for, or a mark, are not, and the next exchange brings the link back first.
TEST_F(VersionUpRecovery, TheLinkIsSeenQuietBeforeThePartThatAwaitsTheImage) {
    struct Case {
        const char* name;
        std::function<void(VirtualMeter&)> arrange;
        bool quiet;
    };
    const std::vector<Case> cases = {
        {"nothing waiting", [](VirtualMeter&) {}, true},
        {"a copy of END waiting", [](VirtualMeter& m) { m.stray(m.now(), VirtualMeter::Line("END")); },
         false},
        {"marked after a failed part", [](VirtualMeter&) { MarkLinkUnsure(1, "PWE0000002048,2"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRound();
        VirtualMeter meter(clock, kSerial);
        VersionUpMode(meter, true);
        SetLinkVersionUp(1, true);
        c.arrange(meter);
        EXPECT_EQ(LinkQuietBeforeCommit(1), c.quiet);
        EXPECT_TRUE(meter.written.empty());
        EXPECT_EQ(LinkUnsure(1), !c.quiet);
        meter.answers["PWE"] = {VirtualMeter::Line("ERR-20")};
        EXPECT_EQ(SendPWE(3, kPwePartImageSize), 20);
        const std::vector<std::string> sent = c.quiet ? std::vector<std::string>{"PWE0000002048,3"}
                                                      : std::vector<std::string>{"MET", "PWE0000002048,3"};
        EXPECT_EQ(meter.written, sent);
        EXPECT_EQ(meter.takenFrom.back(), static_cast<int64_t>(meter.written.size()));
    }
}

// Marks of several instruments, kept by the scripted library.
class LinkMarks : public ::testing::Test {
protected:
    void SetUp() override {
        gMeters = {};
        for (int slot = 1; slot <= 2; ++slot) {
            gMeters[slot].SerialNo = kSerial + slot;
            gMeters[slot].DevIndex = slot;
        }
    }
    kmlink::testing::FakeKm5534Lib lib;
    platform::testing::ManualClock clock;
    platform::testing::ManualPump pump{&clock};
    platform::testing::ScriptedMessageBox box;
};

// One instrument coming back in step says nothing of another: its mark stays until its own next
// exchange has recovered.
TEST_F(LinkMarks, BelongToTheirInstrument) {
    MarkLinkUnsure(1, "BAL1");
    MarkLinkUnsure(2, "BAL1");
    EXPECT_EQ(ResyncLinkIfUnsure(1), 0);
    EXPECT_FALSE(LinkUnsure(1));
    EXPECT_TRUE(LinkUnsure(2));
    EXPECT_EQ(lib.writtenTexts(), std::vector<std::string>{"STA20"});
}

// A device index names another instrument after the library is closed or enumerates anew (an
// unplug shifts the later ones): no mark, not even that of an instrument that was lost, is carried
// over to it.
TEST_F(LinkMarks, AreForgottenWhenTheLibraryIsClosedOrEnumeratesAnew) {
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "enumerated anew");
        MarkLinkUnsure(1, "BAL1");
        lib.answerResync = false;  // the recovery finds no answer: the instrument is lost
        EXPECT_EQ(ResyncLinkIfUnsure(1), -1001);
        EXPECT_EQ(gMeters[1].DevIndex, -1);
        // Lost as after an unplug: asked by its device index, it fails at once.
        lib.calls.clear();
        EXPECT_EQ(ResyncLinkIfUnsure(1), -1001);
        EXPECT_TRUE(lib.writtenTexts().empty());
        MarkLinkUnsure(2, "STA20");
        if (close) Km5534Close();
        else Km5534CountDevices();
        EXPECT_FALSE(LinkUnsure(1));
        EXPECT_FALSE(LinkUnsure(2));
        lib.answerResync = true;
        EXPECT_EQ(ResyncLinkIfUnsure(1), 0);
        gMeters[1].DevIndex = 1;
    }
}

// A window is told while a recovery waits for the instrument, and when it has ended.
TEST_F(LinkMarks, ARecoveryTellsTheWindowThatItWaits) {
    std::vector<bool> told;
    {
        LinkRecoveryNotice notice([&](bool waiting) { told.push_back(waiting); });
        MarkLinkUnsure(1, "BAL1");
        EXPECT_EQ(ResyncLinkIfUnsure(1), 0);
        EXPECT_EQ(ResyncLinkIfUnsure(2), 0);  // in step: nothing to wait for
    }
    MarkLinkUnsure(1, "BAL1");
    EXPECT_EQ(ResyncLinkIfUnsure(1), 0);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

}  // namespace
