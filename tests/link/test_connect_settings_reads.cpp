// The connection's three settings reads while the link is in doubt, against a simulated instrument
// through the real library: a stray line among the answers must never make the program replace the
// instrument's own settings with the factory defaults.
#include <gtest/gtest.h>

#include <algorithm>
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

// One settings answer garbled or cut short on its way is no verdict on the instrument's settings:
// the answer that did not decode is read again once the link has been seen in step, decodes, and
// nothing is replaced.
TEST_F(SettingsReadsInDoubt, OneGarbledOrCutAnswerIsReadAgainAndNeverReplaced) {
    const kmsim::Fault passLst = {"LST", kmsim::FaultKind::kLate, 0, 1};  // answered as usual
    const struct {
        const char* name;
        std::vector<kmsim::Fault> faults;
        std::vector<std::string> reads;  // the commands from the settings reads to the card request
    } cases[] = {
        {"settings answer garbled",
         {{"LST", kmsim::FaultKind::kGarbage, -1, 1}},
         {"LST0", "LST1", "LST2", "STA20", "LST0", "FLN"}},
        {"settings answer cut short",
         {{"LST", kmsim::FaultKind::kShort, -1, 1}},
         {"LST0", "LST1", "LST2", "STA20", "LST0", "FLN"}},
        {"units answer garbled",
         {passLst, {"LST", kmsim::FaultKind::kGarbage, -1, 1}},
         {"LST0", "LST1", "LST2", "STA20", "LST1", "FLN"}},
        {"coefficients answer cut short",
         {passLst, passLst, {"LST", kmsim::FaultKind::kShort, 12, 1}},
         {"LST0", "LST1", "LST2", "STA20", "LST2", "FLN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({simtest::Meter(kSerial)});
        server().Modify(handle(0),
                        [](kmsim::MeterState& s) { s.coeffs = "2.500000,1.000000,1.000000,1.000000"; });
        const kmsim::MeterState stored = server().Snapshot(handle(0));
        ArmingLog log;
        log.arm = [&] {
            for (const auto& f : c.faults) server().InjectFault(handle(0), f);
        };
        EXPECT_EQ(ConnectMeters(true, log), kConnectDone);
        ASSERT_TRUE(log.armed);

        const std::vector<std::string> sent = CommandsOf(kSerial);
        const auto firstRead = std::find(sent.begin(), sent.end(), "LST0");
        EXPECT_EQ(std::vector<std::string>(firstRead, sent.end()), c.reads);
        const kmsim::MeterState now = server().Snapshot(handle(0));
        EXPECT_EQ(now.settings, stored.settings);
        EXPECT_EQ(now.units, stored.units);
        EXPECT_EQ(now.coeffs, stored.coeffs);
        ASSERT_GE(log.lines.size(), 3u);
        EXPECT_EQ(log.lines[2], "Serial Number : 0001234 The set contents are normal.");
        EXPECT_EQ(gMeters[1].Coeff[1], 2.5f) << "the slot holds what the instrument holds";
        EXPECT_TRUE(box.shown.empty());
        TearDown();
        SetUp();
    }
}

// Settings the instrument itself holds in a form that does not decode still do after being read
// again in step: only those are replaced, and the log says they were made default only when the
// instrument took them; when it refuses them the log gives its refusal instead.
TEST_F(SettingsReadsInDoubt, OnlySettingsThatStillDoNotDecodeAreReplacedAndTheLogSaysWhatHappened) {
    const std::string notNormal = "Serial Number : 0001234 The set contents are not normal.";
    const struct {
        const char* name;
        std::function<void(kmsim::MeterState&)> hold;
        std::string replacement;                  // the one command that replaces what did not decode
        std::vector<std::string> afterNotNormal;  // the log's lines after notNormal, to the card line
        size_t boxes;
    } cases[] = {
        {"settings that do not decode",
         [](kmsim::MeterState& s) { s.settings = "4XX"; },
         "SET40505050507070707CUUUU+010N000N000N000200U000128K2222",
         {" The set contents are made default."},
         0},
        {"a units list with an empty item",
         [](kmsim::MeterState& s) { s.units = "ue,ue,ue,"; },
         "UNTue,ue,ue,ue",
         {" The set contents are made default."},
         0},
        {"settings that do not decode, their replacement refused while measuring",
         [](kmsim::MeterState& s) {
             s.settings = "4XX";
             s.state = 2;
         },
         "SET40505050507070707CUUUU+010N000N000N000200U000128K2222",
         {"Serial Number : 0001234 " + GetMeterErrorText(10)},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({simtest::Meter(kSerial)});
        server().Modify(handle(0), [&](kmsim::MeterState& s) {
            s.coeffs = "2.500000,1.000000,1.000000,1.000000";
            c.hold(s);
        });
        ArmingLog log;
        log.arm = [] {};
        EXPECT_EQ(ConnectMeters(true, log), kConnectDone);

        const std::vector<std::string> sent = CommandsOf(kSerial);
        std::vector<std::string> replacements;
        for (const std::string& s : sent)
            if (s.starts_with("SET") || s.starts_with("UNT") || s.starts_with("CEF"))
                replacements.push_back(s);
        EXPECT_EQ(replacements, std::vector<std::string>{c.replacement});
        // Read once more, after the link was seen in step, before anything was replaced.
        const std::string item = c.replacement.starts_with("SET") ? "LST0" : "LST1";
        const auto firstRead = std::find(sent.begin(), sent.end(), "LST0");
        const auto replaced = std::find(firstRead, sent.end(), c.replacement);
        EXPECT_EQ(std::count(firstRead, replaced, item), 2);
        EXPECT_EQ(server().Snapshot(handle(0)).coeffs, "2.500000,1.000000,1.000000,1.000000");

        ASSERT_GE(log.lines.size(), 4u + c.afterNotNormal.size());
        EXPECT_EQ(log.lines[2], notNormal);
        EXPECT_EQ(
            std::vector<std::string>(log.lines.begin() + 3, log.lines.begin() + 3 + c.afterNotNormal.size()),
            c.afterNotNormal);
        EXPECT_EQ(log.lines[3 + c.afterNotNormal.size()],
                  "Serial Number : 0001234 CF card has been recognized.");
        EXPECT_EQ(box.shown.size(), c.boxes);
        TearDown();
        SetUp();
    }
}

}  // namespace
