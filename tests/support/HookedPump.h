// The manual pump, with a hook that runs whenever the program lets events run: lets a test act in
// the middle of a sequence (a key press, a click, a fault that must hit one particular exchange).
#pragma once

#include <functional>

#include "platform/testing/Doubles.h"

namespace testsupport {

class HookedPump : public platform::testing::ManualPump {
public:
    using ManualPump::ManualPump;
    void doEvents() override {
        ManualPump::doEvents();
        if (hook) hook();
    }
    // Runs while the program waits serving events (WaitSeconds), before the clock moves on.
    void waitForEvents(int maxWaitMs) override {
        if (waitHook) waitHook();
        ManualPump::waitForEvents(maxWaitMs);
    }
    std::function<void()> hook;
    std::function<void()> waitHook;
};

}  // namespace testsupport
