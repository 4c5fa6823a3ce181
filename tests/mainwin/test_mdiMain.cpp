// The main window against simulated instruments through the real library, on the offscreen
// platform. Timer ticks are run by calling the tick handler; modal dialogs are answered from inside
// their own event loop.
#include "mainwin/mdiMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/clsMakeSpecialFolder.h"
#include "core/frmStatusBar.h"
#include "core/frmVersion.h"
#include "core/InstrumentCommand.h"
#include "core/mdlConfig.h"
#include "core/mdlMain.h"
#include "core/mdlTexts.h"
#include "link/mdlConnect.h"
#include "link/mdlUSBCommand.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/frmSelectMeterCh.h"
#include "mainwin/mdlMainCommands.h"
#include "mainwin/mdlMeterStatus.h"
#include "platform/qt/RunGuard.h"
#include "tests/integration/SimFixture.h"
#include "tests/support/CopiedAnswerGrid.h"
#include "tests/support/InputSweep.h"
#include "tests/support/InstrumentWaitTesting.h"
#include "tests/support/WhenModal.h"

namespace {

constexpr int kFirst = 1111111;
constexpr int kSecond = 2222222;

class RecordingLog : public ConnectLogBox {
public:
    void Clear() override { text.clear(); }
    void Append(const std::string& t) override { text += t; }
    std::string text;
};

// A quiet instrument: flat signals never cross a trigger level, so a trigger comes only from M-TRIG.
kmsim::MeterConfig Quiet(int serial, int model = 2, bool slave = false) {
    kmsim::MeterConfig c = simtest::Meter(serial, model);
    c.slave = slave;
    for (auto& g : c.generators) {
        g.kind = kmsim::Generator::kDc;
        g.amplitude = 0;
        g.offset = 0;
    }
    c.record_ms = 150;
    c.writing_ms = 30;
    return c;
}

using qttest::WhenModal;

// Answers the instrument chooser: entry `meterPos`, channel entry `channelPos` (-1 leaves it).
void Choose(int meterPos, int channelPos = -1) {
    WhenModal<frmSelectMeterCh>([meterPos, channelPos](frmSelectMeterCh& d) {
        d.cmbMeter->setCurrentIndex(meterPos);
        if (channelPos >= 0) d.cmbChannel->setCurrentIndex(channelPos);
        d.cmdRun_Click();
    });
}

// Tells when a widget is asked to close.
class CloseWatch : public QObject {
public:
    explicit CloseWatch(std::function<void()> onClose) : onClose_(std::move(onClose)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) onClose_();
        return false;
    }

private:
    std::function<void()> onClose_;
};

class MainWindow : public simtest::SimLinkTest {
protected:
    void Open(const std::vector<kmsim::MeterConfig>& meters) {
        Start(meters);
        RecordingLog log;
        ASSERT_EQ(ConnectMeters(true, log), kConnectDone) << log.text;
        // The panel settings as a fresh configuration file gives them.
        gStatusMode = 0;
        gSelMeterNo = 1;
        gStatusContents = 0;
        window = std::make_unique<mdiMain>();
        // Ticks are run by the test, never by real time.
        window->tmrStatus->stop();
        ClearTranscript();
    }
    void TearDown() override {
        window.reset();
        gMainWindowHooks = MainWindowHooks{};
        simtest::SimLinkTest::TearDown();
    }
    void Tick() { window->tmrStatus_Timer(); }
    QString BoxText(int box) { return window->lblSerNumber[static_cast<size_t>(box)]->text(); }
    std::vector<std::string> Sent(int serial) { return CommandsOf(serial); }
    // Waits (briefly, in real time) until the simulated instrument reaches `state`.
    bool AwaitState(size_t meter, int state) {
        for (int i = 0; i < 200; ++i) {
            if (server().Snapshot(handle(meter)).state == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::unique_ptr<mdiMain> window;
};

}  // namespace

TEST_F(MainWindow, OpensWithOneStatusBoxPerInstrument) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    EXPECT_EQ(BoxText(1), "1111111");
    EXPECT_EQ(BoxText(2), "2222222");
    for (int box = 1; box <= 8; ++box) {
        SCOPED_TRACE(box);
        const bool connected = box <= 2;
        if (!connected) {
            EXPECT_EQ(BoxText(box).toStdString(), GetText(256));
        }
        EXPECT_EQ(window->cmdStart[static_cast<size_t>(box)]->isEnabled(), connected);
        EXPECT_EQ(window->cmdMtrg[static_cast<size_t>(box)]->isEnabled(), connected);
    }
    EXPECT_EQ(window->ledColor(5), 0xFFFFFFu);
    EXPECT_EQ(window->windowTitle(), "KM-9190 Zendal");
    EXPECT_EQ(window->cmdShtCut[0]->text(), "Open Dat");
    EXPECT_EQ(window->mnuCReconnect->text(), "&Re-connect");
}

TEST_F(MainWindow, EachTickSendsStatusAndCardRequestPerInstrumentAndRepaintsOnlyChangedBoxes) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    Tick();
    EXPECT_EQ(Transcript(), (std::vector<simtest::Received>{
                                {kFirst, "STA20"}, {kFirst, "FLN"}, {kSecond, "STA20"}, {kSecond, "FLN"}}));

    // Mark both boxes; only the box whose instrument changed is painted again.
    window->lblSerNumber[1]->setText("marked");
    window->lblSerNumber[2]->setText("marked");
    server().Modify(handle(1), [](kmsim::MeterState& s) { s.state = 5; });
    Tick();
    EXPECT_EQ(BoxText(1), "marked");
    EXPECT_EQ(BoxText(2), "2222222");
    EXPECT_EQ(window->ledColor(2), 0x00FFFFu);
    EXPECT_EQ(window->ledTip(2).toStdString(), GetMeterErrorText(5));
}

TEST_F(MainWindow, StartTriggerAndRecordingEndInANewFileCountedInTheCardText) {
    Open({Quiet(kFirst)});
    Tick();
    const std::string before = gMeters[1].CardText;
    const int filesBefore = std::stoi(before.substr(0, 3));

    window->cmdStart_Click(1);
    EXPECT_EQ(window->ledColor(1), 0x8080FFu) << "waiting for trigger";
    window->cmdMtrg_Click(1);
    EXPECT_EQ(window->ledColor(1), 0x80FF80u) << "recording";
    EXPECT_EQ(window->ledTip(1).toStdString(), GetMeterErrorText(3));

    // The recording ends and is written; continuous mode waits for the next trigger.
    ASSERT_TRUE(AwaitState(0, 2));
    Tick();
    EXPECT_EQ(std::stoi(gMeters[1].CardText.substr(0, 3)), filesBefore + 1);
    window->optStaContents_Click(1);
    EXPECT_EQ(BoxText(1).toStdString(), gMeters[1].CardText);

    window->cmdStop_Click(1);
    EXPECT_EQ(window->ledColor(1), 0xFFFFFFu) << "waiting";
    // Each command is confirmed by a status request before its state is read.
    EXPECT_EQ(Sent(kFirst), (std::vector<std::string>{"STA20", "FLN", "RUN", "STA20", "STA20", "MTR", "STA20", "STA20",
                                                      "STA20", "FLN", "HLT", "STA20", "STA20"}));
}

TEST_F(MainWindow, StartOnTheLargePanelWorksOnTheSelectedSlot) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    window->optStaMode_Click(1);
    window->cmbSerNum->setCurrentIndex(1);
    window->cmbSerNum_Click();
    EXPECT_EQ(gSelMeterNo, 2);
    EXPECT_FALSE(window->fraMeterStatus[2]->isVisibleTo(window.get()));
    ClearTranscript();
    window->cmdStart_Click(0);
    EXPECT_EQ(Sent(kSecond), (std::vector<std::string>{"RUN", "STA20", "STA20"}));
    EXPECT_TRUE(Sent(kFirst).empty());
    EXPECT_EQ(window->ledColor(2), 0x8080FFu);
    Tick();
    EXPECT_EQ(window->ledColor(0), 0x8080FFu) << "the large panel follows at the next tick";
}

