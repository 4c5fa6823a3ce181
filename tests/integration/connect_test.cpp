// The connection sequence against simulated instruments through the real library.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "SimFixture.h"
#include "core/mdlTexts.h"
#include "link/mdlConnect.h"

namespace {

using simtest::Meter;
using simtest::SimLinkTest;

// The log box as the sequence sees it, recording what was written.
class RecordingLog : public ConnectLogBox {
public:
    void Clear() override {
        text.clear();
        ++clears;
    }
    void Append(const std::string& t) override { text += t; }
    // The log split at CR LF; a final line end gives no empty last line.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
            out.push_back(text.substr(start, at - start));
        if (start < text.size()) out.push_back(text.substr(start));
        return out;
    }
    std::string text;
    int clears = 0;
};

const std::string kDefault5568 = "SET40505050507070707CUUUU+010N000N000N000200U000128K2222";
const std::string kDefault5534 = "SET405050505PSPSPSPSCUUUU+010N000N000N000200U000128K";
const std::string kDefaultUnits = "UNTue,ue,ue,ue";
const std::string kDefaultCoeffs = "CEF1.000000,1.000000,1.000000,1.000000";

// What a healthy instrument receives: the version-up probe before any slot is filled, model
// detection, the version-up test of its slot, status, the three settings reads and the card request.
const std::vector<std::string> kHealthyCommands = {"LST1", "LST1", "LST2", "MET", "LST1",
                                                   "STA20", "LST0", "LST1", "LST2", "FLN"};

class Connect : public SimLinkTest {
protected:
    int32_t Run(bool startup = true) { return ConnectMeters(startup, log); }
    std::string CardTextOf(kmsim::MeterHandle h) {
        const auto s = server().Snapshot(h);
        const int files = static_cast<int>(s.card.size());
        char buf[16];
        std::snprintf(buf, sizeof buf, "%03d/%03d", files, s.config.card_capacity - files);
        return buf;
    }
    RecordingLog log;
};

TEST_F(Connect, OneHealthyInstrument) {
    Start({Meter(1234)});
    EXPECT_EQ(Run(), kConnectDone);

    EXPECT_EQ(CommandsOf(1234), kHealthyCommands);
    EXPECT_EQ(log.clears, 1);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "===== KM-5568 =====",
                               "Serial Number : 0001234 Connection has been confirmed.",
                               "Serial Number : 0001234 The set contents are normal.",
                               "Serial Number : 0001234 CF card has been recognized.",
                               "",
                               "Connected = 1Unit",
                           }));
    EXPECT_EQ(gMeters[1].DevIndex, 1);
    EXPECT_EQ(gMeters[1].SerialNo, 1234);
    EXPECT_EQ(gMeters[1].MeterType, 2);
    EXPECT_EQ(gMeters[1].State, 1);
    EXPECT_EQ(gMeters[1].MasterSlave, 0);
    EXPECT_EQ(gMeters[1].CardText, CardTextOf(handle(0)));
    for (int slot = 2; slot <= kMaxMeters; ++slot) {
        EXPECT_EQ(gMeters[slot].DevIndex, -1) << slot;
        EXPECT_EQ(gMeters[slot].SerialNo, kNoSerial) << slot;
    }
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(gUsbBusy, 0);
}

TEST_F(Connect, TwoInstrumentsFillTheirSlotsInOrder) {
    auto second = Meter(1235, 1);
    second.slave = true;
    second.card = kmsim::CardKind::kNone;
    Start({Meter(1234), second});
    EXPECT_EQ(Run(), kConnectDone);

    EXPECT_EQ(CommandsOf(1234), kHealthyCommands);
    // The probe for version-up mode asks every instrument before either is adopted.
    const auto all = Transcript();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], (simtest::Received{1234, "LST1"}));
    EXPECT_EQ(all[1], (simtest::Received{1235, "LST1"}));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "===== KM-5568 =====",
                               "Serial Number : 0001234 Connection has been confirmed.",
                               "Serial Number : 0001234 The set contents are normal.",
                               "Serial Number : 0001234 CF card has been recognized.",
                               "===== KM-5534a =====",
                               "Serial Number : 0001235 Connection has been confirmed.",
                               "Serial Number : 0001235 The set contents are normal.",
                               "Serial Number : 0001235 CF card is not inserted.",
                               "",
                               "Connected = 2Unit",
                           }));
    EXPECT_EQ(gMeters[2].DevIndex, 2);
    EXPECT_EQ(gMeters[2].SerialNo, 1235);
    EXPECT_EQ(gMeters[2].MeterType, 1);
    EXPECT_EQ(gMeters[2].MasterSlave, 1);
    EXPECT_EQ(gMeters[2].CardText, "Un-insert");
    EXPECT_EQ(gMeters[3].DevIndex, -1);
}

