// The self-check window against a simulated instrument: each check's command, its labels, the
// card grade and the failures.
#include "maintenance/frmCheck.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/InstrumentCommand.h"
#include "core/mdlMain.h"
#include "core/mdlTexts.h"
#include "maintenance/MaintenanceWindows.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/RunGuard.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/CopiedAnswerGrid.h"
#include "tests/support/InputSweep.h"
#include "tests/support/InstrumentWaitTesting.h"

namespace {

constexpr int kSerial = 1234567;

// An extra line beside a check's answer puts the answer in doubt: before it, the check reads the
// extra line and its own answer comes after; after it, the answer may have been its neighbour's.
struct ExtraLine {
    const char* name;
    kmsim::FaultKind kind;
};
constexpr ExtraLine kExtraLines[] = {
    {"an extra END before the answer", kmsim::FaultKind::kExtraBefore},
    {"an extra END after the answer", kmsim::FaultKind::kExtraEnd},
};

class SelfCheck : public mainttest::MaintenanceTest {
protected:
    void Open(kmsim::MeterConfig meter = mainttest::Quick(kSerial)) {
        Connect({meter});
        window = std::make_unique<frmCheck>();
        window->lblSer->setText("1234567");
    }
    // The window on screen in one edition, for checks started by real clicks.
    void OpenShown(int langOffset) {
        gLangOffset = langOffset;
        Open();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    static std::string Edition(int langOffset) { return langOffset == 0 ? "Japanese, " : "English, "; }
    void TearDown() override {
        window.reset();
        mainttest::MaintenanceTest::TearDown();
    }
    std::string Text(QLabel* l) { return l->text().toStdString(); }
    QColor Back(QLabel* l) { return l->palette().color(QPalette::Window); }
    std::array<std::string, 4> Values() {
        return {Text(window->lblSqAv), Text(window->lblSqMx), Text(window->lblRdAv), Text(window->lblRdMx)};
    }
    void CardReply(const std::string& reply) {
        server().Modify(handle(0), [reply](kmsim::MeterState& s) { s.card_check_reply = reply; });
    }
    std::unique_ptr<frmCheck> window;
};

}  // namespace

TEST_F(SelfCheck, OpenCheckMarksOpenChannelsAndResetsTheirColourLater) {
    Open();
    server().Modify(handle(0), [](kmsim::MeterState& s) { s.open_sensors = "0100"; });
    window->cmdOpenCheck_Click();
    // The check's end is confirmed by one status request.
    EXPECT_EQ(CommandsOf(kSerial), (std::vector<std::string>{"CHK2", "STA20"}));
    const QColor face = platform::qt::ToQColor(0x8000000F);
    const QColor open = platform::qt::ToQColor(0x8080FF);
    for (int ch = 1; ch <= 4; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(Text(window->lblCmtOpen[ch]), GetText(ch == 2 ? 131 : 130));
        EXPECT_EQ(Back(window->lblCmtOpen[ch]), ch == 2 ? open : face);
    }
    server().Modify(handle(0), [](kmsim::MeterState& s) { s.open_sensors = "0000"; });
    window->cmdOpenCheck_Click();
    EXPECT_EQ(Text(window->lblCmtOpen[2]), GetText(130));
    EXPECT_EQ(Back(window->lblCmtOpen[2]), face);
    // A failed check leaves the channels blank.
    Fault(0, "CHK", kmsim::FaultKind::kErr, 20);
    window->cmdOpenCheck_Click();
    for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(Text(window->lblCmtOpen[ch]), "") << ch;
    EXPECT_EQ(BoxTitles(), std::vector<std::string>{GetText(619)});
}

// The open check's answer with an extra line beside it. The check shows no channel from an answer
// in doubt and says so with the link's one box, in either edition, as every other check does; the
// next check shows the channels again.
TEST_F(SelfCheck, OpenCheckWithAnAnswerInDoubtShowsTheLinksBox) {
    for (const int langOffset : {0, 5000}) {
        for (const auto& c : kExtraLines) {
            SCOPED_TRACE(Edition(langOffset) + c.name);
            OpenShown(langOffset);
            server().Modify(handle(0), [](kmsim::MeterState& s) { s.open_sensors = "0100"; });
            Fault(0, "CHK", c.kind);
            QTest::mouseClick(window->cmdOpenCheck, Qt::LeftButton);
            ASSERT_EQ(box.shown.size(), 1u) << "the answer was dropped without a word";
            EXPECT_EQ(box.shown[0].text, GetText(381));
            EXPECT_EQ(box.shown[0].title, GetText(619));
            for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(Text(window->lblCmtOpen[ch]), "") << ch;

            box.shown.clear();
            QTest::mouseClick(window->cmdOpenCheck, Qt::LeftButton);
            EXPECT_TRUE(box.shown.empty());
            for (int ch = 1; ch <= 4; ++ch)
                EXPECT_EQ(Text(window->lblCmtOpen[ch]), GetText(ch == 2 ? 131 : 130)) << ch;
            TearDown();
            SetUp();
        }
    }
}

// The card and LED checks with an extra line beside their answer, in either edition: the answer is
// in doubt, so the check ends with the link's one box, the card shows no value and no grade from it
// (the values of the last good run stay), and the next check runs as usual.
TEST_F(SelfCheck, CardAndLedChecksWithAnAnswerInDoubtShowTheLinksBox) {
    using Shown = std::array<std::string, 4>;
    const Shown good{"0.600", "82.000", "0.900", "82.000"};
    for (const int langOffset : {0, 5000}) {
        for (const bool card : {true, false}) {
            for (const auto& f : kExtraLines) {
                SCOPED_TRACE(Edition(langOffset) + (card ? "card check, " : "LED check, ") + f.name);
                OpenShown(langOffset);
                QPushButton* check = card ? window->cmdCFCheck2 : window->cmdLEDCheck;
                QTest::mouseClick(check, Qt::LeftButton);
                ASSERT_TRUE(box.shown.empty());
                // The doubted answer differs from the good one, so a value taken from it would show.
                CardReply("012345,100000,004000,090000");
                Fault(0, "CHK", f.kind);
                QTest::mouseClick(check, Qt::LeftButton);
                ASSERT_EQ(box.shown.size(), 1u) << "the answer in doubt was taken without a word";
                EXPECT_EQ(box.shown[0].text, GetText(381));
                EXPECT_EQ(box.shown[0].title, GetText(619));
                EXPECT_EQ(Values(), card ? good : Shown{});
                EXPECT_EQ(Text(window->lblCFCheck), "");

                box.shown.clear();
                QTest::mouseClick(check, Qt::LeftButton);
                EXPECT_TRUE(box.shown.empty());
                if (card) {
                    EXPECT_EQ(Values(), (Shown{"12.345", "100.000", "4.000", "90.000"}));
                    EXPECT_EQ(Text(window->lblCFCheck), "C");
                } else {
                    EXPECT_EQ(Text(window->lblLEDCmt), GetText(129));
                }
                TearDown();
                SetUp();
            }
        }
    }
}

TEST_F(SelfCheck, LedCheckWritesItsComment) {
    Open();
    window->cmdLEDCheck_Click();
    // The check's end is confirmed by one status request.
    EXPECT_EQ(CommandsOf(kSerial), (std::vector<std::string>{"CHK3", "STA20"}));
    EXPECT_EQ(Text(window->lblLEDCmt), GetText(129));
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(SelfCheck, RomRamCheckOutcomes) {
    struct Case {
        const char* name;
        std::function<void(SelfCheck&)> fault;
        std::vector<std::string> sent;
        const char* rom;
        const char* ram;
        size_t boxes;
    };
    // A refusal is confirmed as its check's own by the status request right after it, and a run
    // whose last answer was taken ends with that request.
    const Case cases[] = {
        {"both normal", [](SelfCheck&) {}, {"CHK0", "CHK1", "STA20"}, "Normal", "Normal", 0},
        {"instrument error 12 skips the RAM check",
         [](SelfCheck& t) { t.Fault(0, "CHK", kmsim::FaultKind::kErr, 12); }, {"CHK0", "STA20"}, "", "", 1},
        {"instrument error 9 still runs the RAM check",
         [](SelfCheck& t) { t.Fault(0, "CHK", kmsim::FaultKind::kErr, 9); }, {"CHK0", "STA20", "CHK1", "STA20"}, "",
         "Normal", 1},
        {"both failing below 10", [](SelfCheck& t) { t.Fault(0, "CHK", kmsim::FaultKind::kErr, 9, 2); },
         {"CHK0", "STA20", "CHK1", "STA20"}, "", "", 2},
    };
    Open();
    // A normal result from an earlier run is in the labels each time the check starts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->cmdROMCheck_Click();
        box.shown.clear();
        ClearTranscript();
        c.fault(*this);
        window->cmdROMCheck_Click();
        const std::string normal = GetText(133);
        EXPECT_EQ(CommandsOf(kSerial), c.sent);
        EXPECT_EQ(Text(window->lblROM), std::string(c.rom).empty() ? "" : normal);
        EXPECT_EQ(Text(window->lblRAM), std::string(c.ram).empty() ? "" : normal);
        EXPECT_EQ(Text(window->lblCmtROM), GetText(129));
        EXPECT_EQ(box.shown.size(), c.boxes);
        server().ClearFaults(handle(0));
    }
}

// The ROM/RAM check where the ROM check's answer leaves twice and the RAM check is refused after the
// copy: the RAM check reads the copy, its refusal comes after the run's last command. Neither
// check shows "Normal" from answers in doubt; the run ends with the one out-of-step box.
TEST_F(SelfCheck, RomRamCheckOnALateCopyShowsNoNormalAndEndsOutOfStep) {
    Open();
    for (const testsupport::CopiedAnswer& c : testsupport::CopiedAnswerGrid()) {
        SCOPED_TRACE(c.name());
        server().ClearFaults(handle(0));
        for (const auto& f : testsupport::CopyThenRefusal("CHK", 0, "CHK", c)) server().InjectFault(handle(0), f);
        box.shown.clear();
        ClearTranscript();
        window->cmdROMCheck_Click();
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, GetText(381));
        EXPECT_EQ(Text(window->lblROM), "");
        EXPECT_EQ(Text(window->lblRAM), "");
        EXPECT_EQ(Text(window->lblCmtROM), GetText(129));
        // On a slow machine the copy may already be waiting when the RAM check would start: then it
        // is not sent.
        const auto sent = CommandsOf(kSerial);
        EXPECT_TRUE(sent == (std::vector<std::string>{"CHK0", "CHK1", "STA20"}) ||
                    sent == (std::vector<std::string>{"CHK0", "STA20"}))
            << sent.size();
    }
}

