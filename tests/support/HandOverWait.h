// An instrument wait that runs every call in place and calls `user` each time the program's
// background work hands the user's kept input over between two of its exchanges: what a test gives
// there is what the user gave during the exchange before.
#pragma once

#include <functional>
#include <utility>

#include "platform/Services.h"

namespace testsupport {

class HandOverWait : public platform::InstrumentWait {
public:
    explicit HandOverWait(std::function<void()> user) : user_(std::move(user)) {}
    void carryOutKeptInput() override { user_(); }

private:
    std::function<void()> user_;
};

}  // namespace testsupport
