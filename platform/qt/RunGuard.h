// A long run owns its window: while a RunGuard is alive, the window it names cannot be closed
// under the run (Escape, the close box and the window's own close commands are refused, or
// remembered and honoured once the run is over), and the main window keeps the commands that reach
// an instrument disabled while any run exchanging with an instrument is going.
//
// Use: hold a guard on the stack for the length of the run, so that it is released on every way
// out, exceptions included:
//
//     platform::RunGuard busy(this, platform::CloseDuringRun::Defer, /*talksToInstrument=*/true);
//     ... the run, pumping events ...
//
// What the guard catches by itself: a close event sent to the window (or to the MDI sub-window
// framing it) and, in a window whose Escape closes it (platform::EscapeCloses: a dialog, which
// Escape cancels), a key press of Escape reaching any widget of the window (propagated ones
// included). In any other window (a viewer, a monitor, a dialog kept open on Escape) Escape is no
// close and does during a run what it does after it. What it cannot catch: a QDialog's reject() is
// called directly by its buttons and by done()/reject() callers without any close event. A window
// with a run therefore starts its reject() override and its own close commands (a Close or Cancel
// button that closes) with
//
//     if (platform::RefuseOrDeferClose(this)) return;
//
// which records the request like a close event and tells the caller to leave the window open.
//
// While a guard that exchanges with an instrument is alive, the user's keys, clicks and close
// requests are refused in every window, except in the windows the run itself opens on top
// (its message boxes and questions): the run owns the program until it ends.
//
// The same rule holds during each single exchange, wherever it comes from: the instrument wait
// installed by InstallInstrumentWait runs the blocking library call on a worker thread while the
// UI thread keeps every window painted and refuses all input; before the refusal ends, the input
// already on its way (the window system's queue included) is read and dropped, so nothing given
// during the exchange is carried out after it. On X the input is also placed by the time the user
// gave it: what was given during an exchange or an instrument run and arrives only after it (a
// window manager under load hands a close request over late) is refused then. The exchanges of the
// program's own background work (platform::BackgroundExchanges: the status poll, the monitor cycle)
// keep the windows painted the same way, but the input given meanwhile (with the pointer's moves,
// so a drag stays in order) is kept in the user's stream of actions (platform/ActionStream, placed
// by the time the user gave it) and carried out after the exchange, whatever the event dispatcher:
// the event loop carries it out at its next turn, before the next background exchange starts, as if
// the program had been busy for a moment, behind the instrument commands given before it that wait
// for their turn. The window system hears nothing of it. A timer tick that falls inside an exchange is held and delivered once it is over,
// never lost (TickDuringExchanges lets a few timers tick meanwhile). Once an exchange has taken more
// than half a second the wait cursor shows until it ends. An instrument run ends, for the input given meanwhile, once the windows it hid (its
// progress window at its end, whichever window its guard holds) have left the screen: a run that
// shows a progress window keeps its guard until that window is hidden.
#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace platform {

// What a close request during a run does: refused and forgotten (the window is locked for the
// run), or remembered and carried out once the last guard on the window is released.
enum class CloseDuringRun { Refuse, Defer };

// Held by a window (a top-level dialog or an MDI child) for the length of a run. Guards nest; the
// window is free again when the last one goes.
class RunGuard {
public:
    RunGuard(QWidget* window, CloseDuringRun policy, bool talksToInstrument = false);
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    // True once a close (Escape, the close box, a close command) arrived while this guard was held.
    bool closeRequested() const { return requested_; }

private:
    friend struct RunGuardRegistry;
    QPointer<QWidget> window_;
    CloseDuringRun policy_;
    bool talksToInstrument_;
    bool escapeCloses_;
    bool requested_ = false;
};

// While alive, clicks on `control` (a run's Cancel) reach it during the run and its exchanges,
// when every other input is refused: the one way to ask a long wait for the instrument to end.
// Its handler then runs inside that wait, so it only notes the request (the run looks at it once
// the exchange has returned); it starts no work and closes no window itself. Only a control that
// is visible and enabled takes the clicks. On X a click on it given during an exchange and handed
// over only after the exchange (a loaded window manager or X server) is not refused by its time
// while the run goes on; once the run is over it is. Scopes nest.
class UsableDuringRun {
public:
    explicit UsableDuringRun(QWidget* control);
    ~UsableDuringRun();
    UsableDuringRun(const UsableDuringRun&) = delete;
    UsableDuringRun& operator=(const UsableDuringRun&) = delete;

private:
    QPointer<QWidget> control_;
};

// True while a guard holds `window`.
bool IsRunHeld(const QWidget* window);

// For a window's reject() override and its own close commands: while a run holds the window the
// request is recorded (and, for a deferred guard, carried out after the run) and true is returned,
// meaning "do not close now"; otherwise false, and the caller closes as usual.
bool RefuseOrDeferClose(QWidget* window);

// True while any guard that exchanges with an instrument is alive.
bool InstrumentRunActive();

// The one listener told when InstrumentRunActive() changes (true when the first instrument run
// begins, false when the last one ends). An empty function removes it.
void SetInstrumentRunListener(std::function<void(bool active)> listener);

// Installs the windowed program's platform::InstrumentWait (see above). Call once a QApplication
// exists; InstallQtServices does.
void InstallInstrumentWait();

// True while the UI thread waits for a library call (input is refused, timers are held back).
bool InstrumentWaitActive();

// Lets `timer` (a QTimer, or any object with timers of its own) tick while the program waits on an
// instrument. For timers whose work starts no instrument work and must keep its pace whatever the
// exchanges do: a countdown, a window's layout. Other timers' ticks are held back until the
// exchange is over and then delivered, one per timer.
void TickDuringExchanges(QObject* timer);

// Puts the windows shown since the last call on screen (waits, at most a second, until the window
// system has exposed them) with their pending updates painted. Called before every blocking
// library call, and by whatever else blocks the program for long right after showing a window.
void ShowWindowsNow();

}  // namespace platform
