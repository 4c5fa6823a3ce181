#include "platform/qt/RunGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>
#include <vector>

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
    // The guarded window `receiver` belongs to (itself or a widget inside it), else null.
    static QWidget* guardedWindowOf(const QWidget* receiver) {
        for (RunGuard* g : guards()) {
            QWidget* w = g->window_.data();
            if (w && w->isAncestorOf(receiver)) return w;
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

class RunGuardFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (RunGuardRegistry::guards().empty()) return false;
        // The shortcut check comes first: taking it keeps an Escape shortcut of the window from firing
        // and brings the key press here, where it is swallowed too.
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        if (key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType()) {
            if (QWidget* w = RunGuardRegistry::guardedWindowOf(static_cast<QWidget*>(watched))) {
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
        return false;
    }
};

}  // namespace

void RunGuardRegistry::installFilter() {
    static QPointer<QCoreApplication> installedOn;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installedOn == app) return;
    static RunGuardFilter filter;
    app->installEventFilter(&filter);
    installedOn = app;
}

RunGuard::RunGuard(QWidget* window, CloseDuringRun policy, bool talksToInstrument)
    : window_(window), policy_(policy), talksToInstrument_(talksToInstrument) {
    RunGuardRegistry::installFilter();
    const bool firstInstrumentRun = talksToInstrument && RunGuardRegistry::instrumentGuards() == 0;
    RunGuardRegistry::guards().push_back(this);
    if (firstInstrumentRun) RunGuardRegistry::notify(true);
}

RunGuard::~RunGuard() {
    auto& list = RunGuardRegistry::guards();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (talksToInstrument_ && RunGuardRegistry::instrumentGuards() == 0) RunGuardRegistry::notify(false);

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

bool IsRunHeld(const QWidget* window) { return RunGuardRegistry::holds(window); }

bool RefuseOrDeferClose(QWidget* window) {
    if (!RunGuardRegistry::holds(window)) return false;
    RunGuardRegistry::recordRequest(window);
    return true;
}

bool InstrumentRunActive() { return RunGuardRegistry::instrumentGuards() > 0; }

void SetInstrumentRunListener(std::function<void(bool active)> listener) {
    RunGuardRegistry::listener() = std::move(listener);
}

}  // namespace platform
