// Instrument commands given in any window, through one deferral. An unfinished monitor cycle still
// uses the link (its retry waits serve the user's clicks), so a command given meanwhile waits until
// the cycle has returned to the main loop. Then it runs
// - only if its window is still open: shown, with no close accepted and no deletion posted; the
//   command of a window closed meanwhile is dropped and nothing of it runs;
// - once, however often it was given while it waited;
// - from the main loop, never inside a handler of its window.
// Outside a cycle a command runs at once, unless commands given before it still wait: then it takes
// its place behind them. A menu item or button that opens a window which talks to an instrument is
// itself such a command, so no such window opens inside the cycle's wait.
//
// While a command waits, its window shows the busy pointer. A window that locks its input then
// (WhileWaiting::LockInput, the dialogs whose commands send what they show) takes no edits: no
// clicks, keys or wheel turns meanwhile, except Escape, the controls that close it
// (KeepUsableWhileCommandsWait) and its instrument command buttons (a command given meanwhile
// waits behind the first). What goes out is what the window showed at the click.
#pragma once

#include <functional>

class QAbstractButton;
class QWidget;

enum class WhileWaiting { LockInput, BusyPointerOnly };

// Returns the function to call when the user gives `command` in `window`.
std::function<void()> InstrumentCommand(QWidget* window, std::function<void()> command,
                                        WhileWaiting whileWaiting = WhileWaiting::LockInput);

// The same for a command that depends on what the window shows: `atClick` is asked at the click
// (once, when no command of it waits already) for the command to run then or once the cycle has
// returned, so that what it acts on is what the window showed at the click. An empty command
// given back does nothing.
std::function<void()> InstrumentCommandAsGiven(QWidget* window, std::function<std::function<void()>()> atClick,
                                               WhileWaiting whileWaiting = WhileWaiting::LockInput);

// Connects a click on `button` to `command`, given in `window` as InstrumentCommand gives it. The
// button stays usable while a command of the window waits.
void ConnectInstrumentCommand(QAbstractButton* button, QWidget* window, std::function<void()> command);

// `control` (a Cancel or Close button) stays usable while a command of its window waits.
void KeepUsableWhileCommandsWait(QWidget* control);

// True while a command given in `window` waits for the monitor cycle.
bool InstrumentCommandWaits(const QWidget* window);
