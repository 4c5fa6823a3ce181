// Simulated instruments reached through the real library: an in-process simulator serving a
// temporary device root, km5534_lib.so bound by name as the program binds it, a 1 s read time-out,
// English texts, the platform doubles, and the transcript of every command the instruments received.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "link/Km5534Api.h"
#include "link/mdlUSBCommand.h"
#include "platform/testing/Doubles.h"
#include "sim/SimServer.h"
#include "tests/support/HookedPump.h"

namespace simtest {

// A KM-5568 with serial number `serial` and the simulator's defaults otherwise.
inline kmsim::MeterConfig Meter(int serial, int model = 2) {
    kmsim::MeterConfig c;
    c.serial = serial;
    c.model = model;
    return c;
}

// One command as an instrument received it.
struct Received {
    int serial;
    std::string text;
    bool operator==(const Received&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Received& r) { return os << r.serial << ":" << r.text; }

using testsupport::HookedPump;

class SimLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "km-connect-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("KM5534_DEVICE_ROOT", root_.c_str(), 1);
        // A reconnection reloads the configuration file: keep it out of the user's data folder.
        if (const char* xdg = std::getenv("XDG_DATA_HOME")) savedXdgDataHome_ = xdg;
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        server_ = std::make_unique<kmsim::SimServer>(root_);
        handles_.clear();
        box.shown.clear();
        pump.hook = nullptr;
        pump.waitHook = nullptr;
        server_->SetLogSink([this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
            if (onLine_) onLine_(line);
        });
        gLangOffset = 5000;
    }

    void TearDown() override {
        OnLogLine(nullptr);
        if (kmlink::Km().Status && Km5534Status() == 1) Km5534Close();
        kmlink::UnbindKm5534Library();
        if (server_) server_->Stop();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        unsetenv("KM5534_DEVICE_ROOT");
        if (savedXdgDataHome_) setenv("XDG_DATA_HOME", savedXdgDataHome_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        gLangOffset = 0;
    }

    // Adds the instruments in slot order, starts serving them, binds the library, resets the
    // instrument table as start-up does, and shortens the read time-out for the test.
    void Start(const std::vector<kmsim::MeterConfig>& meters) {
        for (const auto& m : meters) handles_.push_back(server_->AddMeter(m));
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        ASSERT_TRUE(kmlink::BindKm5534Library(error)) << error;
        InitGlobalData();
        ForgetLinkMarks();  // new instruments: no earlier exchange is on their links
        Km5534SetReadTimeout(1);
        ClearTranscript();
    }

    // Called on the simulator's thread with every log line as it is written: lets a test act at the
    // moment an instrument takes a command or sends its answer. An empty function removes it.
    void OnLogLine(std::function<void(const std::string&)> f) {
        std::lock_guard lock(logMutex_);
        onLine_ = std::move(f);
    }

    kmsim::SimServer& server() { return *server_; }
    std::filesystem::path DataHome() const { return std::filesystem::path(root_) / "data"; }
    kmsim::MeterHandle handle(size_t i) const { return handles_.at(i); }

    // Commands received by the instruments since the last ClearTranscript, in order.
    std::vector<Received> Transcript() {
        // Log lines read "hh:mm:ss.mmm 0001234 RX <command>".
        std::vector<Received> out;
        for (const auto& line : RawLog()) {
            const size_t serialAt = line.find(' ');
            if (serialAt == std::string::npos || line.compare(serialAt + 8, 4, " RX ") != 0) continue;
            const std::string text = line.substr(serialAt + 12);
            if (text.starts_with("<") || text.starts_with("control request")) continue;
            out.push_back({std::stoi(line.substr(serialAt + 1, 7)), text});
        }
        return out;
    }
    std::vector<std::string> CommandsOf(int serial) {
        std::vector<std::string> out;
        for (const auto& r : Transcript())
            if (r.serial == serial) out.push_back(r.text);
        return out;
    }
    void ClearTranscript() {
        std::lock_guard lock(logMutex_);
        log_.clear();
    }
    std::vector<std::string> RawLog() {
        std::lock_guard lock(logMutex_);
        return log_;
    }

    platform::testing::ScriptedMessageBox box;
    platform::testing::ManualClock clock;
    HookedPump pump{&clock};

private:
    std::string root_;
    std::optional<std::string> savedXdgDataHome_;
    std::unique_ptr<kmsim::SimServer> server_;
    std::vector<kmsim::MeterHandle> handles_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
    std::function<void(const std::string&)> onLine_;
};

}  // namespace simtest
