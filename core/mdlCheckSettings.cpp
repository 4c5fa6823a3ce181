/*
 * Validates the settings part of a MeterInfo record, test by test in the order of
 * SettingsCheckCode, and stops at the first failure. For per-channel tests it also reports the
 * first failing channel. Index tests on ChMode, Sampling, DataSize and PreArea come before the
 * table lookups that use those fields as indexes. The one field it may rewrite is PreArea.
 */
#include "core/mdlCheckSettings.h"

#include <algorithm>
#include <array>

#include "core/mdlTables.h"

namespace {

// The strain and voltage ranges of 1000, 2000, 5000, 10000, 20000, 1000.0 and 2000.0; the other
// range indexes exist in the tables but no instrument measures with them.
constexpr std::array<int16_t, 14> kValidRanges = {2, 3, 4, 5, 6, 10, 11, 14, 15, 16, 17, 18, 22, 23};

// A trigger level must lie within ±100, inclusive.
constexpr float kLevelLimit = 100.0f;
constexpr float kCoeffLimit = 9999999.0f;
// Coefficients closer to zero than this fail: 0.000005 fails, while −0.00001 passes.
constexpr float kCoeffSmallest = 0.00001f;
constexpr int16_t kPreAreaFull = 10;  // "100(99) %"
constexpr int16_t kPreAreaMax = 11;   // "Max"

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The first channel whose value fails, 0 when none does.
template <typename T, typename Pred>
int FirstChannel(const ChannelArray<T>& a, Pred bad) {
    // Channels are numbered from 1, so the arrays are read at 1..kChannels.
    for (int ch = 1; ch <= kChannels; ++ch)
        if (bad(a[ch])) return ch;
    return 0;
}

// Written so that a NaN fails as well.
bool LevelBad(float v) { return !(v >= -kLevelLimit && v <= kLevelLimit); }
bool CoeffBad(float c) { return !(c >= -kCoeffLimit && c <= kCoeffLimit) || (c > -kCoeffSmallest && c < kCoeffSmallest); }

}  // namespace

SettingsCheckResult CheckSettingsOfChannels(MeterInfo& r) {
    int ch = 0;
    if (!InRange(r.ChMode, 0, kChModeCount - 1)) return {kChModeError};
    if ((ch = FirstChannel(r.Range, [](int16_t v) {
             return std::find(kValidRanges.begin(), kValidRanges.end(), v) == kValidRanges.end();
         })))
        return {kRangeError, ch};
    if ((ch = FirstChannel(r.Filter, [](int16_t v) { return !InRange(v, 0, kFilterCount - 1); })))
        return {kFilterError, ch};
    if (!InRange(r.TrigMode, 0, kTrigModeCount - 1)) return {kTrigModeError};
    if ((ch = FirstChannel(r.TrigSlope, [](int16_t v) { return !InRange(v, 0, kSlopeCount - 1); })))
        return {kTrigSlopeError, ch};
    if ((ch = FirstChannel(r.TrigLevel, LevelBad))) return {kTrigLevelError, ch};
    if (!InRange(r.Sampling, 0, kSamplingCount - 1)) return {kSamplingError};
    if (!InRange(r.PreArea, 0, kPreAreaCount - 1)) return {kPreAreaError};
    if (!InRange(r.DataSize, 0, kDataSizeCount - 1)) return {kDataSizeError};
    if ((ch = FirstChannel(r.Unit, [](int16_t v) { return !InRange(v, 0, kUnitCount - 1); })))
        return {kUnitError, ch};
    if ((ch = FirstChannel(r.Coeff, CoeffBad))) return {kCoeffError, ch};

    // Both indexes were range-checked above. A negative entry fails every data size for that
    // sampling and channel mode.
    const int32_t minDataSize = gMinDataSizeTable[r.Sampling][r.ChMode];
    if (minDataSize < 0 || r.DataSize < minDataSize) return {kSamplingLimitError};

    // With a table limit of 9, PreArea 10 becomes 11 and passes, 11 is kept, and any other value
    // above 9 fails with code 13.
    if (r.PreArea > gMaxPreAreaTable[r.DataSize][r.ChMode]) {
        if (r.PreArea == kPreAreaFull) r.PreArea = kPreAreaMax;
        else if (r.PreArea != kPreAreaMax)
            return {kPreAreaLimitError};
    }

    // Balance takes only 0 or 1.
    if ((ch = FirstChannel(r.Balance, [](int16_t v) { return !InRange(v, 0, 1); })))
        return {kBalanceError, ch};
    if ((ch = FirstChannel(r.Excitation, [](int16_t v) { return !InRange(v, 0, kExcitCount - 1); })))
        return {kExcitationError, ch};
    return {kSettingsValid};
}

int16_t CheckSettings(MeterInfo& r) {
    // The channel is dropped; the first failing code is all that is returned.
    return CheckSettingsOfChannels(r).code;
}