// Settings that come back but cannot be decoded, and still cannot when read once more, are replaced
// by the factory value of the instrument's family, each answer on its own, and read again.
TEST_F(Connect, UndecodableSettingsAreReplacedByTheFamilyDefaults) {
    struct Case {
        const char* name;
        int model;
        std::string settings, units, coeffs;
        std::string replacement;  // the one command that replaces what did not decode
        int refusedRead = -1;     // the settings read (LST0, 1, 2) the instrument refuses, both times
    };
    const Case cases[] = {
        {"KM-5568 settings garbled", 2, "4XX", "", "", kDefault5568},
        {"KM-5568a settings garbled", 3, "4XX", "", "", kDefault5568},
        {"KM-5534 settings garbled", 0, "4XX", "", "", kDefault5534},
        {"KM-5534a settings garbled", 1, "4XX", "", "", kDefault5534},
        {"units list with an empty item", 2, "", "ue,ue,ue,", "", kDefaultUnits},
        {"zero coefficient", 0, "", "", "1.000000,0.000000,1.000000,1.000000", kDefaultCoeffs},
        {"settings read refused", 2, "", "", "", kDefault5568, 0},
        {"units read refused", 1, "", "", "", kDefaultUnits, 1},
        {"coefficients read refused", 3, "", "", "", kDefaultCoeffs, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({Meter(4321, c.model)});
        server().Modify(handle(0), [&](kmsim::MeterState& s) {
            if (!c.settings.empty()) s.settings = c.settings;
            if (!c.units.empty()) s.units = c.units;
            if (!c.coeffs.empty()) s.coeffs = c.coeffs;
        });
        if (c.refusedRead >= 0) {
            // Model detection asks LST four times before the settings reads; the read refused is
            // refused again when it is read once more.
            server().InjectFault(handle(0), {"LST", kmsim::FaultKind::kLate, 0, 4 + c.refusedRead});
            server().InjectFault(handle(0), {"LST", kmsim::FaultKind::kErr, 22, 1});
            if (c.refusedRead < 2)
                server().InjectFault(handle(0), {"LST", kmsim::FaultKind::kLate, 0, 2 - c.refusedRead});
            server().InjectFault(handle(0), {"LST", kmsim::FaultKind::kErr, 22, 1});
        }
        EXPECT_EQ(Run(), kConnectDone);

        // Before the default replaces what the instrument holds, one question shows that the
        // answers read were its own, and the answer that did not decode is read once more.
        const std::string again = c.replacement.starts_with("SET")   ? "LST0"
                                  : c.replacement.starts_with("UNT") ? "LST1"
                                                                     : "LST2";
        EXPECT_EQ(CommandsOf(4321), (std::vector<std::string>{"LST1", "LST1", "LST2", "MET", "LST1", "STA20",
                                                              "LST0", "LST1", "LST2", "STA20", again, "STA20",
                                                              c.replacement, "LST0", "LST1", "LST2", "FLN"}));
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[2], "Serial Number : 0004321 The set contents are not normal.");
        EXPECT_EQ(lines[3], " The set contents are made default.");
        const kmsim::MeterState now = server().Snapshot(handle(0));
        const std::string taken = c.replacement.substr(3);
        EXPECT_EQ(c.replacement.starts_with("SET")   ? now.settings
                  : c.replacement.starts_with("UNT") ? now.units
                                                     : now.coeffs,
                  taken);
        EXPECT_EQ(gMeters[1].Coeff[2], 1.0f);
        EXPECT_TRUE(box.shown.empty());
        TearDown();
        SetUp();
    }
}