// A ROM check that loses its instrument ends the check with its one box: the RAM check is not tried
// into a second "not connected".
TEST_F(SelfCheck, RomCheckThatLosesTheInstrumentShowsOneBoxAndNoRamCheck) {
    Open();
    Fault(0, "CHK", kmsim::FaultKind::kUnplug, 60000);
    window->cmdROMCheck_Click();
    EXPECT_EQ(BoxTitles(), (std::vector<std::string>{GetText(619)}));
    EXPECT_EQ(Text(window->lblROM), "");
    EXPECT_EQ(Text(window->lblRAM), "");
    EXPECT_EQ(Text(window->lblCmtROM), GetText(129));
}

TEST_F(SelfCheck, CardGradeFromTheFourTimes) {
    struct Case {
        const char* reply;
        std::array<std::string, 4> shown;
        const char* grade;
    };
    const Case cases[] = {
        {"000600,082000,000900,082000", {"0.600", "82.000", "0.900", "82.000"}, "A"},
        {"000601,082000,000900,082000", {"0.601", "82.000", "0.900", "82.000"}, "B"},
        {"005100,107000,005100,107000", {"5.100", "107.000", "5.100", "107.000"}, "B"},
        {"005101,010000,001000,010000", {"5.101", "10.000", "1.000", "10.000"}, "C"},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        CardReply(c.reply);
        window->cmdCFCheck2_Click();
        EXPECT_EQ(Values(), c.shown);
        EXPECT_EQ(Text(window->lblCFCheck), c.grade);
        EXPECT_EQ(Text(window->lblCmtCard), GetText(129));
    }
    EXPECT_TRUE(box.shown.empty());
    std::vector<std::string> sent;
    for (size_t i = 0; i < std::size(cases); ++i) sent.insert(sent.end(), {"CHK4", "STA20"});
    EXPECT_EQ(CommandsOf(kSerial), sent);
}

