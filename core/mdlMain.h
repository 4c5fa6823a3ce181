// Start-up, the main loop and the shutdown sequence.
#pragma once

#include <functional>
#include <string>

// The windows and steps that start-up and the main loop hand over to. The program wires the real
// ones (app/); tests wire their own to follow every branch without a display.
struct MainHooks {
    std::function<bool(std::string& error)> bindLibrary;  // load km5534_lib.so; false ends start-up
    std::function<bool()> decimalCheckFails;               // true: the warning was shown, end
    std::function<void()> loadConfigFile;
    std::function<void()> showStartDialog;                 // modal; sets gStartOK and gConnectResult
    std::function<void()> showMainWindow;                  // modeless
    std::function<void()> openSavedMonitors;
    std::function<void()> showVersionUpWindow;             // modal
    std::function<bool()> anyMonitorOpen;
    std::function<void()> monitorCycle;
    std::function<void()> saveConfigFile;
    std::function<void()> deleteTempFiles;
};

extern MainHooks gMainHooks;

// The start procedure. Returns when the program is to end: at once when start-up ends without a
// main window, otherwise after the shutdown sequence has ended the main loop.
void Main();

// Runs monitor cycles and window events until the shutdown sequence ends the program. With no
// monitor window open it waits for the next event instead of turning. Entered once: a second call
// while it runs returns at once, so a reconnect goes back to the loop that is already running.
void MainLoop();

// The main window's unload: save the configuration, delete the temporary files, close the library
// when it has open devices, and end the program (the main loop returns; no further event is served
// by it).
void RunShutdownSequence();

// True once the shutdown sequence has run (or start-up has ended).
bool ProgramEnding();

// The monitor cycle and what must not run inside it. The cycle's retry waits serve the user as
// the main loop does, but ending the program, a reconnect and the instrument commands touch the
// link the unfinished cycle is still using: they run once the cycle has returned to the main loop.
//
// Held by MonitorCycle for as long as it runs, and by the status poll, whose instrument commands
// wait for it the same way.
class MonitorCycleScope {
public:
    MonitorCycleScope();
    ~MonitorCycleScope();
    MonitorCycleScope(const MonitorCycleScope&) = delete;
    MonitorCycleScope& operator=(const MonitorCycleScope&) = delete;
};

// True while a monitor cycle has not returned to the main loop.
bool MonitorCycleUnfinished();

// True while something given during the unfinished cycle waits for it to return (an instrument
// command, the program's end): background work that can stop early lets it through sooner.
bool ActionsWaitForMonitorCycle();

// True when an action given now must wait for its turn: a monitor cycle is unfinished, it comes
// from the user's kept input being carried out (it takes that input's place in the stream), or
// actions given before it still wait for theirs (an action given inside one of those, in a window
// it opened, does not wait).
bool ActionsMustWaitTheirTurn();

// Runs `action` at once, or, while it must wait its turn, once the cycle has returned to the main
// loop, in its place in the user's stream of actions (platform/ActionStream). The queue under the
// deferral of instrument commands: a window's command goes through core/InstrumentCommand, which
// also knows whether its window is still open when its turn comes.
void RunOutsideMonitorCycle(std::function<void()> action);

// Ends the program by `unload` (the main window's shutdown): at once, or, while a monitor cycle is
// unfinished, once it has returned (instead of the commands that waited for it). From the moment it
// is asked the program counts as ending, so the cycle stops at once instead of waiting out its
// retries and reconnecting, and nothing the user gave after it (kept input, waiting commands) is
// carried out.
void EndOutsideMonitorCycle(std::function<void()> unload);

// True once the end of the program has been asked (it may still wait for the cycle) or it is ending.
bool ProgramStopping();

// Runs what waited for the monitor cycle (or the status poll): the user's stream of actions
// (platform/ActionStream) in the order given, the input kept during the background work and the
// waiting commands alike. A close given while a Set waits passes it and drops it; a command that
// opens a window of its own keeps the rest waiting until it returns. Only the main loop calls it,
// after every cycle and every turn of events, so a waiting action never runs inside another
// window's modal loop or wait (a timer tick there included).
void RunActionsAfterMonitorCycle();

// For tests: forget that the program was ending, so Main can run again in the same process.
void ResetProgramState();
