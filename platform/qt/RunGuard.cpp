#include "platform/qt/RunGuard.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QPointingDevice>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/qt/EscapeKey.h"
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
    // An input kept: where it goes, and how to make it again when it is carried out.
    struct KeptInput {
        QPointer<QObject> receiver;
        std::function<std::unique_ptr<QEvent>()> make;
    };
    static std::vector<KeptInput>& keptInput() {
        static std::vector<KeptInput> list;
        return list;
    }
    // Kept input whose exchange is over, waiting to be carried out (KeptInputDelivery).
    static std::vector<KeptInput>& dueInput() {
        static std::vector<KeptInput> list;
        return list;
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

namespace {

// Closes a window once its runs are over: the MDI frame when it has one, so the frame goes too.
void CloseWindow(QWidget* window) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()); frame && frame->widget() == window)
        frame->close();
    else
        window->close();
}

// What the user gives: keys, buttons, the wheel, menus by key or click.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: return true;
        default: return false;
    }
}

// The top-level widget an event for `watched` (a widget or a window of the window system) is for.
QWidget* TopLevelOf(QObject* watched) {
    if (watched->isWidgetType()) return static_cast<QWidget*>(watched)->window();
    if (auto* window = qobject_cast<QWindow*>(watched)) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window) return w;
    }
    return nullptr;
}

// During an instrument run only the windows the run opened on top of everything take input.
bool TakesInputDuringRun(QObject* watched) {
    QWidget* window = TopLevelOf(watched);
    if (!window || !window->isModal() || RunGuardRegistry::holds(window)) return false;
    const auto& before = RunGuardRegistry::visibleAtRunStart();
    return std::none_of(before.begin(), before.end(), [window](const auto& p) { return p.data() == window; });
}

// The controls a run keeps usable (UsableDuringRun).
std::vector<QPointer<QWidget>>& UsableControls() {
    static std::vector<QPointer<QWidget>> list;
    return list;
}

// True when a click on `target` (a widget of the top-level `top`; null when it fell on none) is one
// of a control kept usable that is visible and enabled. A release also counts while such a button
// is held down, wherever the pointer went, so that a pressed button never stays down.
bool OnUsableControl(const QWidget* top, const QWidget* target, bool release) {
    const auto& list = UsableControls();
    return std::any_of(list.begin(), list.end(), [&](const QPointer<QWidget>& p) {
        QWidget* control = p.data();
        if (!control || !control->isVisible() || !control->isEnabled()) return false;
        if (target && (target == control || control->isAncestorOf(target))) return true;
        auto* button = qobject_cast<QAbstractButton*>(control);
        return release && button && button->isDown() && top == button->window();
    });
}