// A state code outside 1..98 counts like undecodable settings: the state is not taken over and the
// defaults are written.
TEST_F(Connect, StateOutsideTheValidRangeWritesDefaults) {
    for (int state : {0, 99}) {
        SCOPED_TRACE(state);
        Start({Meter(1234)});
        server().Modify(handle(0), [&](kmsim::MeterState& s) { s.state = state; });
        EXPECT_EQ(Run(), kConnectDone);

        const auto sent = CommandsOf(1234);
        ASSERT_GE(sent.size(), 10u);
        EXPECT_EQ(sent[9], kDefault5568);
        EXPECT_EQ(gMeters[1].State, 1);
        EXPECT_EQ(log.Lines().at(2), "Serial Number : 0001234 The set contents are not normal.");
        TearDown();
        SetUp();
    }
}

TEST_F(Connect, CardReplies) {
    struct Case {
        const char* name;
        bool cardPresent;
        int errCode;  // injected "ERR-nn" reply to FLN; 0 none
        std::string cardText;
        std::string logLine;
    };
    const Case cases[] = {
        {"card not inserted (ERR-50)", false, 0, "Un-insert", "Serial Number : 0001234 CF card is not inserted."},
        {"card error (ERR-51)", true, 51, "", "Serial Number : 0001234 Unexpected error has occurred in CF card."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({Meter(1234)});
        server().Modify(handle(0), [&](kmsim::MeterState& s) { s.card_present = c.cardPresent; });
        if (c.errCode) server().InjectFault(handle(0), {"FLN", kmsim::FaultKind::kErr, c.errCode, 1});
        EXPECT_EQ(Run(), kConnectDone);
        EXPECT_EQ(gMeters[1].CardText, c.cardText);
        EXPECT_EQ(log.Lines().at(3), c.logLine);
        EXPECT_EQ(log.Lines().back(), "Connected = 1Unit");
        TearDown();
        SetUp();
    }
}

TEST_F(Connect, VersionUpModeAtStartUp) {
    struct Case {
        const char* name;
        std::vector<bool> versionUp;
        int32_t result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"the one instrument", {true}, kConnectVersionUpOne,
         {"[Caution !!]", "KM-5568 is in upgrade mode of the program.",
          "Don't upgrade when you connect several KM-5568."}},
        {"the second of two", {false, true}, kConnectVersionUpMany,
         {"[Caution !!]", "Several KM-5568s in upgrade mode of program are connected.",
          "Cannot be upgraded with several units in use."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kmsim::MeterConfig> meters;
        for (size_t i = 0; i < c.versionUp.size(); ++i) {
            meters.push_back(Meter(1000 + static_cast<int>(i)));
            meters.back().versionup = c.versionUp[i];
        }
        Start(meters);
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(log.Lines(), c.lines);
        // Only the probe was sent: no instrument is adopted.
        for (size_t i = 0; i < c.versionUp.size(); ++i)
            EXPECT_EQ(CommandsOf(1000 + static_cast<int>(i)), std::vector<std::string>{"LST1"});
        for (int slot = 1; slot <= kMaxMeters; ++slot) EXPECT_EQ(gMeters[slot].DevIndex, -1);
        TearDown();
        SetUp();
    }
}

TEST_F(Connect, VersionUpModeDuringReconnectionResetsTheTable) {
    auto meter = Meter(1234);
    meter.versionup = true;
    Start({meter});
    gMeters[1].SerialNo = 1234;  // what a reconnection must not keep
    EXPECT_EQ(Run(false), kConnectDone);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "KM-5568 in upgrade mode is connected. Stop the upgrade mode and reconnect.");
    EXPECT_EQ(box.shown[0].title, "Connection error");
    EXPECT_EQ(Km5534Status(), 0);
    EXPECT_EQ(gMeters[1].SerialNo, kNoSerial);
    EXPECT_TRUE(log.Lines().empty());
    // The configuration was loaded again: without a configuration folder the data folder becomes
    // the program's data folder.
    EXPECT_TRUE(gDataFolder.starts_with(DataHome().string())) << gDataFolder;
}

// The instrument count's boundary: eight are all adopted, in slots 1 to 8; nine are refused before
// any command.
TEST_F(Connect, EightInstrumentsAreAdoptedNineAreRefusedWithoutACommand) {
    for (int count : {8, 9}) {
        SCOPED_TRACE(count);
        std::vector<kmsim::MeterConfig> meters;
        for (int i = 0; i < count; ++i) meters.push_back(Meter(2000 + i));
        Start(meters);
        if (count > kMaxMeters) {
            EXPECT_EQ(Run(), kConnectTooMany);
            EXPECT_EQ(log.Lines(),
                      (std::vector<std::string>{"Maximum number of connection is 8.", "Confirm the connection."}));
            EXPECT_TRUE(Transcript().empty());
            for (int slot = 1; slot <= kMaxMeters; ++slot) EXPECT_EQ(gMeters[slot].DevIndex, -1);
        } else {
            EXPECT_EQ(Run(), kConnectDone);
            ASSERT_FALSE(log.Lines().empty());
            EXPECT_EQ(log.Lines().back(), "Connected = 8Unit");
            for (int slot = 1; slot <= kMaxMeters; ++slot) {
                SCOPED_TRACE(slot);
                EXPECT_EQ(gMeters[slot].DevIndex, slot);
                EXPECT_EQ(gMeters[slot].SerialNo, 2000 + slot - 1);
                EXPECT_EQ(CommandsOf(2000 + slot - 1).back(), "FLN");
            }
            EXPECT_TRUE(box.shown.empty());
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Connect, NoInstrument) {
    Start({});
    EXPECT_EQ(Run(), kConnectDone);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"KM-5568 is not connected."});
    EXPECT_EQ(gMeters[1].DevIndex, -1);
}

// The second of three instruments cannot be identified: the first keeps its slot, the third is
// never examined, and the log ends without a count line.
TEST_F(Connect, InstrumentThatCannotBeIdentifiedStopsTheSequence) {
    Start({Meter(1234), Meter(1235), Meter(1236)});
    server().InjectFault(handle(1), {"MET", kmsim::FaultKind::kEmpty, -1, 1});
    EXPECT_EQ(Run(), kConnectDone);

    EXPECT_EQ(CommandsOf(1234), kHealthyCommands);
    EXPECT_EQ(CommandsOf(1235), (std::vector<std::string>{"LST1", "LST1", "LST2", "MET"}));
    EXPECT_EQ(CommandsOf(1236), std::vector<std::string>{"LST1"});
    EXPECT_EQ(log.Lines().back(), "KM-5568 is not connected.");
    EXPECT_EQ(log.Lines().size(), 5u);
    EXPECT_EQ(gMeters[1].SerialNo, 1234);
    EXPECT_EQ(gMeters[1].DevIndex, 1);
    for (int slot = 2; slot <= 3; ++slot) {
        EXPECT_EQ(gMeters[slot].DevIndex, -1) << slot;
        EXPECT_EQ(gMeters[slot].SerialNo, kNoSerial) << slot;
    }
}

// The second of three instruments gives no usable status: it is asked once, not adopted (never
// under the number that means "no instrument", 9999999) and reported not connected; the first and
// the third are connected.
TEST_F(Connect, AnInstrumentWithoutAUsableStatusIsAskedOnceAndTheOthersConnect) {
    struct Case {
        const char* name;
        kmsim::Fault fault;
    };
    const Case cases[] = {
        {"status request never answered", {"STA", kmsim::FaultKind::kNoReply, -1, -1}},
        {"status request refused (ERR)", {"STA", kmsim::FaultKind::kErr, 20, -1}},
        {"status reply cut short", {"STA", kmsim::FaultKind::kShort, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({Meter(1234), Meter(1235), Meter(1236)});
        server().InjectFault(handle(1), c.fault);
        EXPECT_EQ(Run(), kConnectDone);

        EXPECT_EQ(CommandsOf(1234), kHealthyCommands);
        EXPECT_EQ(CommandsOf(1235), (std::vector<std::string>{"LST1", "LST1", "LST2", "MET", "LST1", "STA20"}));
        EXPECT_EQ(CommandsOf(1236), kHealthyCommands);
        const auto lines = log.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "KM-5568 is not connected."), 1);
        EXPECT_EQ(lines.back(), "Connected = 2Unit");
        EXPECT_EQ(gMeters[1].SerialNo, 1234);
        EXPECT_EQ(gMeters[1].DevIndex, 1);
        EXPECT_EQ(gMeters[2].DevIndex, -1);
        EXPECT_EQ(gMeters[2].SerialNo, kNoSerial);
        EXPECT_EQ(gMeters[3].SerialNo, 1236);
        EXPECT_EQ(gMeters[3].DevIndex, 3);
        TearDown();
        SetUp();
    }
}

// A settings read that times out says nothing about the settings: they are left as they are.
TEST_F(Connect, SettingsReadTimeOutNeverWritesDefaults) {
    for (int state : {1, 0}) {
        SCOPED_TRACE(state);
        Start({Meter(1234)});
        const std::string stored = server().Snapshot(handle(0)).settings;
        server().Modify(handle(0), [&](kmsim::MeterState& s) { s.state = state; });
        // The fault must hit LST0, not the LST1 exchanges before it: arm it when the confirmation
        // line is logged, just before the settings are read.
        bool armed = false;
        pump.hook = [&] {
            if (!armed && log.text.find("Connection has been confirmed") != std::string::npos) {
                server().InjectFault(handle(0), {"LST", kmsim::FaultKind::kNoReply, -1, 1});
                armed = true;
            }
        };
        EXPECT_EQ(Run(), kConnectDone);

        // The request after the one that timed out first brings the link back in step.
        std::vector<std::string> expected = kHealthyCommands;
        expected.insert(std::find(expected.begin(), expected.end(), "LST0") + 1, "STA20");
        EXPECT_EQ(CommandsOf(1234), expected);
        EXPECT_EQ(server().Snapshot(handle(0)).settings, stored);
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[2], "Serial Number : 0001234 " + GetMeterErrorText(-1005));
        EXPECT_EQ(lines[3], "Serial Number : 0001234 CF card has been recognized.");
        // The library error is reported once, by the settings request itself.
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].title, "USB Error");
        TearDown();
        SetUp();
    }
}

}  // namespace

