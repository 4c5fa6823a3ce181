// Timer ticks that fall inside an exchange with an instrument: held back, so that no timer starts
// other work in the middle of the exchange, and delivered once it is over, never lost (see
// platform::TickDuringExchanges for the timers that tick meanwhile).
#pragma once

class QObject;
class QTimerEvent;

namespace platform::heldticks {

// True for the timers let tick during exchanges.
bool TicksDuringExchanges(const QObject* timer);

// Holds back the tick `event` of `receiver`, fallen inside an exchange; refuses it now.
bool Hold(QObject* receiver, QTimerEvent* event);

// A timer fired by itself after its tick was held: that tick is the one owed.
void Forget(QObject* receiver, QTimerEvent* event);

// True while a tick is held.
bool AnyHeld();

// Asks the event loop to deliver the held ticks once no exchange is going.
void PostDelivery();

}  // namespace platform::heldticks
