/*
 * Message boxes take queued answers first and otherwise fall back to the default service. Pump
 * calls move the manual clock only when one was given.
 */
#include "platform/testing/Doubles.h"

namespace platform::testing {

int ScriptedMessageBox::show(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons,
                             int defaultButton) {
    if (onShow) onShow(text);
    int answer;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    } else {
        // Same answer the silent default gives.
        setMessageBox(nullptr);
        answer = messageBox().show(text, title, icon, buttons, defaultButton);
        setMessageBox(this);
    }
    shown.push_back({text, title, icon, buttons, answer});
    return answer;
}

void ManualPump::doEvents() {
    ++pumps;
    if (clock_) clock_->advance(step_);
}

void ManualPump::waitForEvents(int maxWaitMs) {
    ++waits;
    // A wait of zero or less moves the clock by the pump step: with the default step,
    // waitForEvents(0) moves it 10 ms.
    if (clock_) clock_->advance(maxWaitMs > 0 ? maxWaitMs : step_);
}

}  // namespace platform::testing