// The large panel's Start, Stop and Trigger, clicked while the monitor cycle waits, act on the
// instrument the panel showed at the click, not on one chosen in its list while the command waited.
TEST_F(MainWindow, ALargePanelCommandWaitingForTheCycleActsOnTheInstrumentShownAtTheClick) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->optStaMode_Click(1);
    const struct {
        const char* name;
        QToolButton* button;
        const char* word;
    } cases[] = {{"Start", window->cmdStart[kLargePanel], "RUN"},
                 {"Stop", window->cmdStop[kLargePanel], "HLT"},
                 {"Trigger", window->cmdMtrg[kLargePanel], "MTR"}};
    auto choose = [this](int index) {
        window->cmbSerNum->setCurrentIndex(index);
        window->cmbSerNum_Click();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choose(0);
        ClearTranscript();
        {
            MonitorCycleScope unfinished;
            QTest::mouseClick(c.button, Qt::LeftButton);
            choose(1);
            EXPECT_TRUE(Sent(kFirst).empty()) << "the command ran inside the cycle";
        }
        RunActionsAfterMonitorCycle();
        const auto first = Sent(kFirst);
        const auto second = Sent(kSecond);
        EXPECT_NE(std::find(first.begin(), first.end(), c.word), first.end())
            << "the instrument shown at the click got nothing";
        EXPECT_EQ(std::find(second.begin(), second.end(), c.word), second.end())
            << "the instrument chosen afterwards got the command";
    }
}

// Whichever instrument the large panel shows, a click on a status contents button changes its text
// with the small boxes'.
TEST_F(MainWindow, LargePanelFollowsTheStatusContentsForEveryChosenInstrument) {
    std::vector<kmsim::MeterConfig> meters = {Quiet(kFirst), Quiet(kSecond), Quiet(3333333)};
    for (size_t i = 0; i < meters.size(); ++i) meters[i].card_capacity = 100 + 50 * static_cast<int>(i);
    Open(meters);
    window->show();
    Tick();
    window->optStaMode_Click(1);
    for (int chosen = 1; chosen <= 3; ++chosen) {
        window->cmbSerNum->setCurrentIndex(chosen - 1);
        window->cmbSerNum_Click();
        ASSERT_EQ(gSelMeterNo, chosen);
        for (int contents : {1, 2, 0}) {
            SCOPED_TRACE("instrument " + std::to_string(chosen) + ", contents " + std::to_string(contents));
            QTest::mouseClick(window->optStaContents[static_cast<size_t>(contents)], Qt::LeftButton);
            ASSERT_EQ(gStatusContents, contents);
            for (int slot = 1; slot <= 3; ++slot) {
                EXPECT_EQ(BoxText(slot).toStdString(), StatusBoxText(gMeters[slot], contents).value_or("?")) << slot;
            }
            EXPECT_EQ(BoxText(kLargePanel).toStdString(), StatusBoxText(gMeters[chosen], contents).value_or("?"));
        }
    }
}

// Start, Stop or Trigger refused while an extra "END" arrives 20 to 300 ms after the status poll's
// card answer, from the small and the large panel: the stray line comes before the command's
// refusal, so the command reads it as success unless its answer is confirmed. The command must
// show a box: its own refusal (when the stray line was found waiting before it) or the one
// out-of-step box, and never pass for done.
TEST_F(MainWindow, StartStopOrTriggerRefusedBehindAStrayEndAfterThePollShowsABox) {
    Open({Quiet(kFirst)});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const struct {
        const char* name;
        std::function<QToolButton*(mdiMain&, size_t)> button;
        int refusal;  // what the instrument, waiting, answers
    } commands[] = {
        {"Start", [](mdiMain& w, size_t b) { return w.cmdStart[b]; }, 13},
        {"Stop", [](mdiMain& w, size_t b) { return w.cmdStop[b]; }, 11},
        {"Trigger", [](mdiMain& w, size_t b) { return w.cmdMtrg[b]; }, 15},
    };
    for (const size_t panel : {size_t{1}, size_t{kLargePanel}}) {
        window->optStaMode_Click(panel == 1 ? 0 : 1);
        for (const auto& command : commands) {
            for (const int strayMs : {20, 150, 300}) {
                SCOPED_TRACE(std::string(command.name) + (panel == 1 ? " on the small panel" : " on the large panel") +
                             ", stray END " + std::to_string(strayMs) + " ms after the card answer");
                server().ClearFaults(handle(0));
                // Start is refused as an instrument in an error state refuses it.
                if (command.refusal == 13) server().InjectFault(handle(0), {"RUN", kmsim::FaultKind::kErr, 13, 1});
                server().InjectFault(handle(0), {"FLN", kmsim::FaultKind::kExtraEnd, strayMs, 1});
                box.shown.clear();
                Tick();
                QTest::mouseClick(command.button(*window, panel), Qt::LeftButton);
                ASSERT_EQ(box.shown.size(), 1u) << "the refused command passed for done";
                const std::string& text = box.shown[0].text;
                EXPECT_TRUE(text == GetText(381) || text == GetMeterErrorText(command.refusal)) << text;
                EXPECT_EQ(box.shown[0].title, GetText(619));
            }
        }
    }
}

TEST_F(MainWindow, InstrumentErrorOnASlaveShowsTheUsbErrorBoxAndSkipsTheLedRefresh) {
    Open({Quiet(kFirst), Quiet(kSecond, 2, true)});
    window->cmdStart_Click(2);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].title, GetText(619));
    EXPECT_EQ(box.shown[0].title, "USB Error");
    EXPECT_EQ(box.shown[0].text, GetMeterErrorText(12));
    // The refusal is shown once a status request has shown it to be the start's own.
    EXPECT_EQ(Sent(kSecond), (std::vector<std::string>{"RUN", "STA20"}));
}

TEST_F(MainWindow, BalanceOfOneChannelAndOfAllInstruments) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    Choose(1, 3);  // second instrument, channel 3
    window->mnuCBalance_Click();
    // The run ends with the one question that shows the instrument in step after its last answer.
    EXPECT_EQ(Sent(kSecond), (std::vector<std::string>{"BAL3", "STA20"}));
    EXPECT_TRUE(Sent(kFirst).empty());
    EXPECT_FALSE(frmStatusBar::IsLoaded());
    EXPECT_TRUE(window->tmrStatus->isActive());

    ClearTranscript();
    Choose(8, 0);  // "All Meters", "All Channels"
    window->mnuCBalance_Click();
    const std::vector<std::string> four{"BAL1", "BAL2", "BAL3", "BAL4", "STA20"};
    EXPECT_EQ(Sent(kFirst), four);
    EXPECT_EQ(Sent(kSecond), four);
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(MainWindow, BalanceFailureAnsweredNoEndsWithTheTimerOnAndTheProgressClosed) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    kmsim::Fault f;
    f.word = "BAL";
    f.kind = kmsim::FaultKind::kErr;
    f.param = 42;
    server().InjectFault(handle(0), f);
    box.queue(platform::kOk);  // the "USB Error" box
    box.queue(platform::kNo);  // "continue?"
    Choose(8, 0);
    window->mnuCBalance_Click();
    // The refusal is known to be BAL1's own once the instrument is seen in step right after it.
    EXPECT_EQ(Sent(kFirst), (std::vector<std::string>{"BAL1", "STA20"}));
    EXPECT_TRUE(Sent(kSecond).empty());
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[1].title, GetText(520));
    EXPECT_FALSE(frmStatusBar::IsLoaded());
    EXPECT_TRUE(window->tmrStatus->isActive());
}