// A click (press, release, double click) on a control kept usable: sent to the control itself or
// to the window-system window at a point inside it.
bool ForUsableControl(QObject* watched, QEvent* event) {
    if (UsableControls().empty()) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    QWidget* target = nullptr;
    QWidget* top = TopLevelOf(watched);
    if (watched->isWidgetType()) {
        target = static_cast<QWidget*>(watched);
    } else if (top && top->windowHandle() == watched) {
        target = top->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    return OnUsableControl(top, target, type == QEvent::MouseButtonRelease);
}

// The same for a click on X that arrives after the exchange it was given in has ended (a loaded
// window manager or X server hands it over late): while the run that keeps the control usable goes
// on, the click is not refused by its time but judged as it arrives, like one that came in time.
// The run's own span refuses it once the run is over; every other late input is refused as before.
bool LateClickForUsableControl(unsigned long window, int x, int y, bool press) {
    if (UsableControls().empty() || !RunGuardRegistry::instrumentRunGoing()) return false;
    const auto tops = QApplication::topLevelWidgets();
    const auto top = std::find_if(tops.begin(), tops.end(), [window](const QWidget* w) {
        return w->internalWinId() == static_cast<WId>(window) && w->isVisible();
    });
    if (top == tops.end()) return false;
    const QPointF at = QPointF(x, y) / (*top)->devicePixelRatioF();
    return OnUsableControl(*top, (*top)->childAt(at.toPoint()), !press);
}

// Refuses an event: a close request is answered "no", anything else is taken and dropped.
bool Refuse(QEvent* event) {
    if (event->type() == QEvent::Close) event->ignore();
    else event->accept();
    return true;
}

// What is kept, in order, besides the user's input proper while input is kept: the pointer's moves,
// so that a drag is carried out as it was given (press, moves, release), not with its moves first.
bool IsPointerMove(QEvent::Type type) {
    return type == QEvent::MouseMove || type == QEvent::NonClientAreaMouseMove || type == QEvent::TabletMove;
}

// A mouse event made again from what a given one said. The toolkit's pointer events share their
// point with the pointing device's own record of it, which it changes as it makes the next pointer
// event: a copy kept for later would be carried out with another event's place. So what the event
// says is read at once and the event is made only when it is carried out, as the toolkit makes its
// own, the mark of a press that made a double click included.
class ReplayedMouseEvent : public QMouseEvent {
public:
    // Reads `given` (a copy of it, whose marks this class can read).
    explicit ReplayedMouseEvent(const QMouseEvent& given) : QMouseEvent(given) {}
    ReplayedMouseEvent(Type type, const QPointF& local, const QPointF& scene, const QPointF& global,
                       Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                       Qt::MouseEventSource source, const QPointingDevice* device, bool doubleClick)
        : QMouseEvent(type, local, scene, global, button, buttons, modifiers, source, device) {
        m_doubleClick = doubleClick;
    }
    bool madeDoubleClick() const { return m_doubleClick; }
};

// How to make `event` again when it is carried out (see ReplayedMouseEvent).
std::function<std::unique_ptr<QEvent>()> Remake(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            const ReplayedMouseEvent given(*static_cast<const QMouseEvent*>(event));
            return [type = given.type(), local = given.position(), scene = given.scenePosition(),
                    global = given.globalPosition(), button = given.button(), buttons = given.buttons(),
                    modifiers = given.modifiers(), source = given.source(),
                    device = QPointer<const QPointingDevice>(given.pointingDevice()),
                    time = given.timestamp(), doubleClick = given.madeDoubleClick()] {
                auto made =
                    std::make_unique<ReplayedMouseEvent>(type, local, scene, global, button, buttons,
                                                         modifiers, source, device.data(), doubleClick);
                made->setTimestamp(time);
                return std::unique_ptr<QEvent>(std::move(made));
            };
        }
        case QEvent::Wheel: {
            const auto* wheel = static_cast<const QWheelEvent*>(event);
            return [local = wheel->position(), global = wheel->globalPosition(), pixels = wheel->pixelDelta(),
                    angle = wheel->angleDelta(), buttons = wheel->buttons(), modifiers = wheel->modifiers(),
                    phase = wheel->phase(), inverted = wheel->inverted(), source = wheel->source(),
                    device = QPointer<const QPointingDevice>(wheel->pointingDevice()),
                    time = wheel->timestamp()] {
                auto made = std::make_unique<QWheelEvent>(local, global, pixels, angle, buttons, modifiers,
                                                          phase, inverted, source, device.data());
                made->setTimestamp(time);
                return std::unique_ptr<QEvent>(std::move(made));
            };
        }
        default: {
            std::shared_ptr<const QEvent> copy(event->clone());
            return [copy] { return std::unique_ptr<QEvent>(copy->clone()); };
        }
    }
}

// Keeps the user's input given during a background exchange, to be carried out after it. A close
// request is handed back to the window-system window, which closes the widget as the window
// system's own request does.
bool Keep(QObject* receiver, QEvent* event) {
    QObject* target = receiver;
    if (event->type() == QEvent::Close && receiver->isWidgetType())
        if (QWindow* window = static_cast<QWidget*>(receiver)->windowHandle()) target = window;
    RunGuardRegistry::keptInput().push_back({target, Remake(event)});
    return Refuse(event);
}

// Carries out the kept input, one item at a time and in the order it was given, as input the
// program gives itself: the event is made when it comes, so a key press first goes to the shortcuts
// (a menu's letter, a window's keys) as the window system's own key press does, judged then,
// against the windows as they are once the input given before it has been carried out. It comes
// from the event loop once the exchange is over (an exchange that comes first leaves it for
// later), or from the program's background work between two of its exchanges
// (CarryOutKeptInput).
class KeptInputDelivery : public QObject {
public:
    static KeptInputDelivery& instance() {
        static KeptInputDelivery delivery;
        return delivery;
    }
    // Asks the event loop for the next item, once.
    void post() {
        if (posted_ || RunGuardRegistry::dueInput().empty()) return;
        posted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kType));
    }
    // Carries out everything due now (no exchange is going).
    void deliverAll() {
        while (!RunGuardRegistry::dueInput().empty() && RunGuardRegistry::waitDepth() == 0) deliverOne();
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != kType) return QObject::event(e);
        posted_ = false;
        // Still inside an exchange (served by its wait): the end of that exchange posts again.
        deliverAll();
        return true;
    }

