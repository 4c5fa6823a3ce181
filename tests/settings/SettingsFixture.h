// Records for the settings tests: the defaults every instrument slot starts with, and three
// instrument slots of known models.
#pragma once

#include <gtest/gtest.h>

#include "core/mdlGlobal.h"
#include "core/mdlTables.h"

namespace settingstest {

constexpr int32_t kSerial5568 = 1000001;  // slot 1, KM-5568
constexpr int32_t kSerial5534 = 1000002;  // slot 2, KM-5534a
constexpr int32_t kSerialLost = 1000003;  // slot 3, disconnected
constexpr int32_t kSerialNone = 1000004;  // in no slot

// The settings an instrument slot holds after start-up.
inline MeterInfo DefaultRecord() { return MeterInfo{}; }

// The reply buffer as the command layer keeps it: the line, NUL, LF and blanks (80 in all).
inline std::string Buffer(const std::string& line) {
    std::string b = line + std::string(1, '\0') + "\n";
    b.resize(80, ' ');
    return b;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitTables();
        gMeters = {};
        for (int slot = 1; slot <= kScratchSlot; ++slot) gMeters[slot] = DefaultRecord();
        gMeters[1].SerialNo = kSerial5568;
        gMeters[1].DevIndex = 1;
        gMeters[1].MeterType = 2;
        gMeters[2].SerialNo = kSerial5534;
        gMeters[2].DevIndex = 2;
        gMeters[2].MeterType = 1;
        gMeters[3].SerialNo = kSerialLost;
        gMeters[3].DevIndex = -1;
        gMeters[3].MeterType = 2;
    }
};

}  // namespace settingstest