// Balance of every channel where an answer comes past the 1 s read time-out (channel 1's "END", or
// channel 2's refusal held 0.2 to 1.5 s past it): the late answer is found in the way of the
// question that checks the link after the time-out, so nothing tells whose answer it was. No
// channel is blamed ("Failed in reading ASCII Data." for the next one), nothing is asked about going
// on, no later channel is balanced, and the run ends with its one out-of-step box. An answer held
// longer than the question's own wait (a whole time-out of silence) loses the instrument: the
// failed exchange's box is the one message.
TEST_F(MainWindow, ABalanceAnswerPastTheTimeOutBlamesNoChannelAndEndsOutOfStep) {
    Open({Quiet(kFirst)});
    struct Case {
        std::string name;
        int channel;  // whose answer comes late
        int pastTimeoutMs;
    };
    std::vector<Case> cases = {{"channel 1's END 300 ms past the time-out", 1, 300}};
    for (int past : {200, 500, 1500})
        cases.push_back({"channel 2's refusal " + std::to_string(past) + " ms past the time-out", 2, past});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().ClearFaults(handle(0));
        if (c.channel == 2) server().InjectFault(handle(0), {"BAL", kmsim::FaultKind::kLate, 0, 1});
        kmsim::Fault late{"BAL", c.channel == 1 ? kmsim::FaultKind::kLate : kmsim::FaultKind::kErr,
                          c.channel == 1 ? 1000 + c.pastTimeoutMs : 21, 1};
        if (c.channel == 2) late.late_ms = 1000 + c.pastTimeoutMs;
        server().InjectFault(handle(0), late);
        ClearTranscript();
        box.shown.clear();
        Choose(0, 0);  // the first instrument, all channels
        window->mnuCBalance->trigger();
        const bool lost = c.pastTimeoutMs >= 1000;
        ASSERT_EQ(box.shown.size(), 1u) << box.shown.front().text;
        EXPECT_EQ(box.shown[0].text, lost ? GetMeterErrorText(-1005) : GetText(381));
        EXPECT_EQ(gMeters[1].DevIndex == -1, lost);
        std::vector<std::string> sent{"BAL1"};
        if (c.channel == 2) sent.push_back("BAL2");
        sent.push_back("STA20");
        EXPECT_EQ(Sent(kFirst), sent);
        EXPECT_FALSE(frmStatusBar::IsLoaded());
        EXPECT_TRUE(window->tmrStatus->isActive());
    }
}

// Balance of all channels where one channel's answer is preceded by a line that is not its own (a
// copy of the previous answer 5 to 300 ms later, an extra END after or before an answer): the
// refusal of channel 2 must not end the run as success. The run ends with the one box that says
// the link was out of step, whatever else was shown before it, and no channel after it is tried.
TEST_F(MainWindow, BalanceNeverEndsAsSuccessPastAnOutOfStepLink) {
    Open({Quiet(kFirst)});
    struct Case {
        const char* name;
        std::vector<kmsim::Fault> faults;  // in the order the BAL commands meet them
    };
    const kmsim::Fault refused{"BAL", kmsim::FaultKind::kErr, 21, 1};
    std::vector<Case> cases;
    for (int ms : {5, 20, 100, 300})
        cases.push_back({"answered twice", {{"BAL", kmsim::FaultKind::kTwice, ms, 1}, refused}});
    cases.push_back({"extra END after an answer", {{"BAL", kmsim::FaultKind::kExtraEnd, -1, 1}, refused}});
    cases.push_back({"extra line before an answer", {{"BAL", kmsim::FaultKind::kExtraBefore, -1, 1}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.faults[0].param));
        server().ClearFaults(handle(0));
        for (const auto& f : c.faults) server().InjectFault(handle(0), f);
        ClearTranscript();
        box.shown.clear();
        Choose(0, 0);  // the first instrument, all channels
        window->mnuCBalance->trigger();
        ASSERT_FALSE(box.shown.empty()) << "the run ended as if every channel had been balanced";
        EXPECT_EQ(box.shown.back().text, GetText(381));
        EXPECT_EQ(box.shown.back().title, GetText(619));
        size_t outOfStep = 0;
        for (const auto& b : box.shown) outOfStep += b.text == GetText(381);
        EXPECT_EQ(outOfStep, 1u);
        EXPECT_FALSE(frmStatusBar::IsLoaded());
        EXPECT_TRUE(window->tmrStatus->isActive());
    }
}

// Balance of all channels where BAL3's answer leaves twice and BAL4 is refused after the copy: BAL4
// reads the copy, and its refusal comes after the run's last command, however late. The run must
// not end as if every channel had been balanced: it ends with the one out-of-step box.
TEST_F(MainWindow, BalanceWhoseLastAnswerWasALateCopyEndsOutOfStep) {
    Open({Quiet(kFirst)});
    for (const testsupport::CopiedAnswer& c : testsupport::CopiedAnswerGrid()) {
        SCOPED_TRACE(c.name());
        server().ClearFaults(handle(0));
        for (const auto& f : testsupport::CopyThenRefusal("BAL", 2, "BAL", c)) server().InjectFault(handle(0), f);
        ClearTranscript();
        box.shown.clear();
        Choose(0, 0);  // the first instrument, all channels
        window->mnuCBalance->trigger();
        ASSERT_EQ(box.shown.size(), 1u) << "the run ended as if every channel had been balanced";
        EXPECT_EQ(box.shown[0].text, GetText(381));
        EXPECT_EQ(box.shown[0].title, GetText(619));
        // On a slow machine the copy may already be waiting when BAL4 would start: then BAL4 is not
        // sent, and the link is brought back in step at once.
        std::vector<std::string> sent = Sent(kFirst);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "STA20");
        sent.pop_back();
        EXPECT_TRUE(sent == (std::vector<std::string>{"BAL1", "BAL2", "BAL3", "BAL4"}) ||
                    sent == (std::vector<std::string>{"BAL1", "BAL2", "BAL3"}))
            << sent.size();
        EXPECT_FALSE(frmStatusBar::IsLoaded());
        EXPECT_TRUE(window->tmrStatus->isActive());
    }
}

// Card initialisation right after a balance whose answer left twice: the late copy reads as
// the FMT's answer while the instrument refuses the FMT. The run does not end as success: the
// question that confirms its end finds the refusal in its way, and the run's one box says so. (On a
// loaded machine the copy may already be waiting when the FMT starts: the link is then brought back
// in step first, and the FMT's own refusal is what the box shows.)
TEST_F(MainWindow, CardInitialisationAnsweredByALateCopyEndsOutOfStep) {
    Open({Quiet(kFirst)});
    for (const testsupport::CopiedAnswer& c : testsupport::CopiedAnswerGrid()) {
        SCOPED_TRACE(c.name());
        server().ClearFaults(handle(0));
        for (const auto& f : testsupport::CopyThenRefusal("BAL", 0, "FMT", c)) server().InjectFault(handle(0), f);
        ASSERT_EQ(SendBAL(kFirst, 1), 0);
        ClearTranscript();
        box.shown.clear();
        box.queue(platform::kOk);
        Choose(0);
        window->mnuCCFinit_Click();
        ASSERT_EQ(box.shown.size(), 2u) << "the initialisation ended as if the card had been emptied";
        EXPECT_TRUE(box.shown[1].text == GetText(381) || box.shown[1].text == GetMeterErrorText(21))
            << box.shown[1].text;
        EXPECT_EQ(box.shown[1].title, GetText(619));
        EXPECT_FALSE(frmStatusBar::IsLoaded());
        // Let the refusal and any copy come before the next round.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_EQ(SendBAL(kFirst, 1), 0) << "the link was not brought back in step";
    }
}

// Balance runs on a healthy link, run again and again (and under load by scripts/test-under-load):
// the question that confirms each run's end never finds anything in its way, so no run ends out of
// step, and each instrument gets exactly one question per run.
TEST_F(MainWindow, BalanceOnAHealthyLinkNeverEndsOutOfStep) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE(run);
        ClearTranscript();
        Choose(8, 0);  // all instruments, all channels
        window->mnuCBalance->trigger();
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        const std::vector<std::string> four{"BAL1", "BAL2", "BAL3", "BAL4", "STA20"};
        EXPECT_EQ(Sent(kFirst), four);
        EXPECT_EQ(Sent(kSecond), four);
    }
}

// Balance of all channels with the instrument silent: the box of the failed exchange is the run's
// one message; the link is given up at once, so no question and no other channel follow.
TEST_F(MainWindow, BalanceThatLosesItsInstrumentShowsOneBoxAndTriesNoOtherChannel) {
    Open({Quiet(kFirst)});
    server().InjectFault(handle(0), {"*", kmsim::FaultKind::kNoReply, -1, -1});
    ClearTranscript();
    Choose(0, 0);
    window->mnuCBalance->trigger();
    server().ClearFaults(handle(0));
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetMeterErrorText(-1005));
    EXPECT_EQ(Sent(kFirst), (std::vector<std::string>{"BAL1", "STA20"}));
    EXPECT_FALSE(frmStatusBar::IsLoaded());
    EXPECT_TRUE(window->tmrStatus->isActive());
}

