// One exchange per command family against simulated instruments, through the real library bound
// by name as the program binds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/mdlGlobal.h"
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

}  // namespace
