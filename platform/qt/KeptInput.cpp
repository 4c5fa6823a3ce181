#include "platform/qt/KeptInput.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QVariant>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ActionStream.h"
#include "platform/qt/RunGuardRegistry.h"
#include "platform/qt/XInputTime.h"

namespace platform {

namespace {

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

// Carries out the input of the user's stream, in the order it was given, as input the program gives
// itself: the event is made when it comes, so a key press first goes to the shortcuts (a menu's
// letter, a window's keys) as the window system's own key press does, judged then, against the
// windows as they are once the input given before it has been carried out. It comes from the event
// loop once the exchange is over (an exchange that comes first leaves it for later), or from the
// program's background work between two of its exchanges (CarryOutKeptInput); the commands waiting
// in the stream run only from the main loop (core).
class KeptInputDelivery : public QObject {
public:
    static KeptInputDelivery& instance() {
        static KeptInputDelivery delivery;
        return delivery;
    }
    // Asks the event loop for the input due, once.
    void post() {
        if (posted_ || !InputWaitsInStream()) return;
        posted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kType));
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != kType) return QObject::event(e);
        posted_ = false;
        // Still inside an exchange (served by its wait): the end of that exchange posts again.
        if (RunGuardRegistry::waitDepth() == 0) CarryOutStream(false);
        return true;
    }

private:
    static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    bool posted_ = false;
};

constexpr const char* kPassesWaitingCommands = "_km_passesWaitingCommands";

// True for a click at `at` (in the window's own pixels) on `receiver`, a widget or a window-system
// window, that falls on a control let pass the waiting commands.
bool PassesAt(QObject* receiver, QPoint at) {
    if (receiver->isWidgetType()) return PassesWaitingCommands(static_cast<QWidget*>(receiver));
    QWidget* top = runguard::TopLevelOf(receiver);
    return top && PassesWaitingCommands(top->childAt(at));
}

// True for input that closes or cancels: a close request, Escape, a click on a control let pass the
// waiting commands (sent to the control itself or to the window-system window at a point inside it).
bool Passes(QObject* receiver, const QEvent* event) {
    switch (event->type()) {
        case QEvent::Close: return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return PassesAt(receiver, static_cast<const QMouseEvent*>(event)->position().toPoint());
        default: return false;
    }
}

// Puts what `make` makes in the user's stream, to be sent to `target` when it is carried out.
void Stream(QObject* target, std::function<std::unique_ptr<QEvent>()> make, bool passes, uint32_t givenAt) {
    StreamKeptInput(
        [target = QPointer<QObject>(target), make = std::move(make)] {
            if (!target) return;
            const std::unique_ptr<QEvent> made = make();
            QCoreApplication::sendEvent(target.data(), made.get());
        },
        passes, givenAt);
}

// The windows a modal window blocks now, as the toolkit has told them.
std::vector<QPointer<QWindow>>& BlockedWindows() {
    static std::vector<QPointer<QWindow>> list;
    return list;
}

// The toolkit drops a click on a window a modal window blocks before any filter sees it. During a
// background exchange that would lose a click given after the input that closes the modal window
// (a chooser's Cancel, kept too): kept in the stream like the rest, the click meets the windows as
// they are when it is carried out, after the Cancel; a modal window still open then refuses it as
// it would have without the exchange.
bool KeepClickOnBlockedWindow(const XUserInput& click) {
    if (RunGuardRegistry::waitDepth() == 0 || !RunGuardRegistry::keepingInput() || !click.at ||
        click.deviceOwn)
        return false;
    static constexpr Qt::MouseButton kButtons[] = {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton};
    if (click.button < 1 || click.button > std::size(kButtons)) return false;
    const auto& blocked = BlockedWindows();
    const auto found = std::find_if(blocked.begin(), blocked.end(), [&click](const QPointer<QWindow>& w) {
        return w && w->handle() && w->winId() == static_cast<WId>(click.window);
    });
    if (found == blocked.end()) return false;
    QWindow* window = found->data();
    const QPointF local = QPointF(click.at->x, click.at->y) / window->devicePixelRatio();
    const QPointF global = window->mapToGlobal(local);
    const Qt::MouseButton button = kButtons[click.button - 1];
    Qt::KeyboardModifiers modifiers;
    if (click.modifiers & 0x01) modifiers |= Qt::ShiftModifier;
    if (click.modifiers & 0x04) modifiers |= Qt::ControlModifier;
    if (click.modifiers & 0x08) modifiers |= Qt::AltModifier;
    const QEvent::Type type = click.press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease;
    Stream(
        window,
        [type, local, global, button, modifiers, time = click.time] {
            auto made = std::make_unique<ReplayedMouseEvent>(
                type, local, local, global, button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
                modifiers, Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice(), false);
            made->setTimestamp(time);
            return std::unique_ptr<QEvent>(std::move(made));
        },
        PassesAt(window, local.toPoint()), click.time);
    return true;
}

}  // namespace

void LetPassWaitingCommands(QWidget* control) {
    if (control) control->setProperty(kPassesWaitingCommands, true);
}

bool PassesWaitingCommands(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(kPassesWaitingCommands).toBool()) return true;
        if (w->isWindow()) break;
    }
    return false;
}

namespace keptinput {

bool IsPointerMove(QEvent::Type type) {
    return type == QEvent::MouseMove || type == QEvent::NonClientAreaMouseMove || type == QEvent::TabletMove;
}

// A close request is handed back to the window-system window, which closes the widget as the window
// system's own request does. The window system hears nothing of the rest.
bool Keep(QObject* receiver, QEvent* event) {
    QObject* target = receiver;
    unsigned long givenAt = qt::InputTime(*event);
    if (event->type() == QEvent::Close && receiver->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(receiver);
        if (QWindow* window = widget->windowHandle()) target = window;
        givenAt = qt::CloseRequestTime(widget->internalWinId());
    }
    Stream(target, Remake(event), Passes(receiver, event), static_cast<uint32_t>(givenAt));
    return runguard::Refuse(event);
}

void NoteBlocking(QObject* watched, QEvent::Type type) {
    if (type != QEvent::WindowBlocked && type != QEvent::WindowUnblocked) return;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window) return;
    auto& blocked = BlockedWindows();
    std::erase_if(blocked, [window](const QPointer<QWindow>& w) { return w.isNull() || w == window; });
    if (type == QEvent::WindowBlocked) blocked.emplace_back(window);
}

void PostDelivery() { KeptInputDelivery::instance().post(); }

void WakeForStream() {
    SetStreamWake([] { KeptInputDelivery::instance().post(); });
    qt::SetClickKeeper(KeepClickOnBlockedWindow);
}

}  // namespace keptinput

}  // namespace platform