// While the balance's recovery waits for an instrument that has gone silent, its progress window
// says that it waits for the instrument (the line it showed comes back once the recovery is over).
TEST_F(MainWindow, BalanceProgressWindowSaysItWaitsWhileTheLinkIsBroughtBack) {
    Open({Quiet(kFirst)});
    testsupport::WaitInstalled wait;
    std::vector<std::string> lines;
    QTimer look;
    platform::TickDuringExchanges(&look);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!frmStatusBar::IsLoaded()) return;
        const std::string line = frmStatusBar::Get().lblCap->text().toStdString();
        if (lines.empty() || lines.back() != line) lines.push_back(line);
    });
    look.start(5);
    server().InjectFault(handle(0), {"*", kmsim::FaultKind::kNoReply, -1, -1});
    Choose(0, 0);
    window->mnuCBalance->trigger();
    look.stop();
    server().ClearFaults(handle(0));
    EXPECT_EQ(box.shown.size(), 1u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), WaitingForInstrumentText()), lines.end())
        << "the progress window never said that it waits for the instrument";
}

TEST_F(MainWindow, CardInitialisationAfterTheQuestion) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    struct Case {
        const char* name;
        int answer;
        std::vector<std::string> sent;
    } cases[] = {{"cancelled", platform::kCancel, {}}, {"confirmed", platform::kOk, {"FMT", "STA20"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTranscript();
        box.shown.clear();
        box.queue(c.answer);
        Choose(1);
        window->mnuCCFinit_Click();
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, GetText(510) + "2222222" + GetText(511) + GetText(512) + "\r\n" + GetText(513));
        EXPECT_EQ(box.shown[0].title, "Initializing CF card");
        EXPECT_EQ(Sent(kSecond), c.sent);
        EXPECT_TRUE(window->tmrStatus->isActive());
        EXPECT_FALSE(frmStatusBar::IsLoaded());
    }
    EXPECT_EQ(server().Snapshot(handle(1)).card.size(), 0u) << "the card was emptied";

    // The whole question as each edition shows it: the serial number stands between two blanks
    // and the Japanese sentence runs on without a stray one.
    const int32_t edition = gLangOffset;
    struct Wording {
        int32_t offset;
        const char* text;
        const char* title;
    } wordings[] = {
        {0, "シリアル番号 2222222 のCFカードを初期化します。\r\nよろしいですか?", "CFカードの初期化"},
        {5000, "Serial Number 2222222 CF card is initialized.\r\nOK?", "Initializing CF card"},
    };
    for (const Wording& w : wordings) {
        SCOPED_TRACE(w.offset);
        gLangOffset = w.offset;
        box.shown.clear();
        box.queue(platform::kCancel);
        Choose(1);
        window->mnuCCFinit_Click();
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, w.text);
        EXPECT_EQ(box.shown[0].title, w.title);
    }
    gLangOffset = edition;
}

// Exit, and the other commands the run held, come back only once the progress window has gone:
// a close given while it is still on screen belongs to the run and is refused with it.
TEST_F(MainWindow, CommandsComeBackOnlyOnceTheProgressWindowHasGone) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    struct Run {
        const char* name;
        std::function<void()> start;
    } runs[] = {
        {"card initialisation",
         [this] {
             box.queue(platform::kOk);
             Choose(1);
             window->mnuCCFinit_Click();
         }},
        {"balance",
         [this] {
             Choose(1, 0);
             window->mnuCBalance_Click();
         }},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        int returned = 0, whileShown = 0;
        const QMetaObject::Connection watch =
            QObject::connect(window->mnuFEND, &QAction::enabledChanged, [&](bool enabled) {
                if (!enabled) return;
                ++returned;
                if (frmStatusBar::IsLoaded() && frmStatusBar::Get().isVisible()) ++whileShown;
            });
        run.start();
        QObject::disconnect(watch);
        EXPECT_EQ(returned, 1);
        EXPECT_EQ(whileShown, 0) << "Exit came back while the progress window was on screen";
    }
}

TEST_F(MainWindow, ChooserCancelSendsNothingAndLeavesTheTimerAsItWas) {
    Open({Quiet(kFirst)});
    WhenModal<frmSelectMeterCh>([](frmSelectMeterCh& d) { d.cmdCancel_Click(); });
    window->mnuCCFinit_Click();
    EXPECT_TRUE(Transcript().empty());
    EXPECT_TRUE(box.shown.empty());
    EXPECT_FALSE(window->tmrStatus->isActive());
}

TEST_F(MainWindow, UnpluggedInstrumentShowsDisconnectedAtTheNextPollAndReconnectBringsItBack) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    Tick();
    server().Unplug(handle(0), -1);
    Tick();  // the failing tick marks the slot lost and paints nothing
    EXPECT_EQ(gMeters[1].DevIndex, -1);
    EXPECT_EQ(BoxText(1), "1111111");
    Tick();
    EXPECT_EQ(BoxText(1).toStdString(), GetText(256));
    EXPECT_FALSE(window->cmdStart[1]->isEnabled());
    EXPECT_EQ(window->ledColor(1), 0xFFFFFFu);
    EXPECT_EQ(window->ledTip(1).toStdString(), GetText(256));
    EXPECT_EQ(BoxText(2), "2222222") << "the other instrument is still polled";

    server().Replug(handle(0));
    Tick();
    EXPECT_EQ(BoxText(1).toStdString(), GetText(256)) << "only a reconnect brings it back";

    gReconnectCount = 7;
    box.queue(platform::kOk);
    window->cmdShtCut_Click(10);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetText(456));
    EXPECT_EQ(BoxText(1), "1111111");
    EXPECT_TRUE(window->cmdStart[1]->isEnabled());
    EXPECT_TRUE(window->tmrStatus->isActive());
    EXPECT_EQ(gReconnectCount, 7) << "link-error counters survive a reconnect";
    Tick();
    EXPECT_EQ(gMeters[1].DevIndex, 1);
}

TEST_F(MainWindow, ExitSavesTheConfigurationAndDeletesTheListedTemporaryFiles) {
    Open({Quiet(kFirst)});
    gMainHooks.saveConfigFile = [] { SaveConfigFile(); };
    gMainHooks.deleteTempFiles = &DeleteListedTempFiles;
    const std::filesystem::path folder = clsMakeSpecialFolder().GetCommonAppDataPath_WithZendal("Zendal");
    const auto cfg = folder / "KM5568.cfg";
    std::filesystem::remove(cfg);
    // The card reader lists what it puts there; a file the user saved into the folder is not listed.
    const auto listed = folder / "tmp" / "2026_12_14_09_30_00.dat";
    const auto users = folder / "tmp" / "DATA0001.DAT";
    std::ofstream(listed) << "x";
    std::ofstream(users) << "u";
    window->txtDelFile->insertPlainText(QString::fromStdString(TempFileListLine(listed.string()) + "\n"));
    gStatusMode = 1;

    window->mnuFEND->trigger();

    EXPECT_TRUE(std::filesystem::exists(cfg));
    EXPECT_FALSE(std::filesystem::exists(listed));
    EXPECT_TRUE(std::filesystem::exists(users)) << "nothing of the user's is deleted at exit";
    EXPECT_TRUE(ProgramEnding());
    std::ifstream in(cfg);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("STATUS_MODE 1"), std::string::npos);
    gMainHooks = MainHooks{};
    ResetProgramState();
}

TEST_F(MainWindow, CloseBoxUnloadsChildWindowsFirstThenShutsDown) {
    Open({Quiet(kFirst)});
    bool childClosedDuringShutdown = false;
    bool childClosedBeforeSave = false;
    auto* child = new QWidget;
    auto* sub = window->mdiArea->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    CloseWatch watch([&] { childClosedDuringShutdown = mdiMain::ClosingChildren(); });
    child->installEventFilter(&watch);
    gMainHooks.saveConfigFile = [&] { childClosedBeforeSave = window->mdiArea->subWindowList().isEmpty(); };
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(childClosedBeforeSave);
    EXPECT_TRUE(childClosedDuringShutdown);
    EXPECT_TRUE(ProgramEnding());
    gMainHooks = MainHooks{};
    ResetProgramState();
}

