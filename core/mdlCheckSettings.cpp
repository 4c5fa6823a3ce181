#include "core/mdlCheckSettings.h"

#include <algorithm>
#include <array>

#include "core/mdlTables.h"

namespace {

// The strain and voltage ranges of 1000, 2000, 5000, 10000, 20000, 1000.0 and 2000.0; the other
// range indexes exist in the tables but no instrument measures with them.
constexpr std::array<int16_t, 14> kValidRanges = {2, 3, 4, 5, 6, 10, 11, 14, 15, 16, 17, 18, 22, 23};

constexpr float kLevelLimit = 100.0f;
constexpr float kCoeffLimit = 9999999.0f;
constexpr float kCoeffSmallest = 0.00001f;
constexpr int16_t kPreAreaFull = 10;  // "100(99) %"
constexpr int16_t kPreAreaMax = 11;   // "Max"

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

template <typename T, typename Pred>
bool AnyChannel(const ChannelArray<T>& a, Pred bad) {
    for (int ch = 1; ch <= kChannels; ++ch)
        if (bad(a[ch])) return true;
    return false;
}

// Written so that a NaN fails as well.
bool LevelBad(float v) { return !(v >= -kLevelLimit && v <= kLevelLimit); }
bool CoeffBad(float c) { return !(c >= -kCoeffLimit && c <= kCoeffLimit) || (c > -kCoeffSmallest && c < kCoeffSmallest); }

}  // namespace

int16_t CheckSettings(MeterInfo& r) {
    if (!InRange(r.ChMode, 0, kChModeCount - 1)) return kChModeError;
    if (AnyChannel(r.Range, [](int16_t v) { return std::find(kValidRanges.begin(), kValidRanges.end(), v) == kValidRanges.end(); }))
        return kRangeError;
    if (AnyChannel(r.Filter, [](int16_t v) { return !InRange(v, 0, kFilterCount - 1); })) return kFilterError;
    if (!InRange(r.TrigMode, 0, kTrigModeCount - 1)) return kTrigModeError;
    if (AnyChannel(r.TrigSlope, [](int16_t v) { return !InRange(v, 0, kSlopeCount - 1); })) return kTrigSlopeError;
    if (AnyChannel(r.TrigLevel, LevelBad)) return kTrigLevelError;
    if (!InRange(r.Sampling, 0, kSamplingCount - 1)) return kSamplingError;
    if (!InRange(r.PreArea, 0, kPreAreaCount - 1)) return kPreAreaError;
    if (!InRange(r.DataSize, 0, kDataSizeCount - 1)) return kDataSizeError;
    if (AnyChannel(r.Unit, [](int16_t v) { return !InRange(v, 0, kUnitCount - 1); })) return kUnitError;
    if (AnyChannel(r.Coeff, CoeffBad)) return kCoeffError;

    const int32_t minDataSize = gMinDataSizeTable[r.Sampling][r.ChMode];
    if (minDataSize < 0 || r.DataSize < minDataSize) return kSamplingLimitError;

    if (r.PreArea > gMaxPreAreaTable[r.DataSize][r.ChMode]) {
        if (r.PreArea == kPreAreaFull) r.PreArea = kPreAreaMax;
        else if (r.PreArea != kPreAreaMax) return kPreAreaLimitError;
    }

    if (AnyChannel(r.Balance, [](int16_t v) { return !InRange(v, 0, 1); })) return kBalanceError;
    if (AnyChannel(r.Excitation, [](int16_t v) { return !InRange(v, 0, kExcitCount - 1); })) return kExcitationError;
    return kSettingsValid;
}
