// One exchange per command family against simulated instruments, through the real library bound
// by name as the program binds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "link/Km5534Api.h"
#include "link/mdlMeterFields.h"
#include "link/mdlMeterType.h"
#include "link/mdlUSBCommand.h"
#include "platform/testing/Doubles.h"
#include "sim/SimServer.h"

namespace {

constexpr int32_t kSerial = 1234;

class CommandsOverLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "km-cmd-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("KM5534_DEVICE_ROOT", root_.c_str(), 1);
        server_ = std::make_unique<kmsim::SimServer>(root_);
        kmsim::MeterConfig c;
        c.serial = kSerial;
        c.model = 3;
        meter_ = server_->AddMeter(c);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        ASSERT_TRUE(kmlink::BindKm5534Library(error)) << error;
        gLangOffset = 5000;
        InitGlobalData();
        Km5534SetReadTimeout(1);  // a silent instrument costs the test one second, not seven
        ASSERT_EQ(Km5534CountDevices(), 1);
        gMeters[1].SerialNo = kSerial;
        gMeters[1].DevIndex = 1;
    }
    void TearDown() override {
        if (kmlink::Km().Status && Km5534Status() == 1) Km5534Close();
        kmlink::UnbindKm5534Library();
        server_->Stop();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        unsetenv("KM5534_DEVICE_ROOT");
        gLangOffset = 0;
    }
    void fault(const char* word, kmsim::FaultKind kind, int param = -1) {
        kmsim::Fault f;
        f.word = word;
        f.kind = kind;
        f.param = param;
        server_->InjectFault(meter_, f);
    }

    platform::testing::ScriptedMessageBox box;
    platform::testing::ManualClock clock;
    platform::testing::ManualPump pump{&clock};
    std::unique_ptr<kmsim::SimServer> server_;
    kmsim::MeterHandle meter_ = 0;
    std::string root_;
};

TEST_F(CommandsOverLibrary, StatusReplyFillsTheFields) {
    ASSERT_EQ(SendSTA(1), 0);
    EXPECT_EQ(gRecvText.size(), 80u);
    EXPECT_EQ(GetSerialNumber(), kSerial);
    EXPECT_EQ(GetMeterTime().size(), 8u);
    EXPECT_EQ(GetMeterDate().size(), 8u);
    EXPECT_EQ(gUsbBusy, 0);
}

TEST_F(CommandsOverLibrary, JudgedCommandsEndAndInstrumentErrors) {
    EXPECT_EQ(SendDMC(kSerial, 2, 1), 0);
    EXPECT_EQ(SendBAL(kSerial, 1), 0);
    fault("RUN", kmsim::FaultKind::kErr, 10);
    EXPECT_EQ(SendRUN(kSerial), 10);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].title, "USB Error");
}

