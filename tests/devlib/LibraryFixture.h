// Shared fixture of the library tests: a fresh device root with a scripted peer, a 1 s read
// time-out, and the library closed again after each test (its state is per process).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devlib/km5534_lib.h"
#include "platform/usbdriver/testing/TestPeer.h"

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        peer_ = std::make_unique<usbdriver::testing::TestPeer>();
        peer_->UseAsDeviceRoot();
        Km5534SetReadTimeout(1);
    }
    void TearDown() override {
        Km5534Close();
        peer_.reset();
    }
    // Adds `count` instruments named dev0, dev1, ... and opens the library on them.
    void OpenWith(int count) {
        for (int k = 0; k < count; ++k) peer_->AddInstrument("dev" + std::to_string(k));
        ASSERT_EQ(Km5534CountDevices(), count);
    }
    usbdriver::testing::TestPeer& peer() { return *peer_; }

private:
    std::unique_ptr<usbdriver::testing::TestPeer> peer_;
};
