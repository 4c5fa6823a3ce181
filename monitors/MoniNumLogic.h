// The numeric monitor's reading logic without a toolkit: averaging blocks, peak hold, the caution
// band with its one-block-late colours, the value and peak texts, and the font-size search its
// layout runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/mdlGlobal.h"

// "+" & Format(v, pattern of `point` decimals) for v > 0, else Format(v, pattern) (0 without a
// sign, negatives with their "-"); "Overflow" when that is longer than 10 characters.
std::string NumValueText(float v, int32_t point);

// What the window has to paint after one reading.
struct NumReading {
    enum class Kind { Ignored, Unused, Live };
    Kind kind = Kind::Ignored;
    bool draw = false;         // a block completed: draw `average`
    float average = 0;
    bool applyColors = false;  // before drawing, the value picture and the unit box take back/fore
    uint32_t back = 0, fore = 0;
    bool maxChanged = false;   // lblMaxMoni to be rewritten
    bool minChanged = false;   // lblMinMoni to be rewritten
};

// The numeric monitor's state between readings.
class MoniNumState {
public:
    // setInitMoniNum: normal colours, averaging restarted, caution state normal, live. Peaks stay.
    void Apply(const MoniNumSet& record);
    // "Clear": both peaks back to their start values.
    void ClearPeaks();
    // One reading field; value is its converted value (nullopt when the field is no reading).
    NumReading Take(const std::string& field, std::optional<float> value, const MoniNumSet& record);
    // MoniDisConnect: true when the window was live (and paints its disconnect display now).
    bool Disconnect();

    float maxValue = -1e10f;
    float minValue = 1e10f;
    bool isNormal = true;
    int32_t moniCount = 0;
    double moniSum = 0;
    bool moniLive = true;
    uint32_t curBack = 0, curFore = 0;
    bool colorPending = false;
    int32_t lastPoint = 0;
};

// The font-size search of the numeric window: from `start`, one point at a time, until measure(size)
// lies within target ± tolerance. It always ends: at a step that crosses the band in the other
// direction (a font whose sizes jump by more than the band), at the size limits, or after a bounded
// number of steps; the size reached is returned.
int FitFontSize(int start, int target, int tolerance, const std::function<int(int size)>& measure,
                int minSize = 1, int maxSize = 400);

// The largest size from `start` down (not below 1) whose measure(size) is at most `limit`: a font
// made smaller until what it needs fits.
int LargestSizeWithin(int start, int limit, const std::function<int(int size)>& measure);