TEST_F(CommandsOverLibrary, ListsCardAndMonitorReplies) {
    ASSERT_EQ(SendLST(kSerial, 1), 0);
    EXPECT_NE(gRecvText.find("ue,ue,ue,ue"), std::string::npos);
    ASSERT_EQ(SendFLN(kSerial), 0);
    EXPECT_EQ(GetCardText(0).size(), 7u);
    ASSERT_EQ(SendMON(kSerial, 0), 0);
    EXPECT_TRUE(gRecvText[0] == '+' || gRecvText[0] == '-');
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(CommandsOverLibrary, ModelDetection) {
    EXPECT_EQ(GetMeterType(1), 3);
    EXPECT_FALSE(IsVersionUpMode(gMeters[1]));
    int32_t code = -1;
    EXPECT_TRUE(ProbeMeterType(code));
    EXPECT_EQ(code, 2);
}

TEST_F(CommandsOverLibrary, SilentInstrumentAndEmptyLine) {
    fault("FMT", kmsim::FaultKind::kNoReply);
    EXPECT_EQ(SendFMT(kSerial), -1005);
    fault("HLT", kmsim::FaultKind::kEmpty);
    EXPECT_EQ(SendHLT(kSerial), 100);
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(gUsbBusy, 0);
}

// A reply that leaves after its command timed out must not be taken for the next command's answer:
// balance of every channel with channel 1's answer late and channel 2 refused.
TEST_F(CommandsOverLibrary, ALateReplyIsNeverTakenForTheNextCommandsAnswer) {
    fault("BAL", kmsim::FaultKind::kLate, 1500);
    fault("BAL", kmsim::FaultKind::kErr, 21);
    EXPECT_EQ(SendBAL(kSerial, 1), kReadTimedOut);
    EXPECT_EQ(SendBAL(kSerial, 2), 21);
    EXPECT_EQ(SendBAL(kSerial, 3), 0);
    EXPECT_EQ(SendBAL(kSerial, 4), 0);
    EXPECT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(Km5534GetReadTimeout(), 1);  // the drain puts the caller's time-out back
    EXPECT_EQ(gUsbBusy, 0);
}

// Start, stop, trigger and the clock refused while an extra "END" after the status answer is still
// on its way: the command reads that stray line as its answer, and its own refusal follows in two
// pieces, the first of them already there when the command's end is confirmed. Half a frame is
// stray input like any other: the answer is in doubt and the run's one box says so (or, had the
// stray line come before the command, the refusal is read whole as its own). Never done.
TEST_F(CommandsOverLibrary, ARefusalArrivingInTwoPiecesBehindAStrayEndNeverPassesForDone) {
    const struct {
        const char* word;
        int state;  // the instrument refuses the command in this state
        int32_t refusal;
        std::function<int32_t()> send;
    } commands[] = {
        {"RUN", 2, 10, [] { return SendRUN(kSerial); }},
        {"HLT", 1, 11, [] { return SendHLT(kSerial); }},
        {"MTR", 1, 15, [] { return SendMTR(kSerial); }},
        {"RTM", 2, 10, [] { return SendRTM(kSerial, "26/12/14 09:30:00"); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.word);
        box.shown.clear();
        server_->Modify(meter_, [&](kmsim::MeterState& s) { s.state = c.state; });
        fault("STA", kmsim::FaultKind::kExtraEnd, 300);
        fault(c.word, kmsim::FaultKind::kSplit, 500);
        ASSERT_EQ(SendSTA(1), 0);
        const int32_t code = c.send();
        EXPECT_NE(code, 0);
        ASSERT_EQ(box.shown.size(), 1u) << "result " << code;
        if (box.shown[0].text == GetText(381)) {
            EXPECT_EQ(code, kUnexpectedReply);
        } else {
            EXPECT_EQ(code, c.refusal);
            EXPECT_EQ(box.shown[0].text, GetMeterErrorText(c.refusal));
        }
        // The link is in step again: the card counts are the next answer.
        ASSERT_EQ(SendFLN(kSerial), 0);
        EXPECT_EQ(gRecvText.find("ERR"), std::string::npos);
        EXPECT_EQ(gMeters[1].DevIndex, 1);
    }
}

// Every command word whose answer leaves after the 1 s time-out, on into the next exchange but
// before the instrument has been silent for another time-out: the next command reads its own
// answer (a refused balance gives its number, not the late "END") and the instrument stays in its
// slot.
struct LateCase {
    const char* name;
    const char* word;
    std::function<void()> run;
    int lateMs;
};

std::ostream& operator<<(std::ostream& os, const LateCase& c) { return os << c.name; }

class LateAnswerOverLibrary : public CommandsOverLibrary, public ::testing::WithParamInterface<LateCase> {
    // gtest needs a TestBody from the parameterised fixture's base only.
};

TEST_P(LateAnswerOverLibrary, TheNextCommandReadsItsOwnAnswer) {
    const LateCase& c = GetParam();
    fault(c.word, kmsim::FaultKind::kLate, c.lateMs);
    c.run();
    fault("BAL", kmsim::FaultKind::kErr, 21);
    EXPECT_EQ(SendBAL(kSerial, 2), 21);
    // Card counts, "nnn,nnn": a late status line or list holds commas too.
    ASSERT_EQ(SendFLN(kSerial), 0);
    const std::string counts = gRecvText.substr(0, gRecvText.find('\0'));
    EXPECT_EQ(counts.size(), 7u) << counts;
    EXPECT_EQ(counts.find_first_not_of("0123456789,"), std::string::npos) << counts;
    EXPECT_EQ(gMeters[1].DevIndex, 1);
    EXPECT_EQ(Km5534GetReadTimeout(), 1);
    EXPECT_EQ(gUsbBusy, 0);
}

std::vector<LateCase> LateCases() {
    const std::vector<std::pair<const char*, std::function<void()>>> words = {
        {"STA", [] { SendSTA(1); }},
        {"RTM", [] { SendRTM(kSerial, "26/12/14 09:30:00"); }},
        {"SET", [] { SendSET(kSerial, "40505050507070707CUUUU+010N000N000N000200U000128K2222"); }},
        {"UNT", [] { SendUNT(kSerial, "ue,ue,ue,ue"); }},
        {"CEF", [] { SendCEF(kSerial, "1.000000,1.000000,1.000000,1.000000"); }},
        {"LST", [] { SendLST(kSerial, 1); }},
        {"BAL", [] { SendBAL(kSerial, 1); }},
        {"MON", [] { SendMON(kSerial, 0); }},
        {"RUN", [] { SendRUN(kSerial); }},
        {"HLT", [] { SendHLT(kSerial); }},
        {"MTR", [] { SendMTR(kSerial); }},
        {"FLN", [] { SendFLN(kSerial); }},
        {"FMT", [] { SendFMT(kSerial); }},
        {"MET", [] { SendMET(kSerial); }},
        {"DMC", [] { SendDMC(kSerial, 2, 1); }},
        {"CAL", [] { SendCAL(kSerial, 1); }},
        {"ADJ", [] { SendADJ(kSerial, 3, 12, 150); }},
        {"SLN", [] { WriteSerialNumber("0001234", nullptr); }},
    };
    std::vector<LateCase> cases;
    for (const auto& [word, run] : words) cases.push_back({word, word, run, 1400});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryWord, LateAnswerOverLibrary, ::testing::ValuesIn(LateCases()),
                         [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

}  // namespace