private:
    // The rest is asked for before this item is carried out: an item that opens a modal window
    // leaves the input given after it to that window's own event loop; otherwise the rest follows
    // at once and the request finds nothing left.
    void deliverOne() {
        auto& due = RunGuardRegistry::dueInput();
        // Carried out meanwhile by an exchange's start (deliverAll).
        if (due.empty()) return;
        RunGuardRegistry::KeptInput input = std::move(due.front());
        due.erase(due.begin());
        post();
        if (!input.receiver) return;
        const std::unique_ptr<QEvent> made = input.make();
        QCoreApplication::sendEvent(input.receiver.data(), made.get());
    }
    static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    bool posted_ = false;
};

// The input kept during an exchange becomes due once the exchange is over. The window system hears
// nothing of it.
void ReplayKeptInput() {
    auto kept = std::exchange(RunGuardRegistry::keptInput(), {});
    auto& due = RunGuardRegistry::dueInput();
    for (auto& input : kept) due.push_back(std::move(input));
    KeptInputDelivery::instance().post();
}

// Holds back the tick of a timer that fell inside an exchange. Qt arms the timer again for its
// next period, so a timer whose ticks keep landing inside exchanges would never fire: the tick is
// noted instead and delivered once the exchange is over.
bool HoldTick(QObject* receiver, QTimerEvent* event) {
    auto& held = RunGuardRegistry::heldTicks();
    const int id = event->timerId();
    const bool noted = std::any_of(held.begin(), held.end(), [receiver, id](const auto& h) {
        return h.receiver.data() == receiver && h.timerId == id;
    });
    if (!noted) held.push_back({receiver, id});
    return Refuse(event);
}

// A timer fired by itself after its tick was held: that tick is the one owed.
void ForgetHeldTick(QObject* receiver, QTimerEvent* event) {
    std::erase_if(RunGuardRegistry::heldTicks(), [receiver, id = event->timerId()](const auto& h) {
        return h.receiver.isNull() || (h.receiver.data() == receiver && h.timerId == id);
    });
}

// Delivers the held ticks from the event loop, once no exchange is going: posted at the end of an
// exchange that held any, so the timers' work starts from the loop, never inside the code that
// made the exchange. A timer stopped meanwhile gets nothing.
class TickReplay : public QObject {
public:
    static void post() {
        static TickReplay replay;
        if (RunGuardRegistry::heldTicks().empty() || replay.posted_) return;
        replay.posted_ = true;
        QCoreApplication::postEvent(&replay, new QEvent(kType));
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != kType) return QObject::event(e);
        posted_ = false;
        // Still inside an exchange (served by its wait): the end of that exchange posts again.
        if (RunGuardRegistry::waitDepth() > 0) return true;
        auto held = std::exchange(RunGuardRegistry::heldTicks(), {});
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        for (const auto& [receiver, id] : held) {
            if (!receiver || !dispatcher) continue;
            const auto timers = dispatcher->registeredTimers(receiver.data());
            if (std::none_of(timers.begin(), timers.end(), [id](const auto& t) { return t.timerId == id; }))
                continue;
            QTimerEvent tick(id);
            QCoreApplication::sendEvent(receiver.data(), &tick);
        }
        return true;
    }

private:
    static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    bool posted_ = false;
};

// Marks the timers that tick during exchanges too (TickDuringExchanges).
constexpr const char* kTicksDuringExchanges = "_km_ticksDuringExchanges";

// Wakes the UI thread while it waits on an instrument, so that the wait cursor comes on time even
// when nothing else happens; its ticks are the only timer events served during the wait.
class WaitTicker : public QObject {
public:
    WaitTicker() { startTimer(kTickMs); }

private:
    static constexpr int kTickMs = 50;
    void timerEvent(QTimerEvent*) override {}
};

