// Instrument commands given in any window. An unfinished monitor cycle still uses the link (its
// retry waits serve the user's clicks), so a command given meanwhile waits until the cycle has
// returned to the main loop, as the main window's commands do (RunOutsideMonitorCycle), and then
// runs, unless its window has gone meanwhile.
#pragma once

#include <functional>

class QAbstractButton;
class QObject;

// Runs `command` at once, or once the unfinished monitor cycle has returned; not at all when
// `owner` no longer exists by then.
void RunInstrumentCommand(QObject* owner, std::function<void()> command);

// Connects a click on `button` to `command`, run as RunInstrumentCommand runs it. A click given
// while the command of an earlier one still waits for the cycle asks nothing more: one click, one
// command.
void ConnectInstrumentCommand(QAbstractButton* button, QObject* owner, std::function<void()> command);

// The same for any trigger: returns the function to call when the user gives the command.
std::function<void()> InstrumentCommand(QObject* owner, std::function<void()> command);