TEST_F(MainWindow, LaterWindowsAreDisabledUntilRegisteredAndCalibrationFollowsTheModels) {
    Open({Quiet(kFirst)});
    for (int i : {0, 1, 2, 3, 4, 6, 7, 8}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(window->cmdShtCut[static_cast<size_t>(i)]->isEnabled());
    }
    for (int i : {5, 9, 10}) EXPECT_TRUE(window->cmdShtCut[static_cast<size_t>(i)]->isEnabled());
    for (QAction* a : {window->mnuFDataFileLoad, window->mnuFCSVChange, window->mnuFMeterRead, window->mnuEMeasureSet,
                       window->mnuEMonitorSet, window->mnuETimeSet, window->mnuCOpen, window->mnuCSetList})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(window->mnuCBalance->isEnabled());
    EXPECT_FALSE(window->mnuCCAL->isVisible());
    EXPECT_EQ(window->cmdShtCut[7]->x(), 5700 / 15) << "check button covers the calibration button";

    gMainWindowHooks.showCheck = [](int32_t) {};
    window->refreshCommandAvailability();
    EXPECT_TRUE(window->cmdShtCut[7]->isEnabled());
    EXPECT_TRUE(window->mnuCOpen->isEnabled());
}

TEST_F(MainWindow, AnalogOutputModelShowsTheCalibrationEntries) {
    Open({Quiet(kFirst, 3)});
    EXPECT_TRUE(window->mnuCCAL->isVisible());
    EXPECT_EQ(window->cmdShtCut[7]->x(), 6600 / 15);
    EXPECT_EQ(window->cmdShtCut[10]->x(), 9300 / 15);
}

// A command that talks to an instrument, given while a monitor cycle is unfinished (the user clicks
// during its retry wait), sends nothing and asks nothing inside the cycle: it runs once the cycle
// has returned to the main loop.
TEST_F(MainWindow, AnInstrumentCommandGivenInsideAnUnfinishedCycleRunsOnceItHasReturned) {
    struct Case {
        const char* name;
        std::function<QToolButton*(mdiMain&)> button;
        std::vector<std::string> sent;  // to the instrument once the cycle has returned
        bool asks;                      // a question box then
    };
    const Case cases[] = {
        {"Start", [](mdiMain& w) { return w.cmdStart[1]; }, {"RUN", "STA20", "STA20"}, false},
        {"Reconnect on the shortcut bar", [](mdiMain& w) { return w.cmdShtCut[10]; }, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({Quiet(kFirst)});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QToolButton* button = c.button(*window);
        ASSERT_TRUE(button->isEnabled());
        if (c.asks) box.queue(platform::kCancel);
        {
            MonitorCycleScope unfinished;
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(Sent(kFirst).empty()) << "a command was sent inside the cycle";
            EXPECT_TRUE(box.shown.empty()) << "a question came inside the cycle";
        }
        RunActionsAfterMonitorCycle();
        EXPECT_EQ(Sent(kFirst), c.sent);
        EXPECT_EQ(box.shown.size(), c.asks ? 1u : 0u);
        TearDown();
        SetUp();
    }
}

// Others > Version leads to the adjustment window, which talks to the instruments: given while the
// monitor cycle waits, it opens nothing inside the cycle (the main window shows the busy pointer
// meanwhile), and the version window comes once the cycle has returned.
TEST_F(MainWindow, TheVersionItemGivenInsideAnUnfinishedCycleOpensItsWindowOnceItHasReturned) {
    Open({Quiet(kFirst)});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    std::vector<bool> openedInsideTheCycle;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* version = dynamic_cast<frmVersion*>(QApplication::activeModalWidget());
        if (!version || !version->isVisible()) return;
        openedInsideTheCycle.push_back(MonitorCycleUnfinished());
        version->cmdClose_Click();
    });
    closer.start(1);
    {
        MonitorCycleScope unfinished;
        window->mnuCVersion->trigger();
        EXPECT_TRUE(openedInsideTheCycle.empty()) << "the version window opened inside the cycle";
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor) << "nothing shows that the item waits";
    }
    RunActionsAfterMonitorCycle();
    closer.stop();
    EXPECT_EQ(openedInsideTheCycle, std::vector<bool>{false});
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

// Balance given again and again while the monitor cycle waits (a double click on its button, the
// menu item twice, the menu item and the button): one chooser once the cycle has returned. While
// the command waits the main window shows the busy pointer.
TEST_F(MainWindow, ACommandGivenAgainWhileItWaitsForTheMonitorCycleRunsOnce) {
    struct Case {
        const char* name;
        std::function<void(mdiMain&)> give;
    };
    const Case cases[] = {
        {"double click on the button",
         [](mdiMain& w) {
             // As the window system gives it: press, release, the second press as a double click, release.
             QTest::mousePress(w.cmdShtCut[5], Qt::LeftButton);
             QTest::mouseRelease(w.cmdShtCut[5], Qt::LeftButton);
             QTest::mouseDClick(w.cmdShtCut[5], Qt::LeftButton);
             QTest::mouseRelease(w.cmdShtCut[5], Qt::LeftButton);
         }},
        {"the menu item twice",
         [](mdiMain& w) {
             w.mnuCBalance->trigger();
             w.mnuCBalance->trigger();
         }},
        {"the menu item and the button",
         [](mdiMain& w) {
             w.mnuCBalance->trigger();
             QTest::mouseClick(w.cmdShtCut[5], Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({Quiet(kFirst)});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Every chooser that comes is cancelled, so a second one cannot hang the test.
        int choosers = 0;
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            auto* d = dynamic_cast<frmSelectMeterCh*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) return;
            ++choosers;
            d->cmdCancel_Click();
        });
        cancel.start(1);
        {
            MonitorCycleScope unfinished;
            c.give(*window);
            EXPECT_EQ(choosers, 0) << "the chooser came inside the cycle";
            EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor) << "nothing shows that the command waits";
        }
        RunActionsAfterMonitorCycle();
        cancel.stop();
        EXPECT_EQ(choosers, 1);
        EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
        TearDown();
        SetUp();
    }
}

// Balance, then the settings list and Re-connect, given while the monitor cycle waits: once the cycle
// has returned they come one after another in the order given, each only once the window of the one
// before has closed. A status poll tick inside Balance's chooser runs none of them: List's chooser
// must not open over it, nor the reconnect question take the Return meant for it.
TEST_F(MainWindow, CommandsThatWaitedForTheCycleComeInTurnNeverInsideTheFirstOnesChooser) {
    gMainWindowHooks.showSettingsList = [] {};
    Open({Quiet(kFirst)});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // What came, in order, and whether Balance's chooser was still open under it.
    std::vector<std::string> came;
    QPointer<frmSelectMeterCh> balance;
    const auto note = [&](const std::string& what) {
        came.push_back(balance && balance->isVisible() ? what + " over the balance chooser" : what);
    };
    box.queue(platform::kCancel);
    box.onShow = [&](const std::string&) { note("reconnect question"); };
    // Balance's chooser: the status tick comes while it is open, then it is cancelled. Any other
    // chooser is noted and cancelled by a timer of its own (one may open inside the first's handler).
    QTimer balanceUser;
    QObject::connect(&balanceUser, &QTimer::timeout, [&] {
        auto* d = dynamic_cast<frmSelectMeterCh*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || gSelectMode != 1 || balance == d) return;
        note("balance chooser");
        balance = d;
        Tick();
        d->cmdCancel_Click();
    });
    QTimer otherUser;
    QObject::connect(&otherUser, &QTimer::timeout, [&] {
        auto* d = dynamic_cast<frmSelectMeterCh*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || gSelectMode == 1) return;
        note("list chooser");
        d->cmdCancel_Click();
    });
    balanceUser.start(1);
    otherUser.start(1);
    {
        MonitorCycleScope unfinished;
        QTest::mouseClick(window->cmdShtCut[5], Qt::LeftButton);
        window->mnuCSetList->trigger();
        QTest::mouseClick(window->cmdShtCut[10], Qt::LeftButton);
        EXPECT_TRUE(came.empty()) << "a command ran inside the cycle";
    }
    RunActionsAfterMonitorCycle();
    box.onShow = nullptr;
    EXPECT_EQ(came, (std::vector<std::string>{"balance chooser", "list chooser", "reconnect question"}));
}