// The wait cursor of one exchange: on once the exchange has taken more than half a second on the
// program's clock, off when it ends.
class WaitCursor {
public:
    WaitCursor() : start_(Clock().monotonicMs()) {}
    ~WaitCursor() {
        if (shown_) QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void update() {
        if (shown_ || Clock().monotonicMs() - start_ < kAfterMs) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        shown_ = true;
    }

private:
    static constexpr int64_t kAfterMs = 500;
    static platform::Clock& Clock() { return platform::clock(); }
    int64_t start_;
    bool shown_ = false;
};

class RunGuardFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (ForUsableControl(watched, event)) return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            RunGuardRegistry::shownLately().emplace_back(static_cast<QWidget*>(watched));
        if (type == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
            RunGuardRegistry::instrumentRunGoing())
            if (const WId id = static_cast<QWidget*>(watched)->internalWinId())
                RunGuardRegistry::hiddenDuringRun().push_back(id);
        // A close request of the window system reaches the widget as a spontaneous event; a close
        // the program's own code asks for (a dialog's done(), a countdown ending) does not, and is
        // none of the user's. Both reach the window-system window first, alike: they are told
        // apart only at the widget.
        const bool fromUser =
            IsUserInput(type) || (type == QEvent::Close && watched->isWidgetType() && event->spontaneous());
        if (RunGuardRegistry::waitDepth() > 0) {
            // Nothing the user does while the instrument works is carried out now: during an
            // exchange of a run it is refused for good, during a background exchange it is kept
            // (with the pointer's moves, in order) for afterwards. No timer starts other work in
            // the middle of the exchange: its tick is held and delivered after it. The window
            // system's own timers (a window's repaint is one) and the wait's own ticker still run.
            if (RunGuardRegistry::keepingInput()) {
                // No shortcut fires now: the key press then comes, is kept, and meets the
                // shortcuts when it is carried out (see KeptInputDelivery).
                if (type == QEvent::ShortcutOverride) return Refuse(event);
                if (fromUser || IsPointerMove(type)) return Keep(watched, event);
            }
            if (fromUser) return Refuse(event);
            if (type == QEvent::Timer && !qobject_cast<QWindow*>(watched) && !dynamic_cast<WaitTicker*>(watched) &&
                !watched->property(kTicksDuringExchanges).toBool())
                return HoldTick(watched, static_cast<QTimerEvent*>(event));
        } else if (type == QEvent::Timer && !RunGuardRegistry::heldTicks().empty()) {
            ForgetHeldTick(watched, static_cast<QTimerEvent*>(event));
        }
        if (RunGuardRegistry::guards().empty() && RunGuardRegistry::ending() == 0) return false;
        // In a window whose Escape closes it, Escape is a close request. The shortcut check comes
        // first: taking it keeps an Escape shortcut of the window from firing and brings the key
        // press here, where it is swallowed too. Elsewhere Escape does during a run what it does
        // after it.
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        if (key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType()) {
            if (QWidget* w = RunGuardRegistry::escapeClosedWindowOf(static_cast<QWidget*>(watched))) {
                RunGuardRegistry::recordRequest(w);
                event->accept();
                return true;
            }
        }
        if (event->type() == QEvent::Close) {
            if (QWidget* w = RunGuardRegistry::closedWindowOf(watched)) {
                RunGuardRegistry::recordRequest(w);
                event->ignore();
                return true;
            }
        }
        if (fromUser && RunGuardRegistry::instrumentRunGoing() && !TakesInputDuringRun(watched)) return Refuse(event);
        return false;
    }
};

bool OnUiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Reads and refuses the input already given: what the window system has queued for the program
// (a round trip makes sure the server has handed over everything sent before it) and what waits
// in the program's own queue.
void RefuseQueuedInput() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) QGuiApplication::sync();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The thread the blocking calls run on: started at the first call and kept, so a call costs a
// hand-over, not a thread. One call at a time; a call handed over while another still runs (it
// cannot come from the library, which refuses calls while one is in progress) gets a thread of
// its own.
class CallThread {
public:
    ~CallThread() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Starts `call` on the thread; false when it is busy with another call. `finished` runs on the
    // thread once the call has returned, before done() turns true.
    bool start(const std::function<void()>* call, std::function<void()> finished) {
        std::lock_guard lock(mutex_);
        if (job_ || !done_) return false;
        if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
        job_ = call;
        finished_ = std::move(finished);
        done_ = false;
        failure_ = nullptr;
        wake_.notify_all();
        return true;
    }

    // Waits up to `limit` for the call to return; true when it has.
    bool waitFor(std::chrono::microseconds limit) {
        std::unique_lock lock(mutex_);
        return finishedCv_.wait_for(lock, limit, [this] { return done_; });
    }

    bool done() {
        std::lock_guard lock(mutex_);
        return done_;
    }