TEST_F(SelfCheck, CardCheckFailures) {
    struct Case {
        const char* name;
        std::function<void(SelfCheck&)> fault;
        const char* grade;
        std::string boxText;
    };
    const Case cases[] = {
        {"no card", [](SelfCheck& t) { t.Modify(0, [](kmsim::MeterState& s) { s.card_present = false; }); },
         "", GetMeterErrorText(50)},
        {"instrument measuring", [](SelfCheck& t) { t.Fault(0, "CHK", kmsim::FaultKind::kErr, 10); }, "",
         GetMeterErrorText(10)},
        {"instrument error 20", [](SelfCheck& t) { t.Fault(0, "CHK", kmsim::FaultKind::kErr, 20); }, "C",
         GetMeterErrorText(20)},
        {"unexpected reply", [](SelfCheck& t) { t.Fault(0, "CHK", kmsim::FaultKind::kEmpty); }, "C",
         GetMeterErrorText(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        window->cmdCFCheck2_Click();  // a good run first: its values stay
        ASSERT_EQ(Text(window->lblCFCheck), "A");
        c.fault(*this);
        window->cmdCFCheck2_Click();
        EXPECT_EQ(Text(window->lblCFCheck), c.grade);
        EXPECT_EQ(Values(), (std::array<std::string, 4>{"0.600", "82.000", "0.900", "82.000"}));
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, c.boxText);
        TearDown();
        SetUp();
    }
}

TEST_F(SelfCheck, CardFieldsThatAreNoNumbersShowAsSentAndGiveNoGrade) {
    Open();
    CardReply("0a0600,082000,000900,082000");
    window->cmdCFCheck2_Click();
    EXPECT_EQ(Text(window->lblSqAv), "0a0.600");
    EXPECT_EQ(Text(window->lblCFCheck), "");
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetText(618));
    EXPECT_EQ(box.shown[0].title, GetText(619));
}