// The close box and File > Exit, given while the monitor cycle waits, end nothing inside the cycle
// (it still uses the link): the cycle is told to stop, and the program ends, configuration saved,
// once the cycle has returned to the main loop.
TEST_F(MainWindow, CloseAndExitGivenInsideAnUnfinishedCycleEndTheProgramOnceItHasReturned) {
    struct Case {
        const char* name;
        std::function<void(mdiMain&)> give;
    };
    const Case cases[] = {
        {"close box", [](mdiMain& w) { w.close(); }},
        {"File > Exit", [](mdiMain& w) { w.mnuFEND->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({Quiet(kFirst)});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        int saved = 0;
        gMainHooks.saveConfigFile = [&] { ++saved; };
        {
            MonitorCycleScope unfinished;
            c.give(*window);
            EXPECT_EQ(saved, 0) << "the program ended inside the cycle";
            EXPECT_FALSE(ProgramEnding());
            EXPECT_TRUE(ProgramStopping()) << "the cycle was not told to stop";
            EXPECT_TRUE(window->isVisible());
        }
        RunActionsAfterMonitorCycle();
        EXPECT_EQ(saved, 1);
        EXPECT_TRUE(ProgramEnding());
        gMainHooks = MainHooks{};
        ResetProgramState();
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindow, ShortcutButtonRunsWhatItsMenuItemRuns) {
    Open({Quiet(kFirst)});
    box.queue(platform::kCancel);
    window->mnuCReconnect->trigger();
    box.queue(platform::kCancel);
    window->cmdShtCut[10]->click();
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[0].text, box.shown[1].text);
    EXPECT_EQ(box.shown[0].title, "Re-connect");
    EXPECT_TRUE(Transcript().empty()) << "cancelled: nothing reconnected";
}

// While the balance exchanges with the instruments, the user clicks around the shown main window:
// nothing that reaches an instrument may start a second exchange, and the progress window stays.
TEST_F(MainWindow, BalanceRunKeepsInstrumentCommandsOffAndItsProgressWindowOpen) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto enabledStates = [this] {
        std::vector<bool> states;
        for (QToolButton* b : window->cmdShtCut) states.push_back(b->isEnabled());
        for (int box : {0, 1, 2, 3}) states.push_back(window->cmdStart[static_cast<size_t>(box)]->isEnabled());
        for (QAction* a : {window->mnuCReconnect, window->mnuCCFinit, window->mnuCOpen, window->mnuFDataFileLoad})
            states.push_back(a->isEnabled());
        return states;
    };
    const std::vector<bool> before = enabledStates();
    ASSERT_TRUE(window->cmdShtCut[10]->isEnabled());
    ASSERT_FALSE(window->cmdShtCut[7]->isEnabled());
    box.queue(platform::kCancel);  // would answer the reconnect question if it were asked

    int runs = 0;
    pump.hook = [&] {
        if (runs > 0 || !frmStatusBar::IsLoaded()) return;
        ++runs;
        EXPECT_TRUE(frmStatusBar::Get().isVisible());
        for (int i : {2, 3, 4, 5, 6, 7, 8, 9, 10}) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(window->cmdShtCut[static_cast<size_t>(i)]->isEnabled());
        }
        EXPECT_FALSE(window->mnuCReconnect->isEnabled());
        EXPECT_FALSE(window->mnuCBalance->isEnabled());
        EXPECT_FALSE(window->mnuFEND->isEnabled()) << "exit would close the link under the run";
        EXPECT_EQ(window->cmdShtCut[1]->isEnabled(), before[1]) << "commands without an instrument stay as they were";
        QCloseEvent mainCloseBox;
        QApplication::sendEvent(window.get(), &mainCloseBox);
        EXPECT_FALSE(mainCloseBox.isAccepted()) << "the program does not end under the run";

        Tick();  // the status poll comes due: it must not ask the instruments in between
        QTest::mouseClick(window->cmdShtCut[10], Qt::LeftButton);  // reconnect
        QTest::mouseClick(window->cmdStart[2], Qt::LeftButton);    // start the second instrument
        window->mnuCReconnect->trigger();
        // A window registered meanwhile becomes available once the run is over, not before.
        gMainWindowHooks.showCheck = [](int32_t) {};
        window->refreshCommandAvailability();
        EXPECT_FALSE(window->cmdShtCut[7]->isEnabled());

        QTest::keyClick(&frmStatusBar::Get(), Qt::Key_Escape);
        QCloseEvent closeBox;
        QApplication::sendEvent(&frmStatusBar::Get(), &closeBox);
        EXPECT_TRUE(frmStatusBar::Get().isVisible()) << "the progress window belongs to the run";
    };
    Choose(8, 0);  // all instruments, all channels
    window->mnuCBalance_Click();
    pump.hook = nullptr;

    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(box.shown.empty()) << "no reconnect question during the run";
    const std::vector<std::string> four{"BAL1", "BAL2", "BAL3", "BAL4", "STA20"};
    EXPECT_EQ(Sent(kFirst), four);
    EXPECT_EQ(Sent(kSecond), four) << "no RUN slipped in between";
    EXPECT_FALSE(frmStatusBar::IsLoaded());

    std::vector<bool> after = before;
    after[7] = after[17] = true;  // the check window, registered during the run: button and menu item
    EXPECT_EQ(enabledStates(), after);
    EXPECT_TRUE(window->cmdShtCut[7]->isEnabled());
    EXPECT_TRUE(window->mnuFEND->isEnabled());
    EXPECT_TRUE(window->isVisible());
    window->cmdShtCut[10]->click();  // the next thing the user does works again
    EXPECT_EQ(box.shown.size(), 1u);
}

// The other runs of the main window: while the card is initialised or the instruments are
// reconnected, the window of the run stays and no click reaches an instrument.
TEST_F(MainWindow, CardInitialisationAndReconnectionOwnTheirWindowAndTheInstruments) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    struct Case {
        const char* name;
        std::function<void()> start;
        std::function<QWidget*()> runWindow;
        std::string expectedOnSecond;  // a command the run itself sends to the second instrument
    };
    // Each run's window: the progress window, or the main window itself for the reconnection.
    const Case cases[] = {
        {"card initialisation",
         [this] {
             box.queue(platform::kOk);  // the question before the card is emptied
             Choose(1);
             window->mnuCCFinit_Click();
         },
         [] { return frmStatusBar::IsLoaded() ? static_cast<QWidget*>(&frmStatusBar::Get()) : nullptr; }, "FMT"},
        {"reconnection",
         [this] {
             box.queue(platform::kOk);  // the reconnect question
             window->mnuCReconnect->trigger();
         },
         [this] { return static_cast<QWidget*>(window.get()); }, "STA20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTranscript();
        box.shown.clear();
        int runs = 0;
        pump.hook = [&] {
            QWidget* w = c.runWindow();
            if (runs > 0 || !w) return;
            ++runs;
            QTest::mouseClick(window->cmdShtCut[10], Qt::LeftButton);  // reconnect
            QTest::mouseClick(window->cmdStart[2], Qt::LeftButton);    // start the second instrument
            QTest::keyClick(w, Qt::Key_Escape);
            QCloseEvent closeBox;
            QApplication::sendEvent(w, &closeBox);
            EXPECT_FALSE(closeBox.isAccepted());
            EXPECT_TRUE(w->isVisible());
        };
        c.start();
        pump.hook = nullptr;
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(box.shown.size(), 1u) << "only the run's own question";
        const auto sent = Sent(kSecond);
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.expectedOnSecond), sent.end());
        EXPECT_EQ(std::find(sent.begin(), sent.end(), "RUN"), sent.end()) << "the click on Start did nothing";
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->cmdShtCut[10]->isEnabled());
        EXPECT_TRUE(window->cmdStart[2]->isEnabled());
        EXPECT_FALSE(platform::InstrumentRunActive());
    }
}

