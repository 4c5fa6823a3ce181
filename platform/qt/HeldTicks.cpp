#include "platform/qt/HeldTicks.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QVariant>
#include <algorithm>
#include <utility>

#include "platform/qt/RunGuardRegistry.h"

namespace platform {

namespace {

// Marks the timers that tick during exchanges too (TickDuringExchanges).
constexpr const char* kTicksDuringExchanges = "_km_ticksDuringExchanges";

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

}  // namespace

void TickDuringExchanges(QObject* timer) {
    if (timer) timer->setProperty(kTicksDuringExchanges, true);
}

namespace heldticks {

bool TicksDuringExchanges(const QObject* timer) { return timer->property(kTicksDuringExchanges).toBool(); }

// Holds back the tick of a timer that fell inside an exchange. Qt arms the timer again for its
// next period, so a timer whose ticks keep landing inside exchanges would never fire: the tick is
// noted instead and delivered once the exchange is over.
bool Hold(QObject* receiver, QTimerEvent* event) {
    auto& held = RunGuardRegistry::heldTicks();
    const int id = event->timerId();
    const bool noted = std::any_of(held.begin(), held.end(), [receiver, id](const auto& h) {
        return h.receiver.data() == receiver && h.timerId == id;
    });
    if (!noted) held.push_back({receiver, id});
    return runguard::Refuse(event);
}

// A timer fired by itself after its tick was held: that tick is the one owed.
void Forget(QObject* receiver, QTimerEvent* event) {
    std::erase_if(RunGuardRegistry::heldTicks(), [receiver, id = event->timerId()](const auto& h) {
        return h.receiver.isNull() || (h.receiver.data() == receiver && h.timerId == id);
    });
}

bool AnyHeld() { return !RunGuardRegistry::heldTicks().empty(); }

void PostDelivery() { TickReplay::post(); }

}  // namespace heldticks

}  // namespace platform
