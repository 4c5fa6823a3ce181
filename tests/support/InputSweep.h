// Input given at chosen moments of one exchange with a simulated instrument: as the command
// arrives, some time into the instrument's work, or as the program gets the answer (or gives up
// waiting for it). The moments are counted from the command's arrival at the instrument. The input
// is posted from the side of the waiting library call, never after that call has returned, so it
// always lands inside the exchange, however loaded the machine is.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "sim/SimServer.h"
#include "tests/support/InstrumentWaitTesting.h"
#include "tests/support/UserInput.h"

namespace testsupport {

struct ExchangeMoment {
    const char* name;
    int afterCommandMs;  // this long after the command arrived; kAtAnswer: as the library call returns
};
constexpr int kAtAnswer = -1;

// The moments every run is swept over; `workMs` is how long the instrument works on the command.
inline std::vector<ExchangeMoment> MomentsOf(int workMs) {
    return {{"as the command arrives", 0},
            {"midway", workMs / 2},
            {"in the last 100 ms", workMs > 100 ? workMs - 60 : workMs / 2},
            {"as the answer arrives", kAtAnswer}};
}

// The moments of MomentsOf, each with the simulator's fault that makes the instrument work `workMs`
// on the first command starting with `word`, and one more: the answer comes 1.5 s late, past the
// 1 s read time-out, and the input is given as the program gives up waiting.
inline std::vector<std::pair<ExchangeMoment, kmsim::Fault>> MomentsUpToTheTimeOut(const std::string& word, int workMs) {
    std::vector<std::pair<ExchangeMoment, kmsim::Fault>> out;
    const kmsim::Fault slow{word, kmsim::FaultKind::kSlow, workMs, 1};
    for (const auto& m : MomentsOf(workMs)) out.emplace_back(m, slow);
    out.emplace_back(ExchangeMoment{"as the time-out expires", kAtAnswer},
                     kmsim::Fault{word, kmsim::FaultKind::kLate, 1500, 1});
    return out;
}

// Posts `input` at `moment` of the first exchange whose command starts with `word`. Installed as
// the instrument wait around the one in place for as long as it lives; feed it the simulator's
// log lines (SimLinkTest::OnLogLine).
class InputAtMoment : public platform::InstrumentWait {
public:
    InputAtMoment(std::string word, ExchangeMoment moment, UserInput input)
        : word_(" RX " + std::move(word)), moment_(moment), input_(std::move(input)), inner_(&platform::instrumentWait()) {
        platform::setInstrumentWait(this);
    }
    ~InputAtMoment() override {
        platform::setInstrumentWait(inner_);
        if (timer_.joinable()) timer_.join();
    }
    void onLine(const std::string& line) {
        std::lock_guard lock(mutex_);
        if (seen_ || line.find(word_) == std::string::npos) return;
        seen_ = true;
        seenAt_ = std::chrono::steady_clock::now();
        if (moment_.afterCommandMs == 0) {
            due_ = true;
            postIfDue();
        } else if (moment_.afterCommandMs > 0) {
            timer_ = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(moment_.afterCommandMs));
                std::lock_guard lock(mutex_);
                due_ = true;
                postIfDue();
            });
        }
    }
    void carryOutKeptInput() override { inner_->carryOutKeptInput(); }
    void run(const std::function<void()>& call) override {
        inner_->run([&] {
            {
                std::lock_guard lock(mutex_);
                inCall_ = true;
                postIfDue();
            }
            call();
            std::lock_guard lock(mutex_);
            if (seen_ && moment_.afterCommandMs == kAtAnswer) due_ = true;
            // A moment the timer thread reaches late (a loaded machine) is given before the call's
            // return is seen.
            if (seen_ && moment_.afterCommandMs > 0 &&
                std::chrono::steady_clock::now() >= seenAt_ + std::chrono::milliseconds(moment_.afterCommandMs))
                due_ = true;
            postIfDue();
            inCall_ = false;
        });
    }
    bool posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

private:
    void postIfDue() {
        if (posted_ || !due_ || !inCall_) return;
        posted_ = true;
        input_.post();
    }
    std::string word_;
    ExchangeMoment moment_;
    UserInput input_;
    platform::InstrumentWait* inner_;
    std::mutex mutex_;
    bool seen_ = false, due_ = false, inCall_ = false, posted_ = false;
    std::chrono::steady_clock::time_point seenAt_;
    std::thread timer_;
};

// Does `act` with `input` given at `moment` of the first exchange whose command starts with `word`,
// then delivers whatever the program still has queued, as its main loop would once `act` is over.
// `listen` installs a function on the simulator's log (SimLinkTest::OnLogLine) and removes it
// when handed an empty one. False when no such exchange came, so the input was never given.
template <typename Listen, typename Act>
[[nodiscard]] bool GiveDuringExchange(Listen&& listen, std::string word, ExchangeMoment moment, UserInput input,
                                      Act&& act) {
    InputAtMoment given(std::move(word), moment, std::move(input));
    listen([&given](const std::string& line) { given.onLine(line); });
    act();
    listen(nullptr);
    if (!given.posted()) return false;
    DeliverQueuedInput();
    return true;
}

// What the user saw and did during the first exchange whose command starts with `word` while
// `act` ran: `window` was asked to repaint as the instrument took the command (PaintDuringExchange)
// and `input` was given midway through the instrument's `workMs`. The input is left in the
// program's queue, not delivered.
struct SeenDuringExchange {
    bool exchanged = false;   // such an exchange came
    bool painted = false;     // the window painted while the program waited
    bool inputGiven = false;  // the input was given inside the exchange
};
template <typename Listen, typename Act>
SeenDuringExchange PaintAndInputDuringExchange(Listen&& listen, QWidget* window, const std::string& word,
                                               int workMs, UserInput input, Act&& act) {
    PaintDuringExchange paint(window, word);
    InputAtMoment given(word, {"midway", workMs / 2}, std::move(input));
    listen([&](const std::string& line) {
        given.onLine(line);
        paint.onLine(line);
    });
    act();
    listen(nullptr);
    return {paint.asked(), paint.painted(), given.posted()};
}

}  // namespace testsupport