TEST_F(MainWindow, UnexpectedFailureOfACommandIsReportedAndTheProgramGoesOn) {
    Open({Quiet(kFirst)});
    gMainWindowHooks.showCheck = [](int32_t) { throw std::runtime_error("check window failed"); };
    window->refreshCommandAvailability();
    Choose(0);
    window->cmdShtCut[7]->click();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_NE(box.shown[0].text.find("check window failed"), std::string::npos);
    EXPECT_TRUE(window->tmrStatus->isActive()) << "the timer comes back on the way out";
}

TEST_F(MainWindow, ViewTogglesHideAndShowTheBars) {
    Open({});
    window->show();
    window->mnuVShortCut->trigger();
    EXPECT_FALSE(window->picShtCut->isVisible());
    EXPECT_EQ(gShowShortCut, kFalse);
    EXPECT_FALSE(window->mnuVShortCut->isChecked());
    window->mnuVShortCut->trigger();
    EXPECT_TRUE(window->picShtCut->isVisible());
    EXPECT_EQ(gShowShortCut, kTrue);
    window->mnuVStatus->trigger();
    EXPECT_FALSE(window->picStatus->isVisible());
    EXPECT_EQ(gShowStatusBar, kFalse);
}

TEST_F(MainWindow, LinkErrorPanelShowsOnTheTwentiethClickAndHidesOnTheNext) {
    Open({});
    window->show();
    gReconnectCount = 3;
    gSendErrCount = 1;
    for (int i = 0; i < 19; ++i) window->picCommErrorViewCnt_Click();
    EXPECT_FALSE(window->picCommError->isVisible());
    window->picCommErrorViewCnt_Click();
    EXPECT_TRUE(window->picCommError->isVisible());
    EXPECT_EQ(window->lblCommErr[0]->text(), "Reconnect = 3");
    EXPECT_EQ(window->lblCommErr[1]->text(), "Send = 1");
    EXPECT_EQ(window->lblCommErr[2]->text(), "Recive = 0");
    window->picCommErrorViewCnt_Click();
    EXPECT_FALSE(window->picCommError->isVisible());
    gReconnectCount = 0;
    gSendErrCount = 0;
}

TEST_F(MainWindow, ArrangementStoresTheGeometryOfOpenMonitorsIntoTheirRecords) {
    Open({});
    window->resize(1200, 700);
    window->show();
    std::map<std::pair<int, int>, QMdiSubWindow*> monitors;
    for (auto [kind, index] : {std::pair{MonitorKind::Numeric, 3}, std::pair{MonitorKind::Wave, 0}}) {
        auto* sub = window->mdiArea->addSubWindow(new QWidget);
        sub->resize(200, 150);
        sub->show();
        monitors[{static_cast<int>(kind), index}] = sub;
    }
    gMainWindowHooks.monitorWindow = [&](MonitorKind kind, int index) -> QMdiSubWindow* {
        auto it = monitors.find({static_cast<int>(kind), index});
        return it == monitors.end() ? nullptr : it->second;
    };
    // Nothing open: nothing stored.
    window->arrangeWindows(1);
    EXPECT_EQ(gMoniNumSet[3].Top, MoniNumSet{}.Top);
    EXPECT_EQ(gMoniNumSet[3].Width, MoniNumSet{}.Width);

    gMoniNumSet[3].OnOff = kTrue;
    gMoniWaveSet[0].OnOff = kTrue;
    for (int mode : {1, 2, 0}) {
        SCOPED_TRACE(mode);
        window->arrangeWindows(mode);
        const QRect n = monitors[{0, 3}]->geometry();
        const QRect w = monitors[{1, 0}]->geometry();
        EXPECT_EQ(gMoniNumSet[3].Top, n.y() * 15);
        EXPECT_EQ(gMoniNumSet[3].Left, n.x() * 15);
        EXPECT_EQ(gMoniNumSet[3].Height, n.height() * 15);
        EXPECT_EQ(gMoniNumSet[3].Width, n.width() * 15);
        EXPECT_EQ(gMoniWaveSet[0].Top, w.y() * 15);
        EXPECT_EQ(gMoniWaveSet[0].Width, w.width() * 15);
        if (mode == 1) {
            EXPECT_EQ(n.width(), window->mdiArea->viewport()->width());
            EXPECT_NE(n.y(), w.y());
        }
        if (mode == 2) {
            EXPECT_NE(n.x(), w.x());
        }
    }
    EXPECT_EQ(window->mdiArea->activeSubWindow(), (monitors[{0, 3}])) << "numeric monitors end in front";
}

TEST_F(MainWindow, ViewerSlotsComeBackWhenViewersCloseAndAFullRegistryOpensNothing) {
    Open({});
    gWaveViewUsed.fill(0);
    int created = 0;
    gMainWindowHooks.createViewer = [&](int) -> QWidget* {
        ++created;
        return new QWidget;
    };
    EXPECT_EQ(window->viewFrmWaveView(), 0);
    EXPECT_EQ(window->viewFrmWaveView(), 1);
    ASSERT_NE(gWaveViewForms[0], nullptr);
    gWaveViewForms[0]->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gWaveViewForms[0], nullptr);
    EXPECT_EQ(window->viewFrmWaveView(), 0);
    for (int i = 2; i < kWaveViewSlots; ++i) gWaveViewUsed[static_cast<size_t>(i)] = kTrue;
    const int before = created;
    EXPECT_EQ(window->viewFrmWaveView(), -1);
    EXPECT_EQ(created, before);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_NE(box.shown[0].text.find("128"), std::string::npos);
    gWaveViewUsed.fill(0);
}

TEST_F(MainWindow, StatusSettingsThatNameNoControlFallBackToDefaults) {
    Start({Quiet(kFirst)});
    RecordingLog log;
    ConnectMeters(true, log);
    gStatusMode = 4;
    gSelMeterNo = 0;
    gStatusContents = 3;
    window = std::make_unique<mdiMain>();
    window->tmrStatus->stop();
    EXPECT_EQ(gStatusMode, 0);
    EXPECT_EQ(gSelMeterNo, 1);
    EXPECT_EQ(gStatusContents, 0);
    EXPECT_TRUE(window->optStaContents[0]->isChecked());
    EXPECT_TRUE(window->optStaMode[0]->isChecked());
}

namespace {

// A close request on the main window, a click on the second instrument's Start button and the
// Space key on its Stop button, given together at one moment.
testsupport::UserInput CloseClickAndKey(mdiMain& w) {
    return testsupport::UserInput::CloseRequest(&w) + testsupport::UserInput::Click(w.cmdStart[2]) +
           testsupport::UserInput::Key(w.cmdStop[2], Qt::Key_Space, " ");
}

// Card initialisation and balance: a close request, a click and a key given at any moment of the
// run's exchange, up to the answer and past the time-out, are refused and never carried out after
// the run (the program used to end, or the instrument to start, once the run was over).
TEST_F(MainWindow, InputGivenDuringCardInitialisationOrBalanceIsNeverCarriedOutAfterIt) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    testsupport::WaitInstalled wait;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    constexpr int kWorkMs = 500;
    struct Run {
        const char* name;
        const char* word;
        std::function<void()> start;
    } runs[] = {
        {"card initialisation", "FMT",
         [&] {
             box.queue(platform::kOk);
             Choose(0);
             window->mnuCCFinit_Click();
         }},
        {"balance", "BAL",
         [&] {
             Choose(0, 1);
             window->mnuCBalance_Click();
         }},
    };
    for (const Run& run : runs) {
        for (const auto& [moment, fault] : testsupport::MomentsUpToTheTimeOut(run.word, kWorkMs)) {
            SCOPED_TRACE(std::string(run.name) + ", " + moment.name);
            server().ClearFaults(handle(0));
            server().InjectFault(handle(0), fault);
            ClearTranscript();
            ASSERT_TRUE(testsupport::GiveDuringExchange([this](auto f) { OnLogLine(std::move(f)); }, run.word, moment,
                                                        CloseClickAndKey(*window), [&] { run.start(); }));
            EXPECT_TRUE(window->isVisible()) << "the program ended after the run";
            EXPECT_FALSE(ProgramEnding());
            EXPECT_TRUE(Sent(kSecond).empty()) << "the click or key was carried out after the run";
        }
    }
    // Afterwards the same click reaches the instrument.
    QTest::mouseClick(window->cmdStart[2], Qt::LeftButton);
    ASSERT_FALSE(Sent(kSecond).empty());
    EXPECT_EQ(Sent(kSecond).front(), "RUN");
}

}  // namespace