    // Once the call is done: what it threw, if anything.
    std::exception_ptr takeFailure() {
        std::lock_guard lock(mutex_);
        return std::exchange(failure_, nullptr);
    }

private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (stop_) return;
            const std::function<void()>* call = job_;
            std::function<void()> finished = std::move(finished_);
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*call)();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            failure_ = failure;
            job_ = nullptr;
            // Still under the lock, before the call counts as done: once the waiting thread sees it
            // done it goes on, and may end the program, so nothing it owns is touched after that.
            if (finished) finished();
            done_ = true;
            finishedCv_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finishedCv_;
    std::thread thread_;
    const std::function<void()>* job_ = nullptr;
    std::function<void()> finished_;
    std::exception_ptr failure_;
    bool done_ = true;
    bool stop_ = false;
};

class QtInstrumentWait : public InstrumentWait {
public:
    void run(const std::function<void()>& call) override {
        QCoreApplication* app = QCoreApplication::instance();
        if (!qobject_cast<QGuiApplication*>(app) || QThread::currentThread() != app->thread()) {
            call();
            return;
        }
        RunGuardRegistry::installFilter();
        // The program's own background work (status poll, monitor cycle) keeps the user's input
        // for afterwards; an exchange of a run, or one the user started, refuses it.
        const bool keep = BackgroundExchanges::active() && !RunGuardRegistry::instrumentRunGoing();
        struct Depth {
            explicit Depth(bool keep) : keptBefore(RunGuardRegistry::keepingInput()) {
                ++RunGuardRegistry::waitDepth();
                RunGuardRegistry::keepingInput() = keep;
            }
            ~Depth() {
                RunGuardRegistry::keepingInput() = keptBefore;
                if (--RunGuardRegistry::waitDepth() != 0) return;
                TickReplay::post();
                KeptInputDelivery::instance().post();
            }
            bool keptBefore;
        } waiting(keep);
        // Every event is served, the user's input too: the filter refuses it or keeps it. None is
        // left in the window system's queue, where the toolkit would look for it again only once
        // woken with input allowed (and an exchange that follows at once would leave it there).
        ShowWindowsNow();

        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
        auto wake = [dispatcher] {
            if (dispatcher) dispatcher->wakeUp();
        };
        std::exception_ptr failure;
        // What the user gives from here until the input on its way has been refused below is
        // refused too when it arrives later (a loaded window manager hands a close over late).
        // Input kept for after a background exchange is not refused by its time.
        std::optional<qt::RefusedSpan> exchange;
        if (!keep) exchange.emplace();
        if (!thread_.start(&call, wake)) {
            failure = runOnOwnThread(call, wake);
        } else {
            // A quick answer is waited for without turning the event loop: nothing queued meanwhile
            // is carried out (it is refused below), and a millisecond leaves every window painted.
            constexpr std::chrono::microseconds kQuickCall{1500};
            if (!thread_.waitFor(kQuickCall)) {
                // Paint and expose are served; input and close requests are refused or kept by the
                // filter.
                WaitCursor cursor;
                WaitTicker ticker;
                while (!thread_.done()) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                    cursor.update();
                }
            }
            failure = thread_.takeFailure();
        }
        if (keep) {
            if (!waiting.keptBefore) ReplayKeptInput();
        } else {
            RefuseQueuedInput();
            exchange.reset();
        }
        if (failure) std::rethrow_exception(failure);
    }

    void carryOutKeptInput() override {
        if (RunGuardRegistry::waitDepth() > 0 || RunGuardRegistry::instrumentRunGoing()) return;
        KeptInputDelivery::instance().deliverAll();
    }

private:
    static std::exception_ptr runOnOwnThread(const std::function<void()>& call, const std::function<void()>& wake) {
        std::atomic<bool> done{false};
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            done.store(true);
            wake();
        });
        WaitTicker ticker;
        while (!done.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        worker.join();
        return failure;
    }

    CallThread thread_;
};

}  // namespace

void RunGuardRegistry::installFilter() {
    static QPointer<QCoreApplication> installedOn;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installedOn == app) return;
    static RunGuardFilter filter;
    app->installEventFilter(&filter);
    qt::JudgeInputByItsTime();
    installedOn = app;
}

RunGuard::RunGuard(QWidget* window, CloseDuringRun policy, bool talksToInstrument)
    : window_(window),
      policy_(policy),
      talksToInstrument_(talksToInstrument),
      escapeCloses_(EscapeCloses(window)) {
    RunGuardRegistry::installFilter();
    const bool firstInstrumentRun = talksToInstrument && RunGuardRegistry::instrumentGuards() == 0;
    if (firstInstrumentRun) {
        RunGuardRegistry::hiddenDuringRun().clear();
        auto& before = RunGuardRegistry::visibleAtRunStart();
        before.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) before.emplace_back(w);
        if (OnUiThread()) RunGuardRegistry::runSpan().emplace();
    }
    RunGuardRegistry::guards().push_back(this);
    if (firstInstrumentRun) RunGuardRegistry::notify(true);
}

