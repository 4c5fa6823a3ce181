// Scripted doubles of the platform services for tests: they record what the program showed
// and answer from a script, and time moves only when the test moves it.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace platform::testing {

struct ShownBox {
    std::string text, title;
    MsgIcon icon;
    MsgButtons buttons;
    int answer;
};

class ScriptedMessageBox : public MessageBoxService {
public:
    ScriptedMessageBox() { setMessageBox(this); }
    ~ScriptedMessageBox() override { setMessageBox(nullptr); }
    // Answers queued here are used in order; with none queued the box answers its default button.
    void queue(int answer) { answers_.push_back(answer); }
    int show(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons,
             int defaultButton) override;
    std::vector<ShownBox> shown;
    // Called as each box is shown, before it is answered (what else is open then, for example).
    std::function<void(const std::string& text)> onShow;

private:
    std::deque<int> answers_;
};

// A clock that moves only when told. Every pump call through ManualPump may advance it,
// so a loop that waits on the clock while pumping finishes without real time passing. With
// msPerLook set, every look at it moves it on first, as if each step between two looks took
// that long.
class ManualClock : public Clock {
public:
    ManualClock() { setClock(this); }
    ~ManualClock() override { setClock(nullptr); }
    int64_t monotonicMs() override { return ms += msPerLook; }
    DateTime now() override { return date; }
    void advance(int64_t deltaMs) { ms += deltaMs; }
    int64_t ms = 1'000'000;
    int64_t msPerLook = 0;
    DateTime date{2026, 12, 14, 9, 30, 0};
};

class ManualPump : public EventPump {
public:
    explicit ManualPump(ManualClock* clock = nullptr, int64_t msPerPump = 10) : clock_(clock), step_(msPerPump) {
        setPump(this);
    }
    ~ManualPump() override { setPump(nullptr); }
    void doEvents() override;
    void waitForEvents(int maxWaitMs) override;
    int pumps = 0;
    int waits = 0;

private:
    ManualClock* clock_;
    int64_t step_;
};

}  // namespace platform::testing