// The main window starts only as tall as its bars. A viewer opened from the card reader's View (or
// from Data File Load) is shown whole where its graph can be seen: the main window grows to hold it,
// as far as the screen goes, and a viewer larger than the screen is made to fit.
TEST_F(MainWindow, AViewerOpenedFromTheCardReaderIsShownWholeNotBehindTheBars) {
    Open({Quiet(kFirst)});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect screen = window->screen()->availableGeometry();
    struct Case {
        const char* name;
        QSize viewer;
    } cases[] = {
        {"a viewer the screen holds", QSize(500, 300)},
        {"a viewer larger than the screen", screen.size() + QSize(200, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->MDIForm_Load();  // as tall as the bars again
        ASSERT_LT(window->mdiArea->viewport()->height(), 100);
        gMainWindowHooks.readDirectory = [](int32_t) { return 0; };
        gMainWindowHooks.showCardReader = [] { gDialogResult = 1; };  // "View" in the card reader
        QWidget* shown = nullptr;
        gMainWindowHooks.createViewer = [&](int) -> QWidget* {
            shown = new QWidget;
            shown->resize(c.viewer);
            return shown;
        };
        gMainWindowHooks.drawViewer = [](int, QWidget*) {};
        window->refreshCommandAvailability();
        Choose(0);
        window->mnuFMeterRead->trigger();  // File > Read USB
        ASSERT_NE(shown, nullptr);
        QApplication::processEvents();
        auto* sub = qobject_cast<QMdiSubWindow*>(shown->parentWidget());
        ASSERT_NE(sub, nullptr);
        const QRect room = window->mdiArea->viewport()->rect();
        EXPECT_TRUE(room.contains(sub->geometry()))
            << "viewer at " << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height()
            << " in " << room.width() << "x" << room.height();
        if (c.viewer.height() < room.height())
            EXPECT_EQ(shown->size(), c.viewer);
        else  // all the room there is
            EXPECT_EQ(sub->height(), room.height());
        // It grew no taller than the screen (the main window's width is its own, however wide).
        EXPECT_GE(window->frameGeometry().top(), screen.top());
        EXPECT_LE(window->frameGeometry().bottom(), screen.bottom());
        sub->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// The status poll, and the recovery it runs after an answer came late, with a slow instrument: the
// main window paints while the poll waits (it used to keep a covering window's leftovers until the
// reply), and a click given meanwhile is carried out once the exchange it was given in is over,
// before the poll asks the next instrument, not refused and not left for the end of the poll.
TEST_F(MainWindow, StatusPollAndItsRecoveryKeepTheWindowPaintedAndTheUsersClickForAfterwards) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    testsupport::WaitInstalled wait;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const struct {
        const char* name;
        bool lateAnswerBefore;  // the poll first brings the link back in step
    } cases[] = {{"status poll", false}, {"recovery started by the poll", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gStatusMode = 0;
        window->optStaMode[0]->setChecked(true);
        server().ClearFaults(handle(0));
        if (c.lateAnswerBefore) {
            // Past the 1 s time-out: the answer is still on its way when the poll comes.
            server().InjectFault(handle(0), {"BAL", kmsim::FaultKind::kLate, 1300, 1});
            SendBAL(kFirst, 1);
        }
        server().InjectFault(handle(0), {"STA", kmsim::FaultKind::kSlow, 300, 1});
        ClearTranscript();
        const auto seen = testsupport::PaintAndInputDuringExchange(
            [this](auto f) { OnLogLine(std::move(f)); }, window.get(), "STA20", 300,
            testsupport::UserInput::Click(window->optStaMode[1]), [this] { Tick(); });
        ASSERT_TRUE(seen.exchanged);
        EXPECT_TRUE(seen.painted) << "the main window was not painted while the poll waited";
        ASSERT_TRUE(seen.inputGiven);
        EXPECT_EQ(gStatusMode, 1) << "the click given during the poll was lost or waited for the whole poll";
        testsupport::DeliverQueuedInput();
        EXPECT_EQ(gStatusMode, 1);
        EXPECT_EQ(gMeters[1].DevIndex, 1) << "the slow instrument was dropped";
    }
}

// A click given at any moment of one of the status poll's exchanges (as the instrument takes the
// question, midway, in its last 100 ms, as the answer arrives, as the read gives up) is carried out
// once, after that exchange: when the poll goes on, before its next question, so no click waits for
// the rest of the poll and none is carried out inside an exchange.
TEST_F(MainWindow, AClickGivenAtAnyMomentOfAPollExchangeIsCarriedOutOnceBeforeThePollsNextQuestion) {
    Open({Quiet(kFirst), Quiet(kSecond)});
    testsupport::WaitInstalled wait;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    constexpr int kWorkMs = 400;
    // What the instruments had been asked when the click was carried out, a list a click.
    std::vector<std::vector<simtest::Received>> askedAtClick;
    QObject::connect(window->optStaMode[1], &QAbstractButton::clicked, window.get(),
                     [&] { askedAtClick.push_back(Transcript()); });
    for (const auto& [moment, fault] : testsupport::MomentsUpToTheTimeOut("STA", kWorkMs)) {
        SCOPED_TRACE(moment.name);
        // Past the time-out the question fails and the poll stops there.
        const bool timesOut = fault.kind == kmsim::FaultKind::kLate;
        window->optStaMode[0]->setChecked(true);
        gStatusMode = 0;
        gMeters[1].DevIndex = 1;
        server().ClearFaults(handle(0));
        server().InjectFault(handle(0), fault);
        ClearTranscript();
        askedAtClick.clear();
        ASSERT_TRUE(testsupport::GiveDuringExchange(
            [this](auto f) { OnLogLine(std::move(f)); }, "STA20", moment,
            testsupport::UserInput::Click(window->optStaMode[1]), [this] { Tick(); }));
        ASSERT_EQ(askedAtClick.size(), 1u) << "the click was lost or carried out more than once";
        EXPECT_EQ(gStatusMode, 1);
        if (timesOut) {
            // The late answer is still on its way: let it come before the next round.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            continue;
        }
        EXPECT_EQ(askedAtClick[0], (std::vector<simtest::Received>{{kFirst, "STA20"}}))
            << "the click was not carried out right after the exchange it was given in";
        EXPECT_EQ(gMeters[1].DevIndex, 1) << "the slow instrument was dropped";
    }
}

// A window's Set and then its Cancel, both given during the status poll's last exchange with
// nothing else waiting: the Set waits for the poll, the Cancel closes the window meanwhile, and the
// Set is dropped: nothing of it runs, and the instrument is asked nothing but the poll's questions.
TEST_F(MainWindow, ASetThenCancelGivenInThePollsLastExchangeSendsNothing) {
    Open({Quiet(kFirst)});
    testsupport::WaitInstalled wait;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QDialog settings(window.get());
    auto* set = new QPushButton("Set", &settings);
    auto* cancel = new QPushButton("Cancel", &settings);
    set->setGeometry(10, 10, 80, 24);
    cancel->setGeometry(100, 10, 80, 24);
    int setsRun = 0;
    ConnectInstrumentCommand(set, &settings, [&setsRun] { ++setsRun; });
    KeepUsableWhileCommandsWait(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &settings, &QDialog::reject);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    // One instrument: the card question is the poll's last exchange.
    server().InjectFault(handle(0), {"FLN", kmsim::FaultKind::kSlow, 300, 1});
    ClearTranscript();
    ASSERT_TRUE(testsupport::GiveDuringExchange(
        [this](auto f) { OnLogLine(std::move(f)); }, "FLN", {"midway", 150},
        testsupport::UserInput::Click(set) + testsupport::UserInput::Click(cancel), [this] { Tick(); }));
    RunActionsAfterMonitorCycle();
    testsupport::DeliverQueuedInput();
    EXPECT_FALSE(settings.isVisible()) << "the Cancel was lost";
    EXPECT_EQ(setsRun, 0) << "the Set of the window cancelled while it waited ran";
    EXPECT_EQ(Sent(kFirst), (std::vector<std::string>{"STA20", "FLN"}));
}

}  // namespace
