// A device root of its own per test, and instruments whose time runs fast.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "sim/SimServer.h"

// Builds a kmsim::MeterConfig for the given model and serial with short record, writing, check and
// replug intervals and a 4096-sample cap, leaving the other fields at their defaults.
inline kmsim::MeterConfig FastMeter(int model, int serial) {
    kmsim::MeterConfig cfg;
    cfg.model = model;
    cfg.serial = serial;
    cfg.record_ms = 150;
    cfg.writing_ms = 50;
    cfg.led_check_ms = 50;
    cfg.card_check_ms = 50;
    cfg.replug_ms = 200;
    cfg.max_samples = 4096;
    return cfg;
}

class TempRoot {
public:
    TempRoot() {
        // mkdtemp replaces the six X characters in place and creates that directory; the "devices"
        // path below it is only named here, not created.
        char tmpl[] = "/tmp/kmsim-test-XXXXXX";
        base_ = mkdtemp(tmpl);
        path_ = base_ + "/devices";
    }
    // Removes the whole base tree, including the devices root.
    ~TempRoot() { std::filesystem::remove_all(base_); }
    const std::string& path() const { return path_; }
    const std::string& base() const { return base_; }

private:
    std::string base_, path_;
};

// Polls a condition for up to timeout_ms.
inline bool WaitFor(const std::function<bool()>& done, int timeout_ms = 2000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check after the deadline, so a condition that turns true during the final sleep
    // still counts.
    return done();
}
