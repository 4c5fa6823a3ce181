#include "core/mdlMain.h"

#include <unistd.h>

#include <climits>
#include <utility>

#include "core/mdlGlobal.h"
#include "core/mdlWait.h"
#include "platform/ActionStream.h"
#include "platform/Services.h"

MainHooks gMainHooks;

namespace {

bool gEnding = false;
bool gEndAsked = false;
bool gLoopRunning = false;
int gCycleDepth = 0;
// Above 0 while an action that waited for the cycle runs (it may open a modal window of its own).
int gActionsRunning = 0;
std::function<void()> gEndAfterCycle;

// Longest wait of the idle loop: the pump wakes earlier for every event and timer.
constexpr int kIdleWaitMs = 1000;

template <typename F, typename... A>
auto Call(const F& hook, A&&... args) {
    using R = decltype(hook(std::forward<A>(args)...));
    if (!hook) return R();
    return hook(std::forward<A>(args)...);
}

void ChangeToProgramFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return;
    std::string p(path, static_cast<size_t>(n));
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return;
    if (chdir(p.substr(0, slash + 1).c_str()) != 0) {
        // The program's folder is only the starting point of relative paths; go on from here.
    }
}

void CloseLibraryWhenOpen() {
    if (gLibraryControl.closeWhenOpen) gLibraryControl.closeWhenOpen();
}

}  // namespace

void Main() {
    // The edition's language offset is set by the entry point before Main runs.
    ChangeToProgramFolder();

    std::string error;
    if (gMainHooks.bindLibrary && !gMainHooks.bindLibrary(error)) {
        platform::MsgBox(error, "KM5568", platform::MsgIcon::Critical);
        gEnding = true;
        return;
    }

    InitGlobalData();
    gReconnectCount = 0;
    gSendErrCount = 0;
    gRecvErrCount = 0;
    gContentErrCount = 0;

    if (Call(gMainHooks.decimalCheckFails)) {
        gEnding = true;
        return;
    }

    Call(gMainHooks.loadConfigFile);

    gStartOK = 0;
    Call(gMainHooks.showStartDialog);

    if (gStartOK != 1) {
        CloseLibraryWhenOpen();
        gEnding = true;
        return;
    }

    switch (gConnectResult) {
        case 0:
            Call(gMainHooks.showMainWindow);
            Call(gMainHooks.openSavedMonitors);
            WaitSeconds(0.5);
            MainLoop();
            break;
        case 1:
            Call(gMainHooks.showVersionUpWindow);
            gEnding = true;
            break;
        default:
            gEnding = true;
            break;
    }
}

void MainLoop() {
    if (gLoopRunning) return;
    gLoopRunning = true;
    while (!gEnding) {
        const bool monitoring = gMonitorOn != kFalse && Call(gMainHooks.anyMonitorOpen);
        if (monitoring) {
            Call(gMainHooks.monitorCycle);
            RunActionsAfterMonitorCycle();
            if (gEnding) break;
            platform::pump().doEvents();
        } else {
            platform::pump().waitForEvents(kIdleWaitMs);
        }
        // What waited for a status poll among the events just served (or for background work that
        // ended without handing it on, a poll left by an exception) runs now, before the next cycle.
        RunActionsAfterMonitorCycle();
        if (platform::pump().quitRequested()) break;
    }
    gLoopRunning = false;
}

void RunShutdownSequence() {
    // Nothing the user gave before the end is carried out after it.
    platform::EndStream();
    Call(gMainHooks.saveConfigFile);
    Call(gMainHooks.deleteTempFiles);
    CloseLibraryWhenOpen();
    gEnding = true;
}

bool ProgramEnding() { return gEnding; }

MonitorCycleScope::MonitorCycleScope() { ++gCycleDepth; }
MonitorCycleScope::~MonitorCycleScope() { --gCycleDepth; }

bool MonitorCycleUnfinished() { return gCycleDepth > 0; }

bool ActionsWaitForMonitorCycle() { return platform::CommandsWaitInStream() || gEndAfterCycle || gEndAsked; }

bool ActionsMustWaitTheirTurn() {
    // Outside a cycle an action still waits while it comes from the user's stream of kept input (it
    // takes that input's place there) and while actions given before it wait for their turn, unless
    // it is given inside one of them (in a window a waiting command opened).
    return MonitorCycleUnfinished() ||
           ((platform::StreamCarryingInput() || platform::CommandsWaitInStream()) && gActionsRunning == 0);
}

void RunOutsideMonitorCycle(std::function<void()> action) {
    if (!action) return;
    if (!ActionsMustWaitTheirTurn()) {
        action();
        return;
    }
    platform::StreamWaitingCommand([action = std::move(action)] {
        ++gActionsRunning;
        struct Done {
            ~Done() { --gActionsRunning; }
        } done;
        action();
    });
}

void EndOutsideMonitorCycle(std::function<void()> unload) {
    gEndAsked = true;
    // Whatever the user gave after asking for the end is never carried out.
    platform::EndStream();
    if (!unload) return;
    if (!MonitorCycleUnfinished()) {
        unload();
        return;
    }
    // The first way of ending asked is the one taken.
    if (!gEndAfterCycle) gEndAfterCycle = std::move(unload);
}

bool ProgramStopping() { return gEnding || gEndAsked; }

void RunActionsAfterMonitorCycle() {
    if (MonitorCycleUnfinished() || gActionsRunning > 0) return;
    // The user's stream in the order given: the input kept during the background work and the
    // commands that waited for it. A command that opens a window of its own keeps the rest waiting
    // until it returns; a close given while a Set waited closes its window first, and the Set is
    // then dropped. An end asked in it stops it.
    if (!ProgramStopping()) {
        // What the user gave during the work's last exchange is handed over as between two of its
        // exchanges, then the stream goes on with the commands' turn.
        platform::CarryOutKeptInput();
        if (!ProgramStopping()) platform::CarryOutStream(true);
    }
    // A program whose end was asked only ends.
    if (gEndAfterCycle) std::exchange(gEndAfterCycle, nullptr)();
}

void ResetProgramState() {
    gEnding = false;
    gEndAsked = false;
    gLoopRunning = false;
    gCycleDepth = 0;
    gActionsRunning = 0;
    gEndAfterCycle = nullptr;
    platform::ResetStream();
}