TEST_F(SelfCheck, MainWindowCommandOpensTheWindowOnTheChosenSerial) {
    Connect({mainttest::Quick(42)});
    RegisterMaintenanceWindows();
    std::string seen;
    mainttest::WhenModal<frmCheck>([&seen](frmCheck& w) {
        seen = w.lblSer->text().toStdString();
        w.windowTitle();
        w.cmdLEDCheck_Click();
        w.cmdCancel_Click();
    });
    gMainWindowHooks.showCheck(42);
    EXPECT_EQ(seen, "0000042");
    EXPECT_EQ(CommandsOf(42), (std::vector<std::string>{"CHK3", "STA20"}));
    gMainWindowHooks = MainWindowHooks{};
}

// A reply cut short leaves the NUL and LF of the reply buffer in the fields: the labels show only
// what can be read.
TEST_F(SelfCheck, CardReplyCutShortShowsOnlyPrintableCharacters) {
    Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Fault(0, "CHK", kmsim::FaultKind::kShort, 9);  // "000600,08"
    QTest::mouseClick(window->cmdCFCheck2, Qt::LeftButton);
    EXPECT_EQ(Text(window->lblSqAv), "0.600");
    EXPECT_TRUE(Text(window->lblSqMx).starts_with("08.")) << Text(window->lblSqMx);
    for (QLabel* l : {window->lblSqAv, window->lblSqMx, window->lblRdAv, window->lblRdMx}) {
        for (const QChar c : l->text()) EXPECT_TRUE(c.isPrint()) << Text(l) << " holds U+" << std::hex << static_cast<int>(c.unicode());
    }
    EXPECT_EQ(Text(window->lblCFCheck), "");
    EXPECT_EQ(BoxTitles(), std::vector<std::string>{GetText(619)});
}

// During a slow LED check, clicks on ROM and Open and the close request are refused at every moment
// of the check and never carried out after it.
TEST_F(SelfCheck, InputGivenDuringALedCheckIsNeverCarriedOut) {
    Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    testsupport::WaitInstalled wait;
    constexpr int kWorkMs = 400;
    for (const auto& moment : testsupport::MomentsOf(kWorkMs)) {
        SCOPED_TRACE(moment.name);
        Fault(0, "CHK", kmsim::FaultKind::kSlow, kWorkMs);
        ClearTranscript();
        ASSERT_TRUE(testsupport::GiveDuringExchange(
            [this](auto f) { OnLogLine(std::move(f)); }, "CHK3", moment,
            testsupport::UserInput::Click(window->cmdROMCheck) + testsupport::UserInput::Click(window->cmdOpenCheck) +
                testsupport::UserInput::CloseRequest(window.get()),
            [&] { QTest::mouseClick(window->cmdLEDCheck, Qt::LeftButton); }));
        EXPECT_EQ(CommandsOf(kSerial), (std::vector<std::string>{"CHK3", "STA20"}));
        EXPECT_TRUE(window->isVisible());
    }
}

// A check given while the monitor cycle has not returned waits for it; Cancel clicked meanwhile
// still closes the window, and the waiting check is dropped: nothing reaches the instrument.
TEST_F(SelfCheck, CancelWhileACheckWaitsForTheMonitorCycleClosesAndSendsNothing) {
    Open();
    const std::pair<const char*, QPushButton*> checks[] = {
        {"the ROM/RAM check", window->cmdROMCheck},
        {"the open-sensor check", window->cmdOpenCheck},
        {"the card check", window->cmdCFCheck2},
    };
    for (const auto& [name, check] : checks) {
        SCOPED_TRACE(name);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ClearTranscript();
        {
            MonitorCycleScope unfinished;
            QTest::mouseClick(check, Qt::LeftButton);
            ASSERT_TRUE(InstrumentCommandWaits(window.get()));
            QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
            EXPECT_FALSE(window->isVisible()) << "Cancel did nothing while the check waited";
        }
        RunActionsAfterMonitorCycle();
        EXPECT_TRUE(CommandsOf(kSerial).empty());
        EXPECT_TRUE(box.shown.empty());
    }
}
