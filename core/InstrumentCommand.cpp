#include "core/InstrumentCommand.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>
#include <map>
#include <memory>
#include <utility>

#include "core/mdlMain.h"
#include "platform/qt/KeptInput.h"

namespace {

constexpr const char* kUsableWhileWaiting = "kmUsableWhileCommandsWait";

// True once deleteLater() was called on `object`: its deletion is posted and only waits for the
// event loop.
bool DeletionPosted(const QObject* object) {
    struct Peek : QObject {
        static bool Posted(const QObject* o) { return (o->*(&Peek::d_ptr))->deleteLaterCalled; }
    };
    return Peek::Posted(object);
}

// Open: shown, no close accepted (that hides it) and no deletion posted, for the window or any
// window that holds it.
bool WindowOpen(const QWidget* window) {
    if (!window->isVisible()) return false;
    for (const QObject* o = window; o; o = o->parent())
        if (DeletionPosted(o)) return false;
    return true;
}

bool IsInputEvent(const QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Escape still closes a dialog whose command waits.
            const auto* key = static_cast<const QKeyEvent*>(event);
            return key->key() != Qt::Key_Escape;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// The windows with a command waiting: their busy pointer, and the input they refuse meanwhile.
class WaitingWindows : public QObject {
public:
    static WaitingWindows& Get() {
        static auto* windows = new WaitingWindows;
        return *windows;
    }

    void begin(QWidget* window, WhileWaiting whileWaiting) {
        State& s = states_[window];
        if (s.waiting++ > 0) {
            s.lockInput = s.lockInput || whileWaiting == WhileWaiting::LockInput;
            return;
        }
        s.lockInput = whileWaiting == WhileWaiting::LockInput;
        s.hadCursor = window->testAttribute(Qt::WA_SetCursor);
        s.cursor = window->cursor();
        window->setCursor(Qt::BusyCursor);
        s.destroyed = connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
        if (states_.size() == 1 && qApp) qApp->installEventFilter(this);
    }

    void end(QWidget* window) {
        const auto it = states_.find(window);
        if (it == states_.end() || --it->second.waiting > 0) return;
        const State s = it->second;
        if (s.hadCursor)
            window->setCursor(s.cursor);
        else
            window->unsetCursor();
        forget(window);
    }

    bool waits(const QWidget* window) const { return states_.count(window) != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || !IsInputEvent(event)) return false;
        auto* widget = static_cast<QWidget*>(watched);
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (w->property(kUsableWhileWaiting).toBool()) return false;
            if (w->isWindow()) break;
        }
        for (const auto& [window, s] : states_) {
            if (s.lockInput && (window == widget || window->isAncestorOf(widget))) return true;
        }
        return false;
    }

private:
    struct State {
        int waiting = 0;
        bool lockInput = false;
        bool hadCursor = false;
        QCursor cursor;
        QMetaObject::Connection destroyed;
    };

    void forget(const QWidget* window) {
        const auto it = states_.find(window);
        if (it == states_.end()) return;
        disconnect(it->second.destroyed);
        states_.erase(it);
        if (states_.empty() && qApp) qApp->removeEventFilter(this);
    }

    std::map<const QWidget*, State> states_;
};

// One command waiting for the cycle. However it ends (run, dropped, or thrown away with the queue
// of an ending program) its window stops waiting for it, and it can be given again.
class Waiting {
public:
    Waiting(QWidget* window, std::shared_ptr<bool> waiting, WhileWaiting whileWaiting)
        : window_(window), waiting_(std::move(waiting)) {
        *waiting_ = true;
        WaitingWindows::Get().begin(window, whileWaiting);
    }
    ~Waiting() { release(); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

    // The window, when the command may run in it now; else null.
    QWidget* release() {
        if (released_) return nullptr;
        released_ = true;
        *waiting_ = false;
        if (!window_) return nullptr;
        WaitingWindows::Get().end(window_);
        return WindowOpen(window_) ? window_.data() : nullptr;
    }

private:
    QPointer<QWidget> window_;
    std::shared_ptr<bool> waiting_;
    bool released_ = false;
};

}  // namespace

std::function<void()> InstrumentCommandAsGiven(QWidget* window, std::function<std::function<void()>()> atClick,
                                               WhileWaiting whileWaiting) {
    auto waiting = std::make_shared<bool>(false);
    return [window = QPointer<QWidget>(window), waiting, whileWaiting, atClick = std::move(atClick)] {
        if (!window || !atClick || *waiting) return;
        std::function<void()> command = atClick();
        if (!command) return;
        if (!ActionsMustWaitTheirTurn()) {
            command();
            return;
        }
        auto ticket = std::make_shared<Waiting>(window, waiting, whileWaiting);
        RunOutsideMonitorCycle([ticket, command] {
            if (ticket->release()) command();
        });
    };
}

std::function<void()> InstrumentCommand(QWidget* window, std::function<void()> command,
                                        WhileWaiting whileWaiting) {
    return InstrumentCommandAsGiven(
        window, [command = std::move(command)] { return command; }, whileWaiting);
}

void ConnectInstrumentCommand(QAbstractButton* button, QWidget* window, std::function<void()> command) {
    QObject::connect(button, &QAbstractButton::clicked, window,
                     InstrumentCommand(window, std::move(command)));
    // Another command of the window given meanwhile waits behind the first; a second click on the
    // same one asks nothing more.
    KeepUsableWhileCommandsWait(button);
}

void KeepUsableWhileCommandsWait(QWidget* control) {
    control->setProperty(kUsableWhileWaiting, true);
    // Given during a background exchange, its click does not wait behind the window's command
    // either: a Cancel closes the window and drops the command, a second command goes behind it.
    platform::LetPassWaitingCommands(control);
}

bool InstrumentCommandWaits(const QWidget* window) {
    return WaitingWindows::Get().waits(window);
}