RunGuard::~RunGuard() {
    auto& list = RunGuardRegistry::guards();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (talksToInstrument_ && RunGuardRegistry::instrumentGuards() == 0) {
        // What the user gave in the run's last moments is refused with the run, not carried out
        // once it is over.
        if (OnUiThread()) {
            ++RunGuardRegistry::ending();
            RefuseQueuedInput();
            // The run is over for the user once the windows it hid (its progress window at its end
            // above all, whichever window the guard holds) have left the screen; until then a click
            // given on another window is still the run's.
            constexpr int kOffScreenLimitMs = 2000;
            QElapsedTimer since;
            since.start();
            for (const WId id : std::exchange(RunGuardRegistry::hiddenDuringRun(), {})) {
                const auto tops = QApplication::topLevelWidgets();
                const bool shownAgain = std::any_of(tops.begin(), tops.end(), [id](const QWidget* w) {
                    return w->internalWinId() == id && w->isVisible();
                });
                if (shownAgain) continue;
                const int left = kOffScreenLimitMs - static_cast<int>(since.elapsed());
                qt::WaitUntilOffScreen(
                    id, [] { QCoreApplication::processEvents(); }, std::max(left, 0));
            }
            --RunGuardRegistry::ending();
            RunGuardRegistry::runSpan().reset();
        }
        RunGuardRegistry::visibleAtRunStart().clear();
        RunGuardRegistry::notify(false);
    }

    QWidget* window = window_.data();
    if (!window) {
        RunGuardRegistry::takePending(nullptr);
        return;
    }
    if (RunGuardRegistry::holds(window) || !RunGuardRegistry::takePending(window)) return;
    // Queued, so the run's own code has returned before the window goes; the context object drops
    // the call if the window is gone by then.
    QTimer::singleShot(0, window, [window] { CloseWindow(window); });
}

UsableDuringRun::UsableDuringRun(QWidget* control) : control_(control) {
    RunGuardRegistry::installFilter();
    qt::SetLateClickTaker(LateClickForUsableControl);
    UsableControls().emplace_back(control);
}

UsableDuringRun::~UsableDuringRun() {
    auto& list = UsableControls();
    // The last entry for the control goes (scopes nest), and any of a control that has gone.
    const auto it = std::find_if(list.rbegin(), list.rend(), [this](const auto& p) { return p == control_; });
    if (it != list.rend()) list.erase(std::next(it).base());
    std::erase_if(list, [](const QPointer<QWidget>& p) { return p.isNull(); });
}

bool IsRunHeld(const QWidget* window) { return RunGuardRegistry::holds(window); }

bool RefuseOrDeferClose(QWidget* window) {
    if (!RunGuardRegistry::holds(window)) return false;
    RunGuardRegistry::recordRequest(window);
    return true;
}

bool InstrumentRunActive() { return RunGuardRegistry::instrumentRunGoing(); }

void SetInstrumentRunListener(std::function<void(bool active)> listener) {
    RunGuardRegistry::listener() = std::move(listener);
}

void InstallInstrumentWait() {
    static QtInstrumentWait wait;
    RunGuardRegistry::installFilter();
    setInstrumentWait(&wait);
}

bool InstrumentWaitActive() { return RunGuardRegistry::waitDepth() > 0; }

void TickDuringExchanges(QObject* timer) {
    if (timer) timer->setProperty(kTicksDuringExchanges, true);
}

void ShowWindowsNow() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    auto& shown = RunGuardRegistry::shownLately();
    auto waiting = [&shown] {
        std::erase_if(shown, [](const QPointer<QWidget>& w) { return w.isNull() || !w->isVisible(); });
        return std::any_of(shown.begin(), shown.end(), [](const QPointer<QWidget>& w) {
            return !w->windowHandle() || !w->windowHandle()->isExposed();
        });
    };
    // A window manager maps a new window some time after it is shown; the program does not block
    // before it is there. A window that never shows (minimised at once) is waited for only once.
    constexpr int kExposeLimitMs = 1000;
    QElapsedTimer since;
    since.start();
    while (waiting() && since.elapsed() < kExposeLimitMs) {
        QCoreApplication::processEvents();
        if (waiting()) QThread::msleep(2);
    }
    shown.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

}  // namespace platform
