#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "core/mdlWait.h"
#include "link/Km5534Api.h"
#include "platform/ActionStream.h"
#include "platform/testing/Doubles.h"

namespace {

std::vector<std::string>* gCalls = nullptr;
int32_t gLibraryStatus = 0;
int32_t gReadTimeout = 0;

void Record(const std::string& what) { gCalls->push_back(what); }

int32_t FakeStatus() { return gLibraryStatus; }
int32_t FakeClose() {
    Record("Km5534Close");
    gLibraryStatus = 0;
    return 0;
}
int32_t FakeSetReadTimeout(int32_t s) {
    gReadTimeout = s;
    return s;
}

// Ends the main loop from inside the pump, as the main window's Exit does.
class ExitOnWaitPump : public platform::testing::ManualPump {
public:
    using ManualPump::ManualPump;
    int waitsBeforeExit = 3;
    void waitForEvents(int maxWaitMs) override {
        ManualPump::waitForEvents(maxWaitMs);
        if (--waitsBeforeExit == 0) RunShutdownSequence();
    }
};

class MainTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls = &calls;
        kmlink::Km5534Api api{};
        api.Status = &FakeStatus;
        api.Close = &FakeClose;
        api.SetReadTimeout = &FakeSetReadTimeout;
        kmlink::SetKm5534Api(api);
        gLibraryStatus = 0;
        ResetProgramState();
        gMainHooks = MainHooks{};
        gMainHooks.bindLibrary = [](std::string&) { Record("bind"); return true; };
        gMainHooks.decimalCheckFails = [] { Record("decimal"); return false; };
        gMainHooks.loadConfigFile = [] { Record("load"); };
        gMainHooks.showMainWindow = [] { Record("main window"); };
        gMainHooks.openSavedMonitors = [] { Record("monitors"); };
        gMainHooks.showVersionUpWindow = [] { Record("version-up"); };
        gMainHooks.saveConfigFile = [] { Record("save"); };
        gMainHooks.deleteTempFiles = [] { Record("delete temp"); };
        gMainHooks.anyMonitorOpen = [] { return false; };
    }
    void TearDown() override {
        gMainHooks = MainHooks{};
        kmlink::UnbindKm5534Library();
        ResetProgramState();
        gCalls = nullptr;
    }
    // The start dialog of the test: answers with the given OK state and connection result.
    void StartDialogAnswers(int32_t startOK, int32_t connectResult, int32_t libraryStatus) {
        gMainHooks.showStartDialog = [=] {
            Record("start dialog");
            EXPECT_EQ(gStartOK, 0) << "gStartOK is cleared before the dialog shows";
            gStartOK = startOK;
            gConnectResult = connectResult;
            gLibraryStatus = libraryStatus;
        };
    }
    std::vector<std::string> calls;
    platform::testing::ManualClock clock;
};

