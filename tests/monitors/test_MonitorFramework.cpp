// The monitor framework with the real main window: reopening at start, the main loop's hooks, one
// live-reading command per instrument per pass through the real library, and the link-loss path
// with the countdown box and the automatic reconnect.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <QToolButton>
#include <algorithm>

#include "core/frmMsgButton.h"
#include "core/mdlMain.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "mainwin/frmSelectMeterCh.h"
#include "monitors/frmSetMonitor.h"
#include "platform/qt/RunGuard.h"
#include "tests/mainwin/MonitorChooserPositions.h"
#include "tests/monitors/MonitorFixture.h"
#include "tests/support/InputSweep.h"
#include "tests/support/InstrumentWaitTesting.h"
#include "tests/support/UserInput.h"

namespace {

using montest::MonitorTest;
using montest::Steady;
using montest::WhenModal;

constexpr int kFirst = 1111111;
constexpr int kSecond = 2222222;

class Framework : public MonitorTest {};

TEST_F(Framework, RegistrationWiresTheMainLoopAndTheMainWindow) {
    Open({Steady(kFirst)});
    EXPECT_TRUE(main->mnuEMonitorSet->isEnabled());
    ASSERT_TRUE(gMainHooks.anyMonitorOpen);
    EXPECT_FALSE(gMainHooks.anyMonitorOpen());
    OpenNum(2, kFirst);
    EXPECT_TRUE(gMainHooks.anyMonitorOpen());
    gMainHooks.monitorCycle();
    EXPECT_EQ(MonCommands(), std::vector<std::string>{"1111111:MON0"});
}

TEST_F(Framework, SavedWindowsReopenAtTheirPlacesWithTheirTitles) {
    Open({Steady(kFirst)});
    gMoniNumSet[0].OnOff = kTrue;
    gMoniNumSet[0].Caption = "Load";
    gMoniNumSet[0].Left = 150;
    gMoniNumSet[0].Top = 300;
    gMoniNumSet[0].Width = 6000;
    gMoniNumSet[0].Height = 2500;
    gMoniNumSet[11].OnOff = kTrue;
    gMoniNumSet[11].Left = 4500;
    gMoniNumSet[5].OnOff = kFalse;
    gMainHooks.openSavedMonitors();
    ASSERT_NE(Num(0), nullptr);
    ASSERT_NE(Num(11), nullptr);
    EXPECT_EQ(Num(5), nullptr);
    EXPECT_EQ(Frame(0)->geometry(), QRect(10, 20, 400, 166));
    EXPECT_EQ(Frame(11)->x(), 300);
    EXPECT_TRUE(Frame(0)->isVisible());
    EXPECT_EQ(Frame(0)->windowTitle(), "[1] Load");
    EXPECT_EQ(Num(11)->moniNum, 11);
    // The main window's arrangement finds them.
    EXPECT_EQ(gMainWindowHooks.monitorWindow(MonitorKind::Numeric, 11), Frame(11));
    // Reopening again loads nothing twice.
    QWidget* first = Num(0);
    gMainHooks.openSavedMonitors();
    EXPECT_EQ(Num(0), first);
    EXPECT_EQ(main->mdiArea->subWindowList().size(), 2);
}

TEST_F(Framework, OneLiveReadingCommandPerInstrumentPerPass) {
    Open({Steady(kFirst), Steady(kSecond)});
    OpenNum(0, kFirst, 1);
    OpenNum(1, kFirst, 2);
    OpenNum(2, kSecond, 4);
    OpenNum(3, kFirst, 3);
    Cycles(2);
    EXPECT_EQ(MonCommands(), (std::vector<std::string>{"1111111:MON0", "2222222:MON0", "1111111:MON0",
                                                       "2222222:MON0"}));
    EXPECT_EQ(Num(1)->lblMaxMoni->text(), "-50");
    EXPECT_EQ(Num(3)->lblMaxMoni->text(), "+7");
}

TEST_F(Framework, LinkLossShowsTheCountdownOnceAndReconnectsWithTheWindowsBack) {
    Open({Steady(kFirst), Steady(kSecond)});
    gMainHooks.saveConfigFile = [] { SaveConfigFile(); };
    gMainHooks.loadConfigFile = [] { LoadConfigFile(); };
    OpenNum(0, kFirst, 1);
    OpenNum(1, kSecond, 1);
    OpenNum(2, kSecond, 2);
    Frame(1)->move(40, 60);
    Frame(2)->close();  // closed by the user: stays closed after the reconnect
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Cycles(1);
    const QWidget* before = Num(0);
    const int copiesBefore = Num(0)->valueCopies();
    int copiesInFailedPass = -1;

    server().Unplug(handle(1), 50);
    QString title, mainLine, subLine, button;
    int boxes = 0;
    WhenModal<frmMsgButton>([&](frmMsgButton& b) {
        ++boxes;
        title = b.windowTitle();
        mainLine = b.lblMain->text();
        subLine = b.lblSub1->text();
        button = b.cmdClose->text();
        copiesInFailedPass = Num(0) ? Num(0)->valueCopies() : -2;
        // The instrument is back before the countdown ends.
        for (int i = 0; i < 500 && !server().Connected(handle(1)); ++i) QThread::msleep(2);
        b.Timer1_Timer();
        for (int i = 0; i < 51 && b.isVisible(); ++i) b.Timer2_Timer();
    });
    MonitorCycle();
    main->tmrStatus->stop();

    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(title.toStdString(), GetText(793));
    EXPECT_EQ(mainLine.toStdString(), GetText(794));
    EXPECT_EQ(subLine.toStdString(), GetText(795));
    EXPECT_EQ(button, "OK");
    EXPECT_EQ(copiesInFailedPass, copiesBefore) << "no window is fed in the failing pass";
    EXPECT_EQ(gReconnectCount, 1);
    EXPECT_EQ(main->lblCommErr[0]->text(), "Reconnect = 1");

    // All instruments reconnected; the open windows are new windows at their stored places.
    EXPECT_EQ(gMeters[2].DevIndex, 2);
    ASSERT_NE(Num(0), nullptr);
    ASSERT_NE(Num(1), nullptr);
    EXPECT_NE(Num(0), before);
    EXPECT_EQ(Frame(1)->pos(), QPoint(40, 60));
    EXPECT_EQ(Num(2), nullptr);
    EXPECT_EQ(gMoniNumSet[2].OnOff, kFalse);
    EXPECT_EQ(gMoniNumSet[1].OnOff, kTrue);

    ClearTranscript();
    Layout(Num(1));
    Cycles(1);
    EXPECT_EQ(MonCommands(), (std::vector<std::string>{"1111111:MON0", "2222222:MON0"}));
    EXPECT_EQ(Num(1)->lblMaxMoni->text(), "+1234");
}

TEST_F(Framework, MainWindowCloseUnloadsMonitorsButKeepsThemForTheNextStart) {
    Open({Steady(kFirst)});
    bool savedAfterUnload = false;
    gMainHooks.saveConfigFile = [&] { savedAfterUnload = gMoniNumSet[3].Width == 500 * 15; };
    OpenNum(3, kFirst);
    Frame(3)->resize(500, 200);
    main->close();
    EXPECT_TRUE(savedAfterUnload) << "geometry stored before the configuration is saved";
    EXPECT_EQ(gMoniNumSet[3].OnOff, kTrue);
}

TEST_F(Framework, UnitRefreshRereadsTheUnitOfTheSameSlot) {
    Open({Steady(kFirst)});
    frmMoniNum* w = OpenNum(0, kFirst, 2);
    gMeters[1].Unit[2] = 5;
    RefreshMonitorUnits();
    EXPECT_EQ(w->lblUnitNum->text().toStdString(), gUnitName[5]);
}

TEST_F(Framework, ChooserCommandOpensNewlyTickedAndHidesUntickedWindows) {
    Open({Steady(kFirst)});
    OpenNum(0, kFirst);
    WhenModal<QDialog>([](QDialog& d) {
        auto* chooser = dynamic_cast<frmSetMonitor*>(&d);
        ASSERT_NE(chooser, nullptr);
        chooser->chkNumMoni[0]->setChecked(false);
        chooser->chkNumMoni[7]->setChecked(true);
        chooser->cmdSet->click();
    });
    main->mnuEMonitorSet_Click();
    ASSERT_NE(Num(7), nullptr);
    EXPECT_TRUE(Frame(7)->isVisible());
    ASSERT_NE(Num(0), nullptr) << "a hidden window stays loaded";
    EXPECT_FALSE(Frame(0)->isVisible());
    EXPECT_EQ(gMoniNumSet[0].OnOff, kFalse);
    ClearTranscript();
    const int copies = Num(0)->valueCopies();
    gMoniNumSet[7].Ser = kFirst;
    Cycles(1);
    EXPECT_EQ(Num(0)->valueCopies(), copies) << "a hidden window is not fed";

    // Ticked again: the loaded window is applied and shown, not loaded twice.
    QWidget* hidden = Num(0);
    gMoniIndex = 0;
    gMoniNumSet[0].OnOff = kTrue;
    gMainWindowHooks.openMonitor(MonitorKind::Numeric, 0);
    EXPECT_EQ(Num(0), hidden);
    EXPECT_TRUE(Frame(0)->isVisible());
}

TEST_F(Framework, ChooserIndexTableOpensTheKindAndNumberOfTheTickedBoxAtEveryBoundary) {
    Open({Steady(kFirst)});
    // The box "monitor <index + 1>" of a kind, and the group it stands in, as the user finds them.
    auto boxOf = [](frmSetMonitor& d, MonitorKind kind, int index) -> std::pair<QCheckBox*, QGroupBox*> {
        const auto i = static_cast<size_t>(index);
        switch (kind) {
            case MonitorKind::Numeric:
                return {d.chkNumMoni[i], d.fraNumber};
            case MonitorKind::Wave:
                return {d.chkWaveMoni[i], d.fraWave};
            case MonitorKind::XY:
                return {d.chkX_YMoni[i], d.fraX_Y};
            case MonitorKind::Bar:
                return {d.chkBarMoni[i], d.fraBar};
            case MonitorKind::Circle:
                return {d.chkCircleMoni[i], d.fraCircle};
        }
        return {nullptr, nullptr};
    };
    std::vector<MonitorRef> opened;
    for (const mainwintest::ChooserPosition& c : mainwintest::kChooserBlockEnds) {
        SCOPED_TRACE(c.position);
        WhenModal<QDialog>([&](QDialog& dialog) {
            auto* chooser = dynamic_cast<frmSetMonitor*>(&dialog);
            ASSERT_NE(chooser, nullptr);
            const auto [box, group] = boxOf(*chooser, c.kind, c.index);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(group->isAncestorOf(box));
            EXPECT_EQ(box->text().toStdString(), GetText(737) + " " + std::to_string(c.index + 1));
            EXPECT_FALSE(box->isChecked());
            QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_TRUE(box->isChecked());
            QTest::mouseClick(chooser->cmdSet, Qt::LeftButton);
        });
        main->mnuEMonitorSet_Click();
        EXPECT_EQ(gMoniSelectOK, kTrue);
        EXPECT_NE(gMoniSelect[static_cast<size_t>(c.position)], kFalse);
        opened.push_back({c.kind, c.index});
        // Exactly the windows ticked so far are open: this one is the kind and number of its box.
        for (const auto& [kind, count] : {std::pair{MonitorKind::Numeric, kMoniNumCount},
                                          std::pair{MonitorKind::Wave, kMoniWaveCount},
                                          std::pair{MonitorKind::XY, kMoniXYCount},
                                          std::pair{MonitorKind::Bar, kMoniBarCount},
                                          std::pair{MonitorKind::Circle, kMoniCircleCount}}) {
            for (int i = 0; i < count; ++i) {
                const bool wanted = std::find_if(opened.begin(), opened.end(), [&](const MonitorRef& r) {
                                        return r.kind == kind && r.index == i;
                                    }) != opened.end();
                EXPECT_EQ(MonitorRecordOpen({kind, i}), wanted) << static_cast<int>(kind) << " " << i;
                QMdiSubWindow* frame = MonitorWindowsOf(kind).window(i);
                EXPECT_EQ(frame != nullptr && frame->isVisible(), wanted) << static_cast<int>(kind) << " " << i;
            }
        }
    }
}

// A slow live reading: the main window and the monitor paint while the cycle waits, and a click
// given meanwhile is carried out once the exchange is over.
TEST_F(Framework, MonitorCycleKeepsTheWindowsPaintedAndTheUsersClickForAfterwards) {
    Open({Steady(kFirst)});
    testsupport::WaitInstalled wait;
    OpenNum(0, kFirst);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    server().InjectFault(handle(0), {"MON", kmsim::FaultKind::kSlow, 300, 1});
    const auto seen = testsupport::PaintAndInputDuringExchange(
        [this](auto f) { OnLogLine(std::move(f)); }, main.get(), "MON0", 300,
        testsupport::UserInput::Click(main->optStaMode[1]), [] { MonitorCycle(); });
    ASSERT_TRUE(seen.exchanged);
    EXPECT_TRUE(seen.painted) << "the main window was not painted while the cycle waited";
    ASSERT_TRUE(seen.inputGiven);
    EXPECT_EQ(gStatusMode, 0) << "the click was carried out in the middle of the exchange";
    testsupport::DeliverQueuedInput();
    EXPECT_EQ(gStatusMode, 1) << "the click given during the exchange was lost";
    EXPECT_EQ(Num(0)->lblMaxMoni->text(), "+1234");
}

// A window opened during the 15 s wait before a retry shows no reading fetched before it opened: the
// instrument it shows was fetched earlier in that pass, and that answer is older than the window.
// It draws its first reading from the next fetch of its instrument.
TEST_F(Framework, AWindowOpenedDuringARetryWaitIsGivenOnlyAnswersFetchedAfterItOpened) {
    Open({Steady(kFirst), Steady(kSecond)});
    OpenNum(0, kFirst);
    OpenNum(1, kSecond);
    Cycles(1);
    server().InjectFault(handle(1), {"MON", kmsim::FaultKind::kGarbage, -1, 1});
    ClearTranscript();
    frmMoniNum* late = nullptr;
    QString peakAtOpen;
    pump.waitHook = [&] {
        if (late || MonCommands().size() != 2) return;
        late = OpenNum(2, kFirst);
        if (late) peakAtOpen = late->lblMaxMoni->text();
    };
    MonitorCycle();
    pump.waitHook = nullptr;
    ASSERT_NE(late, nullptr) << "the cycle did not wait before its retry";
    ASSERT_EQ(Num(2), late);
    EXPECT_EQ(MonCommands(), (std::vector<std::string>{"1111111:MON0", "2222222:MON0", "2222222:MON0"}));
    EXPECT_EQ(late->lblMaxMoni->text(), peakAtOpen) << "given the reading fetched before it opened";
    EXPECT_EQ(Num(1)->lblMaxMoni->text(), "+1234") << "the retried instrument's window was not fed";
    Cycles(1);
    EXPECT_EQ(late->lblMaxMoni->text(), "+1234");
}

// The monitor cycle's retry waits, and the user ends the program in them.
struct EndInRetry {
    const char* name;
    kmsim::FaultKind fault;  // garbled: the 15 s wait; no answer: the 1 s wait
    bool closeBox;           // the main window's close box, else File > Exit
};

void PrintTo(const EndInRetry& e, std::ostream* os) { *os << e.name; }

class ExitDuringRetryWait : public MonitorTest, public ::testing::WithParamInterface<EndInRetry> {};

// The program ends once the cycle has returned to the main loop: the configuration is saved once,
// outside the cycle, the cycle retries nothing, and no countdown box or reconnection follows (they
// used to come on an empty desktop after the main window had gone).
TEST_P(ExitDuringRetryWait, EndsOnceTheCycleHasReturnedWithNoBoxAndNoReconnect) {
    Open({Steady(kFirst)});
    OpenNum(0, kFirst);
    int saves = 0;
    bool savedInsideCycle = false;
    gMainHooks.saveConfigFile = [&] {
        ++saves;
        savedInsideCycle = MonitorCycleUnfinished();
    };
    int boxes = 0;
    int reconnects = 0;
    gMonitorFrameworkHooks.showLinkLossBox = [&] { ++boxes; };
    gMonitorFrameworkHooks.autoReconnect = [&] { ++reconnects; };
    server().InjectFault(handle(0), {"MON", GetParam().fault, -1, 1});
    ClearTranscript();
    bool asked = false;
    pump.waitHook = [&] {
        if (asked) return;
        asked = true;
        if (GetParam().closeBox) {
            testsupport::UserInput::CloseRequest(main.get()).post();
            QApplication::sendPostedEvents();
        } else {
            main->mnuFEND->trigger();
        }
        EXPECT_EQ(saves, 0) << "the program ended inside the unfinished cycle";
    };
    MainLoop();
    ASSERT_TRUE(asked) << "the cycle did not wait";
    EXPECT_TRUE(ProgramEnding());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(savedInsideCycle);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(reconnects, 0);
    EXPECT_EQ(MonCommands(), std::vector<std::string>{"1111111:MON0"}) << "an ending program retried";
}

INSTANTIATE_TEST_SUITE_P(Waits, ExitDuringRetryWait,
                         ::testing::Values(EndInRetry{"GarbledExit", kmsim::FaultKind::kGarbage, false},
                                           EndInRetry{"GarbledCloseBox", kmsim::FaultKind::kGarbage, true},
                                           EndInRetry{"UnansweredExit", kmsim::FaultKind::kNoReply, false},
                                           EndInRetry{"UnansweredCloseBox", kmsim::FaultKind::kNoReply,
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Balance started from the shortcut bar during the 15 s wait runs once the cycle has returned to
// the main loop: the cycle finishes its retry first, and no BAL is sent inside its exchange.
TEST_F(Framework, BalanceGivenDuringTheRetryWaitRunsOnceTheCycleHasReturned) {
    Open({Steady(kFirst)});
    OpenNum(0, kFirst);
    server().InjectFault(handle(0), {"MON", kmsim::FaultKind::kGarbage, -1, 1});
    ClearTranscript();
    bool clicked = false;
    bool ranInsideCycle = false;
    pump.waitHook = [&] {
        if (clicked) return;
        clicked = true;
        QTest::mouseClick(main->cmdShtCut[5], Qt::LeftButton);
    };
    WhenModal<frmSelectMeterCh>([&](frmSelectMeterCh& d) {
        ranInsideCycle = MonitorCycleUnfinished();
        d.cmbMeter->setCurrentIndex(0);
        d.cmbChannel->setCurrentIndex(1);
        d.cmdRun_Click();
    });
    auto balanced = [this] {
        const auto sent = CommandsOf(kFirst);
        return std::any_of(sent.begin(), sent.end(),
                           [](const std::string& c) { return c.starts_with("BAL"); });
    };
    // Once the balance is over, the user leaves.
    pump.hook = [&] {
        if (!MonitorCycleUnfinished() && !platform::InstrumentRunActive() && balanced())
            main->mnuFEND->trigger();
    };
    MainLoop();
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(ranInsideCycle);
    const auto sent = CommandsOf(kFirst);
    const auto bal =
        std::find_if(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("BAL"); });
    ASSERT_NE(bal, sent.end()) << "the balance never ran";
    EXPECT_EQ(std::count(sent.begin(), bal, std::string("MON0")), 2)
        << "the balance ran before the cycle's retry";
}

}  // namespace
