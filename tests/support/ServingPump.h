// The program's event pump as it runs for real: every pending window event is served (deferred
// deletions included), so windows repaint, activate and stack as they do for a user.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "platform/Services.h"

namespace testsupport {

class ServingPump : public platform::EventPump {
public:
    ServingPump() { platform::setPump(this); }
    ~ServingPump() override { platform::setPump(nullptr); }
    void doEvents() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    void waitForEvents(int maxWaitMs) override {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, maxWaitMs);
    }
};

}  // namespace testsupport