TEST_F(MainTest, BranchesOverStartDialogAndConnectResult) {
    struct Case {
        const char* name;
        int32_t startOK, connectResult, libraryStatus;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> prefix = {"bind", "decimal", "load", "start dialog"};
    const Case cases[] = {
        {"closed without OK, devices open", 0, 0, 1, {"Km5534Close"}},
        {"closed without OK, nothing open", 0, 0, 0, {}},
        {"OK, connected", 1, 0, 1, {"main window", "monitors", "save", "delete temp", "Km5534Close"}},
        {"OK, one instrument in version-up mode", 1, 1, 1, {"version-up"}},
        {"OK, several with one in version-up mode", 1, 2, 1, {}},
        {"OK, nine or more instruments", 1, 3, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        ResetProgramState();
        ExitOnWaitPump pump(&clock);
        StartDialogAnswers(c.startOK, c.connectResult, c.libraryStatus);
        Main();
        std::vector<std::string> expected = prefix;
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(calls, expected);
        EXPECT_TRUE(ProgramEnding());
    }
}

TEST_F(MainTest, StartUpSetsTheLibraryTimeOutAndZeroesTheLinkCounters) {
    gReconnectCount = gSendErrCount = gRecvErrCount = gContentErrCount = 5;
    gReadTimeout = 0;
    StartDialogAnswers(0, 0, 0);
    Main();
    EXPECT_EQ(gReadTimeout, 7);
    EXPECT_EQ(gReconnectCount + gSendErrCount + gRecvErrCount + gContentErrCount, 0);
}

TEST_F(MainTest, FailedDecimalCheckEndsBeforeTheConfigurationIsRead) {
    gMainHooks.decimalCheckFails = [] { Record("decimal"); return true; };
    StartDialogAnswers(1, 0, 0);
    Main();
    EXPECT_EQ(calls, (std::vector<std::string>{"bind", "decimal"}));
}

TEST_F(MainTest, MissingLibraryShowsWhyAndEndsBeforeAnyWindow) {
    platform::testing::ScriptedMessageBox box;
    gMainHooks.bindLibrary = [](std::string& error) {
        error = "km5534_lib.so could not be loaded.";
        return false;
    };
    StartDialogAnswers(1, 0, 0);
    Main();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "km5534_lib.so could not be loaded.");
    EXPECT_TRUE(calls.empty());
}

TEST_F(MainTest, ShutdownClosesTheLibraryOnlyWhenOpen) {
    gLibraryStatus = 0;
    RunShutdownSequence();
    EXPECT_EQ(calls, (std::vector<std::string>{"save", "delete temp"}));
}

TEST_F(MainTest, IdleLoopWaitsForEventsInsteadOfTurning) {
    ExitOnWaitPump pump(&clock);
    pump.waitsBeforeExit = 5;
    int cycles = 0;
    gMainHooks.monitorCycle = [&] { ++cycles; };
    MainLoop();
    EXPECT_EQ(pump.waits, 5);
    EXPECT_EQ(pump.pumps, 0) << "no busy pumping while nothing is monitored";
    EXPECT_EQ(cycles, 0);
}

TEST_F(MainTest, WithMonitorsOpenTheLoopCyclesWithoutWaiting) {
    platform::testing::ManualPump pump(&clock);
    int cycles = 0;
    gMainHooks.anyMonitorOpen = [] { return true; };
    gMainHooks.monitorCycle = [&] {
        if (++cycles == 10) RunShutdownSequence();
    };
    MainLoop();
    EXPECT_EQ(cycles, 10);
    EXPECT_EQ(pump.waits, 0);
    EXPECT_EQ(pump.pumps, 9);
}

TEST_F(MainTest, MainLoopIsNeverEnteredTwice) {
    platform::testing::ManualPump pump(&clock);
    int nested = 0;
    gMainHooks.anyMonitorOpen = [] { return true; };
    gMainHooks.monitorCycle = [&] {
        // A reconnect from inside the loop asks for the loop again: it must return at once.
        MainLoop();
        ++nested;
        RunShutdownSequence();
    };
    MainLoop();
    EXPECT_EQ(nested, 1);
}

// What is asked while a monitor cycle is unfinished (from its retry waits) runs once the cycle has
// returned to the main loop, in the order asked; outside a cycle it runs at once. An end asked
// inside the cycle stops its waits at once, and then the program only ends: the commands asked
// before it no longer run.
TEST_F(MainTest, WhatIsAskedInsideAMonitorCycleRunsOnceItHasReturnedAndAnEndOnlyEnds) {
    platform::testing::ManualPump pump(&clock);
    RunOutsideMonitorCycle([] { Record("at once"); });
    EXPECT_EQ(calls, std::vector<std::string>{"at once"});
    calls.clear();

    gMainHooks.anyMonitorOpen = [] { return true; };
    int cycles = 0;
    int64_t waitedMs = -1;
    gMainHooks.monitorCycle = [&] {
        MonitorCycleScope unfinished;
        ++cycles;
        // An end that never runs would keep the loop cycling: it fails here instead of spinning.
        if (cycles > 5) {
            ADD_FAILURE() << "the end asked inside the cycle never ran";
            RunShutdownSequence();
            return;
        }
        if (cycles == 1) {
            RunOutsideMonitorCycle([] { Record("balance"); });
            RunOutsideMonitorCycle([] { Record("reconnect"); });
        } else {
            RunOutsideMonitorCycle([] { Record("settings list"); });
            EndOutsideMonitorCycle([] {
                Record("unload");
                RunShutdownSequence();
            });
            EndOutsideMonitorCycle([] { Record("second unload"); });
            EXPECT_TRUE(ProgramStopping());
            const int64_t before = clock.ms;
            WaitSeconds(15.0);
            waitedMs = clock.ms - before;
        }
        EXPECT_TRUE(MonitorCycleUnfinished());
        EXPECT_TRUE(cycles == 1 ? calls.empty() : calls.size() == 2) << "a command ran inside the cycle";
    };
    MainLoop();
    EXPECT_EQ(cycles, 2);
    EXPECT_EQ(waitedMs, 0) << "the ending program waited out the retry wait";
    EXPECT_EQ(calls, (std::vector<std::string>{"balance", "reconnect", "unload", "save", "delete temp"}));
    EXPECT_TRUE(ProgramEnding());
    EXPECT_FALSE(MonitorCycleUnfinished());
}

// The user's actions are one stream in the order given: input kept during the monitor pass's last
// exchange (put in the stream as the window layer keeps it) and the commands waiting for the pass.
// A close passes the commands given before it (a Set whose window was closed meanwhile is then
// dropped); any other input waits behind them; a command the input gives takes its place; and once
// the end is asked nothing more of the stream is carried out, and the program ends.
TEST_F(MainTest, TheUsersStreamIsCarriedOutInTheOrderGivenAndNothingAfterTheEnd) {
    using Given = std::function<void(bool& windowOpen)>;
    // A Set of a window: dropped when its window has closed by its turn.
    const auto set = [](bool& windowOpen) {
        RunOutsideMonitorCycle([&windowOpen] { Record(windowOpen ? "set sent" : "set dropped"); });
    };
    const auto input = [](const char* what, bool passes, Given then = nullptr) {
        return [what, passes, then](bool& windowOpen) {
            platform::StreamKeptInput(
                [what, then, &windowOpen] {
                    Record(what);
                    if (then) then(windowOpen);
                },
                passes);
        };
    };
    const auto closes = [](bool& windowOpen) { windowOpen = false; };
    const auto exits = [](bool&) {
        EndOutsideMonitorCycle([] {
            Record("unload");
            RunShutdownSequence();
        });
    };
    const auto balance = [](bool&) { RunOutsideMonitorCycle([] { Record("balance chooser"); }); };
    const struct {
        const char* name;
        std::vector<Given> givenInThePass;  // in the order given
        std::vector<std::string> expected;
    } cases[] = {
        {"a Set waiting, then its window's Cancel",
         {set, input("cancel", true, closes)},
         {"cancel", "set dropped"}},
        {"Set then Cancel, both in the last exchange",
         {input("set click", false, set), input("cancel", true, closes)},
         {"set click", "cancel", "set dropped"}},
        {"Balance then Monitor setting",
         {input("balance click", false, balance), input("monitor setting", false)},
         {"balance click", "balance chooser", "monitor setting"}},
        {"a Set waiting, then a click elsewhere, then a command it gives",
         {set, input("layout click", false, balance)},
         {"set sent", "layout click", "balance chooser"}},
        {"Exit then Monitor setting", {input("exit", false, exits), input("monitor setting", false)},
         {"exit", "unload", "save", "delete temp"}},
        {"a close box then Balance and Monitor setting",
         {input("close box", true, exits), input("balance click", false, balance),
          input("monitor setting", false)},
         {"close box", "unload", "save", "delete temp"}},
        {"Balance waiting, then Exit by the menu",
         {balance, input("exit", false, exits), input("monitor setting", false)},
         {"balance chooser", "exit", "unload", "save", "delete temp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        ResetProgramState();
        platform::testing::ManualPump pump(&clock);
        bool windowOpen = true;
        gMainHooks.anyMonitorOpen = [] { return true; };
        int cycles = 0;
        gMainHooks.monitorCycle = [&] {
            MonitorCycleScope unfinished;
            if (++cycles > 1) {
                if (!ProgramStopping()) RunShutdownSequence();
                return;
            }
            for (const Given& give : c.givenInThePass) give(windowOpen);
            EXPECT_TRUE(calls.empty()) << "something was carried out inside the pass";
        };
        MainLoop();
        std::vector<std::string> expected = c.expected;
        if (expected.back() != "delete temp") expected.insert(expected.end(), {"save", "delete temp"});
        EXPECT_EQ(calls, expected);
        EXPECT_TRUE(ProgramEnding());
        EXPECT_FALSE(platform::InputWaitsInStream() || platform::CommandsWaitInStream());
    }
}

// A waiting command that opens a window of its own (a chooser, a box) keeps the commands after it
// waiting until it has returned; what is given inside its window runs there at once.
TEST_F(MainTest, AWaitingCommandsOwnWindowKeepsTheRestWaitingAndRunsWhatIsGivenInIt) {
    platform::testing::ManualPump pump(&clock);
    {
        MonitorCycleScope unfinished;
        RunOutsideMonitorCycle([] {
            Record("balance chooser opens");
            RunOutsideMonitorCycle([] { Record("given in the chooser"); });
            Record("balance chooser closes");
        });
        RunOutsideMonitorCycle([] { Record("list chooser opens"); });
    }
    RunActionsAfterMonitorCycle();
    EXPECT_EQ(calls, (std::vector<std::string>{"balance chooser opens", "given in the chooser",
                                               "balance chooser closes", "list chooser opens"}));
}

}  // namespace
