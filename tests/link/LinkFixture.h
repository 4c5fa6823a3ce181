// Shared set-up of the link tests: a scripted library, a scripted message box, a manual clock
// with its pump, English texts, and three instrument slots (two connected, one disconnected).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "link/mdlUSBCommand.h"
#include "link/testing/FakeKm5534Lib.h"
#include "platform/testing/Doubles.h"

namespace linktest {

constexpr int32_t kSerialA = 1111111;  // slot 1, device 1
constexpr int32_t kSerialB = 2222222;  // slot 2, device 2
constexpr int32_t kSerialLost = 3333333;  // slot 3, disconnected
constexpr int32_t kSerialNone = 4444444;  // in no slot

// What the program's 80-character reply buffer holds after the library read `line`.
inline std::string ReplyBuffer(const std::string& line) {
    std::string b(kReplyBufferLength, ' ');
    b.replace(0, line.size(), line);
    b[line.size()] = '\0';
    b[line.size() + 1] = '\n';
    return b;
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLangOffset = 5000;
        gMeters = {};
        gMeters[1].SerialNo = kSerialA;
        gMeters[1].DevIndex = 1;
        gMeters[2].SerialNo = kSerialB;
        gMeters[2].DevIndex = 2;
        gMeters[3].SerialNo = kSerialLost;
        gMeters[3].DevIndex = -1;
        gUsbBusy = 0;
        gRecvText = "previous reply";
        gReconnectCount = gSendErrCount = gRecvErrCount = gContentErrCount = 0;
        SetCommErrDisplay(nullptr);
    }
    void TearDown() override {
        SetCommErrDisplay(nullptr);
        gLangOffset = 0;
    }

    // Texts of the boxes shown, in order.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : box.shown) out.push_back(b.text);
        return out;
    }
    // True when every library call was made with gUsbBusy 1.
    bool busyDuringEveryCall() const {
        for (const auto& c : lib.calls)
            if (c.kind != kmlink::testing::FakeCall::Kind::SetReadTimeout && c.busy != 1) return false;
        return true;
    }

    kmlink::testing::FakeKm5534Lib lib;
    platform::testing::ScriptedMessageBox box;
    platform::testing::ManualClock clock;
    platform::testing::ManualPump pump{&clock};
};

}  // namespace linktest
