// Exchanges kept apart however late an answer comes: after every command word and every card
// transfer whose answer comes after the read gave up (half a second, one and a half, two and
// thirteen seconds after the time-out, which with the 7 s time-out is 7.5, 8.5, 9 and 20 s), the
// next command or card row reads its own answer. The instrument runs on a virtual clock, so no
// test waits.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/mdlCardDownload.h"
#include "datafiles/mdlCardTransfer.h"
#include "link/mdlUSBCommand.h"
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
             if (out.commit() != 0) return false;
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

    std::string folder_;
    platform::testing::ManualClock clock;
    platform::testing::ManualPump pump{&clock, 250};  // waits pass on the manual clock
    platform::testing::ScriptedMessageBox box;
};

TEST_F(LinkResync, AfterAnAnswerPastTheTimeOutTheNextUseReadsItsOwnAnswer) {
    for (const int64_t afterTimeoutMs : {500, 1500, 2000, 13000}) {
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

// The wait for the resynchronising answer is bounded: an instrument whose late answers never end
// is lost, as after an unplug, and not asked again until it is connected anew.
TEST_F(LinkResync, AnInstrumentThatNeverComesBackInStepIsLostWithinThirtySeconds) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    meter.delayNext("BAL1", kTimeoutMs + 40000);
    EXPECT_EQ(SendBAL(kSerial, 1), -1005);
    const int64_t start = clock.ms;
    EXPECT_EQ(SendBAL(kSerial, 2), -1001);
    EXPECT_LE(clock.ms - start, 30000);
    EXPECT_GE(clock.ms - start, 30000 - kTimeoutMs);
    EXPECT_EQ(gMeters[1].DevIndex, -1);
    const size_t written = meter.written.size();
    EXPECT_EQ(SendBAL(kSerial, 3), -1001);
    EXPECT_EQ(meter.written.size(), written);
    EXPECT_EQ(meter.written, (std::vector<std::string>{"BAL1", "STA20"}));
}

// A status request that timed out cannot be followed by another status request: its late status
// line would pass for the new one's answer, and the new one's would then be taken by the next
// command (card counts read from a status line). The unit list is asked for instead.
TEST_F(LinkResync, AfterAFailedStatusRequestTheUnitListBringsTheLinkBackInStep) {
    for (const int64_t lateMs : {7500, 8300, 20000}) {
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

// Bytes that arrived unasked before a command starts (an answer sent twice) are not its answer,
// even where no exchange failed.
TEST_F(LinkResync, BytesWaitingWhenACommandStartsAreNotItsAnswer) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
    EXPECT_EQ(SendBAL(kSerial, 1), 0);
    meter.stray(clock.ms, VirtualMeter::Line("END"));
    EXPECT_EQ(SendBAL(kSerial, 2), 21);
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

// A reply that is no answer (garbage) may be followed by the real answer a moment later, landing
// between the next command's write and its read: the next command must not take it.
TEST_F(LinkResync, TheRealAnswerAfterAReplyThatIsNoAnswerIsNotTakenByTheNextCommand) {
    ResetSlots();
    VirtualMeter meter(clock, kSerial);
    meter.answers["BAL2"] = {VirtualMeter::Line("ERR-21")};
    meter.delayNext("BAL1", 0, {VirtualMeter::Line("#?@!GARBAGE!@")});
    EXPECT_EQ(SendBAL(kSerial, 1), 100);
    meter.stray(clock.ms + 1, VirtualMeter::Line("END"));
    EXPECT_EQ(SendBAL(kSerial, 2), 21);
}

}  // namespace
