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
#include <functional>
#include <memory>
#include <utility>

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

// True for input that closes or cancels: a close request, Escape, a click on a control let pass the
// waiting commands (sent to the control itself or to the window-system window at a point inside it).
bool Passes(QObject* receiver, const QEvent* event) {
    switch (event->type()) {
        case QEvent::Close: return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            if (receiver->isWidgetType()) return PassesWaitingCommands(static_cast<QWidget*>(receiver));
            QWidget* top = runguard::TopLevelOf(receiver);
            if (!top) return false;
            const QPoint at = static_cast<const QMouseEvent*>(event)->position().toPoint();
            return PassesWaitingCommands(top->childAt(at));
        }
        default: return false;
    }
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
    StreamKeptInput(
        [target = QPointer<QObject>(target), make = Remake(event)] {
            if (!target) return;
            const std::unique_ptr<QEvent> made = make();
            QCoreApplication::sendEvent(target.data(), made.get());
        },
        Passes(receiver, event), static_cast<uint32_t>(givenAt));
    return runguard::Refuse(event);
}

void PostDelivery() { KeptInputDelivery::instance().post(); }

void WakeForStream() {
    SetStreamWake([] { KeptInputDelivery::instance().post(); });
}

}  // namespace keptinput

}  // namespace platform
