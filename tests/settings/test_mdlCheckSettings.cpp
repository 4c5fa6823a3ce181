/*
 * Tests the settings check against the limit tables. Each case starts from the default record,
 * changes one or two fields, and compares the returned code. Some cases also check PreArea,
 * because CheckSettings can rewrite it: a PreArea of 10 with one channel and DataSize 9 comes back
 * as 11. A second test checks that the per-channel check reports the first failing channel with
 * its code, and channel 0 for tests that belong to no channel. A third test runs through every
 * mode, sampling and size and requires the sampling-limit error exactly where the minimum-sampling
 * table says the sampling is too fast.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "SettingsFixture.h"
#include "core/mdlCheckSettings.h"

namespace {

using namespace settingstest;

// One row of the table: a change applied to a fresh default record, the code expected back, and
// optionally the PreArea expected after the check.
struct CheckCase {
    const char* name;
    std::function<void(MeterInfo&)> change;
    int16_t code;
    // Any negative value skips the PreArea comparison; only rows that give a value of 0 or more
    // are checked.
    int16_t preAreaAfter = -1;  // -1: not looked at
};

// The base fixture runs InitTables and fills gMeters before each test, so the limit tables the
// check reads are ready.
class CheckSettingsTest : public SettingsTest {};

TEST_F(CheckSettingsTest, CodesOverTheLimitTables) {
    // NaN levels and coefficients must be refused (codes 6 and 11), even though every comparison
    // with NaN is false.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Code 0 means valid. The last row breaks the channel mode and a unit at once and expects 1,
    // the lower of the two codes.
    const std::vector<CheckCase> cases = {
        {"defaults are valid", [](MeterInfo&) {}, 0, 0},
        {"channel mode 3", [](MeterInfo& m) { m.ChMode = 3; }, 1},
        {"channel mode -1", [](MeterInfo& m) { m.ChMode = -1; }, 1},
        {"range 200 ue on an unmeasured channel", [](MeterInfo& m) { m.ChMode = 0; m.Range[4] = 0; }, 2},
        {"range 30000 ue", [](MeterInfo& m) { m.Range[2] = 7; }, 2},
        {"range 2000.0 mV", [](MeterInfo& m) { m.Range[2] = 23; }, 0},
        {"filter 8", [](MeterInfo& m) { m.Filter[3] = 8; }, 3},
        {"trigger mode 3", [](MeterInfo& m) { m.TrigMode = 3; }, 4},
        {"slope 3", [](MeterInfo& m) { m.TrigSlope[4] = 3; }, 5},
        {"levels -100 and +100", [](MeterInfo& m) { m.TrigLevel[1] = -100; m.TrigLevel[2] = 100; }, 0},
        {"level 100.1", [](MeterInfo& m) { m.TrigLevel[2] = 100.1f; }, 6},
        {"level not a number", [nan](MeterInfo& m) { m.TrigLevel[1] = nan; }, 6},
        {"sampling 17", [](MeterInfo& m) { m.Sampling = 17; }, 7},
        {"pre-area 12", [](MeterInfo& m) { m.PreArea = 12; }, 8},
        {"data size 24", [](MeterInfo& m) { m.DataSize = 24; }, 9},
        {"unit 38", [](MeterInfo& m) { m.Unit[4] = 38; }, 10},
        {"coefficients of exactly +-9999999", [](MeterInfo& m) { m.Coeff[1] = 9999999; m.Coeff[2] = -9999999; }, 0},
        {"coefficient 0.00001", [](MeterInfo& m) { m.Coeff[1] = 0.00001f; }, 0},
        {"coefficient 1E+07", [](MeterInfo& m) { m.Coeff[1] = 1e7f; }, 11},
        {"coefficient -0.000005", [](MeterInfo& m) { m.Coeff[3] = -0.000005f; }, 11},
        {"coefficient not a number", [nan](MeterInfo& m) { m.Coeff[2] = nan; }, 11},
        {"4 channels, 5 usec", [](MeterInfo& m) { m.Sampling = 0; m.DataSize = 23; }, 12},
        {"4 channels, 10 usec", [](MeterInfo& m) { m.Sampling = 1; m.DataSize = 23; }, 12},
        {"1 channel, 5 usec, 32K", [](MeterInfo& m) { m.ChMode = 0; m.Sampling = 0; m.DataSize = 5; }, 12},
        {"1 channel, 5 usec, 64K", [](MeterInfo& m) { m.ChMode = 0; m.Sampling = 0; m.DataSize = 6; }, 0},
        {"1 channel, 512K, 100(99) % becomes Max",
         [](MeterInfo& m) { m.ChMode = 0; m.DataSize = 9; m.PreArea = 10; }, 0, 11},
        {"1 channel, 512K, 60 %", [](MeterInfo& m) { m.ChMode = 0; m.DataSize = 9; m.PreArea = 6; }, 13, 6},
        {"1 channel, 3M, 50 % from a file", [](MeterInfo& m) { m.ChMode = 0; m.DataSize = 12; m.PreArea = 5; }, 0, 5},
        {"4 channels, 1M, Max", [](MeterInfo& m) { m.DataSize = 10; m.PreArea = 11; }, 0, 11},
        {"4 channels, 512K, 20 %", [](MeterInfo& m) { m.DataSize = 9; m.PreArea = 2; }, 13},
        {"4 channels, 1M, 10 % passes the Max-only limit", [](MeterInfo& m) { m.DataSize = 10; m.PreArea = 1; }, 0, 1},
        {"balance 2", [](MeterInfo& m) { m.Balance[2] = 2; }, 14},
        {"excitation 3", [](MeterInfo& m) { m.Excitation[4] = 3; }, 15},
        {"two faults report the lower code", [](MeterInfo& m) { m.ChMode = 7; m.Unit[1] = 40; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each row, so that one row's change, or the PreArea rewrite the check may
        // make, never carries into the next row.
        MeterInfo m = DefaultRecord();
        c.change(m);
        EXPECT_EQ(CheckSettings(m), c.code);
        // PreArea is read after the check, so this sees any value CheckSettings wrote back.
        if (c.preAreaAfter >= 0) {
            EXPECT_EQ(m.PreArea, c.preAreaAfter);
        }
    }
}

// The refusal of a window names the channel a per-channel test failed on: the first failing one,
// also when the channel mode does not measure it.
TEST_F(CheckSettingsTest, TheFirstFailingChannelComesWithItsCode) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Like CheckCase, but with the channel the refusal should name in place of a PreArea.
    struct Case {
        const char* name;
        std::function<void(MeterInfo&)> change;
        int16_t code;
        int channel;
    };
    const std::vector<Case> cases = {
        {"valid", [](MeterInfo&) {}, kSettingsValid, 0},
        {"filter of channel 4 in one-channel mode",
         [](MeterInfo& m) {
             // One-channel mode does not measure channel 4, yet a bad filter there is still
             // reported with channel 4.
             m.ChMode = 0;
             m.Filter[4] = -1;
         },
         kFilterError, 4},
        {"ranges of channels 3 and 2",
         [](MeterInfo& m) {
             // Channels 3 and 2 both fail, and the row expects channel 2, the lower-numbered one,
             // even though channel 3 is changed first.
             m.Range[3] = -1;
             m.Range[2] = 0;
         },
         kRangeError, 2},
        {"level of channel 3", [nan](MeterInfo& m) { m.TrigLevel[3] = nan; }, kTrigLevelError, 3},
        {"coefficient of channel 2", [](MeterInfo& m) { m.Coeff[2] = 0.0f; }, kCoeffError, 2},
        {"excitation of channel 4", [](MeterInfo& m) { m.Excitation[4] = -1; }, kExcitationError, 4},
        {"data size belongs to no channel", [](MeterInfo& m) { m.DataSize = -1; }, kDataSizeError, 0},
        {"sampling against the data size", [](MeterInfo& m) { m.Sampling = 0; }, kSamplingLimitError, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeterInfo m = DefaultRecord();
        c.change(m);
        // Unlike CheckSettings, this returns a code together with a channel number.
        const SettingsCheckResult result = CheckSettingsOfChannels(m);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.channel, c.channel);
    }
}

// The sampling test reads the data-size table; it must agree with the sampling table the window
// offers its lists from, for every combination.
TEST_F(CheckSettingsTest, SamplingTestAgreesWithTheMinimumSamplingTable) {
    // Covers the full product of modes, samplings and data sizes, so every entry of
    // gMinSamplingTable is checked once.
    for (int16_t mode = 0; mode < kChModeCount; ++mode)
        for (int16_t sampling = 0; sampling < kSamplingCount; ++sampling)
            for (int16_t size = 0; size < kDataSizeCount; ++size) {
                MeterInfo m = DefaultRecord();
                m.ChMode = mode;
                m.Sampling = sampling;
                m.DataSize = size;
                // A sampling index below the table's minimum is too fast. Index 0 is 5 usec and 1
                // is 10 usec, so a lower index is a shorter interval.
                const bool tooFast = sampling < gMinSamplingTable[size][mode];
                // Only whether the code is the sampling-limit error is compared; any other code
                // counts as not too fast.
                EXPECT_EQ(CheckSettings(m) == kSamplingLimitError, tooFast)
                    << "mode " << mode << " sampling " << sampling << " size " << size;
            }
}

}  // namespace
