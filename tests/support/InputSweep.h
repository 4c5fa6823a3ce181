// Input given at chosen moments of one exchange with a simulated instrument: as the command
// arrives, some time into the instrument's work, as its answer leaves, or past the program's
// time-out (the moments are counted from the command's arrival). The input is posted from the simulator's side, so it waits in the program's queue as
// input given during a blocking call does.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/UserInput.h"

namespace testsupport {

struct ExchangeMoment {
    const char* name;
    int afterCommandMs;  // this long after the command arrived
};

// The moments every run is swept over; `workMs` is how long the instrument works on the command.
inline std::vector<ExchangeMoment> MomentsOf(int workMs) {
    return {{"as the command arrives", 0},
            {"midway", workMs / 2},
            {"in the last 100 ms", workMs > 100 ? workMs - 60 : workMs / 2},
            {"as the answer leaves", workMs}};
}

// Posts `input` at `moment` of the first exchange whose command starts with `word`. Feed it the
// simulator's log lines (SimLinkTest::OnLogLine).
class InputAtMoment {
public:
    InputAtMoment(std::string word, ExchangeMoment moment, UserInput input)
        : word_(" RX " + std::move(word)), moment_(moment), input_(std::move(input)) {}
    ~InputAtMoment() {
        if (later_.joinable()) later_.join();
    }
    void onLine(const std::string& line) {
        if (seen_ || line.find(word_) == std::string::npos) return;
        seen_ = true;
        if (moment_.afterCommandMs == 0) {
            post();
            return;
        }
        later_ = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(moment_.afterCommandMs));
            post();
        });
    }
    bool posted() const { return posted_; }

private:
    void post() {
        if (posted_.exchange(true)) return;
        input_.post();
    }
    std::string word_;
    ExchangeMoment moment_;
    UserInput input_;
    bool seen_ = false;
    std::atomic<bool> posted_{false};
    std::thread later_;
};

}  // namespace testsupport