// A stray line on the link during the settings reads (a reply sent twice, an extra "END" after or
// before one) is never taken as settings that cannot be decoded: the instrument's own settings are
// never overwritten with the defaults because of it. The settings are read once more and found
// normal; a link that stays in doubt leaves them unknown, and the log says so.
TEST_F(Connect, AStrayLineDuringTheSettingsReadsNeverWritesDefaults) {
    const std::string unreadable = "Serial Number : 0001234 " + GetMeterErrorText(kUnexpectedReply);
    const struct {
        const char* name;
        kmsim::Fault fault;
        std::string verdict;  // the log's line on the settings; empty: they are normal
    } cases[] = {
        {"settings reply sent twice at once", {"LST", kmsim::FaultKind::kTwice, 0, 1}, ""},
        {"settings reply sent twice 30 ms apart", {"LST", kmsim::FaultKind::kTwice, 30, 1}, ""},
        {"an extra END after the settings reply", {"LST", kmsim::FaultKind::kExtraEnd, -1, 1}, ""},
        {"an extra END before the settings reply", {"LST", kmsim::FaultKind::kExtraBefore, -1, 1}, ""},
        {"units reply sent twice too", {"LST", kmsim::FaultKind::kTwice, 30, 2}, ""},
        {"every reply sent twice", {"LST", kmsim::FaultKind::kTwice, 30, -1}, unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({Meter(1234)});
        // Coefficients of the user's own, which the defaults (1.0) would replace.
        server().Modify(handle(0), [](kmsim::MeterState& s) { s.coeffs = "2.500000,1.000000,1.000000,1.000000"; });
        const auto stored = server().Snapshot(handle(0));
        // Armed when the confirmation line is logged, just before the settings are read.
        bool armed = false;
        pump.hook = [&] {
            if (!armed && log.text.find("Connection has been confirmed") != std::string::npos) {
                server().InjectFault(handle(0), c.fault);
                armed = true;
            }
        };
        EXPECT_EQ(Run(), kConnectDone);
        const auto sent = CommandsOf(1234);
        EXPECT_TRUE(std::none_of(sent.begin(), sent.end(),
                                 [](const std::string& s) {
                                     return s.starts_with("SET") || s.starts_with("UNT") || s.starts_with("CEF");
                                 }))
            << "defaults written: " << testing::PrintToString(sent);
        EXPECT_EQ(server().Snapshot(handle(0)).settings, stored.settings);
        EXPECT_EQ(server().Snapshot(handle(0)).units, stored.units);
        EXPECT_EQ(server().Snapshot(handle(0)).coeffs, stored.coeffs);
        const auto lines = log.Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.verdict.empty() ? "Serial Number : 0001234 The set contents are normal." : c.verdict);
        if (c.verdict.empty()) EXPECT_EQ(gMeters[1].Coeff[1], 2.5f) << "the settings read are not the instrument's";
        TearDown();
        SetUp();
    }
}
