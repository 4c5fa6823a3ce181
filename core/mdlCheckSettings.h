// Validation of the settings part of an instrument record, before it is sent to an instrument,
// stored in gMeters or saved to a file.
#pragma once

#include <cstdint>

#include "core/mdlGlobal.h"

// The validation code: 0 valid, otherwise the number of the first test that failed. The message
// of code n is text 314 + n (code 15 has none).
enum SettingsCheckCode : int16_t {
    kSettingsValid = 0,
    kChModeError = 1,
    kRangeError = 2,
    kFilterError = 3,
    kTrigModeError = 4,
    kTrigSlopeError = 5,
    kTrigLevelError = 6,
    kSamplingError = 7,
    kPreAreaError = 8,
    kDataSizeError = 9,
    kUnitError = 10,
    kCoeffError = 11,
    kSamplingLimitError = 12,  // sampling against the channel mode and data size
    kPreAreaLimitError = 13,   // pre-trigger area against the data size
    kBalanceError = 14,
    kExcitationError = 15,
};

// Runs the tests in code order and returns at the first failure. Every channel is tested whatever
// the channel mode. The only field it changes is PreArea: 10 ("100(99) %") beyond the limit of
// the data size becomes 11 ("Max").
int16_t CheckSettings(MeterInfo& record);

// The first failure with the channel it was found on: 1..4 for the tests of a channel's setting
// (range, filter, slope, level, unit, coefficient, balance, excitation), 0 for the others.
struct SettingsCheckResult {
    int16_t code = kSettingsValid;
    int channel = 0;
};
SettingsCheckResult CheckSettingsOfChannels(MeterInfo& record);
