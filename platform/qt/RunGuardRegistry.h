// What the pieces of the run guard and the instrument wait share (platform/qt only): the guards
// alive, the windows owing a close, the state of the instrument run and of the wait, and the few
// helpers every piece judges events with.
#pragma once

#include <QEvent>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/qt/RunGuard.h"
#include "platform/qt/XInputTime.h"

namespace platform {

// The guards alive, oldest first, and the windows that owe a close once their runs end.
struct RunGuardRegistry {
    static std::vector<RunGuard*>& guards() {
        static std::vector<RunGuard*> list;
        return list;
    }
    static std::vector<QPointer<QWidget>>& pendingClose() {
        static std::vector<QPointer<QWidget>> list;
        return list;
    }
    // Takes `window` off the list of windows owing a close; true when it was on it. Windows that
    // have gone are dropped on the way.
    static bool takePending(const QWidget* window) {
        auto& list = pendingClose();
        const bool found = std::any_of(list.begin(), list.end(), [window](const auto& p) { return p.data() == window; });
        std::erase_if(list, [window](const auto& p) { return p.isNull() || p.data() == window; });
        return found;
    }
    static std::function<void(bool)>& listener() {
        static std::function<void(bool)> f;
        return f;
    }
    static int instrumentGuards() {
        return static_cast<int>(std::count_if(guards().begin(), guards().end(),
                                              [](const RunGuard* g) { return g->talksToInstrument_; }));
    }
    static bool holds(const QWidget* window) {
        if (!window) return false;
        return std::any_of(guards().begin(), guards().end(),
                           [window](const RunGuard* g) { return g->window_.data() == window; });
    }
    // The guarded window whose Escape closes it that `receiver` belongs to (itself or a widget
    // inside it), else null.
    static QWidget* escapeClosedWindowOf(const QWidget* receiver) {
        for (RunGuard* g : guards()) {
            QWidget* w = g->window_.data();
            if (w && g->escapeCloses_ && w->isAncestorOf(receiver)) return w;
        }
        return nullptr;
    }
    // The guarded window a close event sent to `receiver` would close, else null.
    static QWidget* closedWindowOf(QObject* receiver) {
        for (RunGuard* g : guards()) {
            QWidget* w = g->window_.data();
            if (!w) continue;
            if (receiver == w) return w;
            if (auto* frame = qobject_cast<QMdiSubWindow*>(receiver); frame && frame->widget() == w) return w;
        }
        return nullptr;
    }
    // A close request arrived for a held window: every guard on it hears of it; a deferred guard
    // keeps it for the end of the run.
    static void recordRequest(const QWidget* window) {
        for (RunGuard* g : guards()) {
            if (g->window_.data() != window) continue;
            g->requested_ = true;
            if (g->policy_ != CloseDuringRun::Defer) continue;
            takePending(window);  // listed once, however many requests arrive
            pendingClose().push_back(g->window_);
        }
    }
    // The top-level windows (their window-system ids) hidden while an instrument run is going: the
    // run is over for the user once they have left the screen.
    static std::vector<WId>& hiddenDuringRun() {
        static std::vector<WId> list;
        return list;
    }
    // The windows visible when the first instrument run began: they take no input until the last
    // one ends. Windows opened later on top (the run's boxes) do.
    static std::vector<QPointer<QWidget>>& visibleAtRunStart() {
        static std::vector<QPointer<QWidget>> list;
        return list;
    }
    // Windows shown that may not be on screen yet (see ShowWindowsNow).
    static std::vector<QPointer<QWidget>>& shownLately() {
        static std::vector<QPointer<QWidget>> list;
        return list;
    }
    // Above 0 while the last instrument run reads and refuses the input given in its last moments.
    static int& ending() {
        static int depth = 0;
        return depth;
    }
    static bool instrumentRunGoing() { return instrumentGuards() > 0 || ending() > 0; }
    // The span of the window system's clock the instrument run covers, from its first guard to the
    // end of its last: what the user gave in it is refused however late it arrives.
    static std::optional<qt::RefusedSpan>& runSpan() {
        static std::optional<qt::RefusedSpan> span;
        return span;
    }
    static int& waitDepth() {
        static int depth = 0;
        return depth;
    }
    // True while the innermost wait is one of the program's background exchanges: the input given
    // meanwhile is kept (in order) and carried out after it instead of being refused.
    static bool& keepingInput() {
        static bool keeping = false;
        return keeping;
    }
    // The timers whose ticks fell inside an exchange, one entry a timer: each gets one tick once
    // the exchange is over, unless it fires by itself first.
    struct HeldTick {
        QPointer<QObject> receiver;
        int timerId;
    };
    static std::vector<HeldTick>& heldTicks() {
        static std::vector<HeldTick> list;
        return list;
    }
    static void notify(bool active) {
        if (!listener()) return;
        try {
            listener()(active);
        } catch (...) {
            // The listener only switches commands on and off; a failure there must not end a run.
        }
    }
    static void installFilter();
};

namespace runguard {

// True on the application's UI thread.
bool OnUiThread();

// What the user gives: keys, buttons, the wheel, menus by key or click.
bool IsUserInput(QEvent::Type type);

// The top-level widget an event for `watched` (a widget or a window of the window system) is for.
QWidget* TopLevelOf(QObject* watched);

// Refuses an event: a close request is answered "no", anything else is taken and dropped.
bool Refuse(QEvent* event);

// Reads and refuses the input already given: what the window system has queued for the program
// (a round trip makes sure the server has handed over everything sent before it) and what waits
// in the program's own queue.
void RefuseQueuedInput();

}  // namespace runguard

}  // namespace platform
