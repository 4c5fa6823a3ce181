// The connection's three settings reads while the link is in doubt, against a simulated instrument
// through the real library: a stray line among the answers must never make the program replace the
// instrument's own settings with the factory defaults.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "link/mdlConnect.h"
#include "link/mdlUSBCommand.h"
#include "tests/integration/SimFixture.h"

namespace {

constexpr int kSerial = 1234;

// The connection log; once the instrument is confirmed (the settings reads come next) it puts the
// fault on the link.
class ArmingLog : public ConnectLogBox {
public:
    void Clear() override { lines.clear(); }
    void Append(const std::string& t) override {
        for (size_t start = 0, at; (at = t.find("\r\n", start)) != std::string::npos; start = at + 2)
            lines.push_back(t.substr(start, at - start));
        if (!armed && t.find("Connection has been confirmed") != std::string::npos) {
            armed = true;
            arm();
        }
    }
    std::vector<std::string> lines;
    std::function<void()> arm;
    bool armed = false;
};

class SettingsReadsInDoubt : public simtest::SimLinkTest {};

TEST_F(SettingsReadsInDoubt, AReplySentTwiceOrAnExtraEndNeverWritesTheFactoryDefaults) {
    const std::string normal = "Serial Number : 0001234 The set contents are normal.";
    const std::string unread = "Serial Number : 0001234 " + GetMeterErrorText(kUnexpectedReply);
    const struct {
        const char* name;
        kmsim::Fault fault;
        std::string verdict;  // the log's line on the settings
    } cases[] = {
        {"settings reply sent twice", {"LST", kmsim::FaultKind::kTwice, 0, 1}, normal},
        {"an extra END after the settings reply", {"LST", kmsim::FaultKind::kExtraEnd, -1, 1}, normal},
        {"an extra END before the settings reply", {"LST", kmsim::FaultKind::kExtraBefore, -1, 1}, normal},
        {"every reply sent twice: in doubt again when read once more",
         {"LST", kmsim::FaultKind::kTwice, 30, -1},
         unread},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({simtest::Meter(kSerial)});
        // A coefficient of the user's own, which the defaults (1.0) would replace.
        server().Modify(handle(0), [](kmsim::MeterState& s) { s.coeffs = "2.500000,1.000000,1.000000,1.000000"; });
        const kmsim::MeterState stored = server().Snapshot(handle(0));
        ArmingLog log;
        log.arm = [&] { server().InjectFault(handle(0), c.fault); };
        EXPECT_EQ(ConnectMeters(true, log), kConnectDone);
        ASSERT_TRUE(log.armed);

        for (const std::string& sent : CommandsOf(kSerial))
            EXPECT_FALSE(sent.starts_with("SET") || sent.starts_with("UNT") || sent.starts_with("CEF"))
                << "the factory defaults were written: " << sent;
        const kmsim::MeterState now = server().Snapshot(handle(0));
        EXPECT_EQ(now.settings, stored.settings);
        EXPECT_EQ(now.units, stored.units);
        EXPECT_EQ(now.coeffs, stored.coeffs);
        ASSERT_GE(log.lines.size(), 3u);
        EXPECT_EQ(log.lines[2], c.verdict);
        TearDown();
        SetUp();
    }
}

}  // namespace
