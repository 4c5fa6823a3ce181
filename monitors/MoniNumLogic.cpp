/*
 * Turns each converted reading of the numeric monitor into what its window must repaint, and
 * supplies the value text and font-size searches its layout uses. MoniNumState carries the peaks,
 * the running sum and count of the current averaging block, the caution colours and the live flag
 * between calls. Apply restarts the block and colours, Take feeds one field, and Disconnect marks
 * the window dead until Take sees a live value again. Colours chosen at the end of one block reach
 * the window only with the next drawn block, through colorPending.
 */
#include "monitors/MoniNumLogic.h"

#include <algorithm>

#include "core/NumberText.h"
#include "core/mdlTables.h"
#include "monitors/mdlMonitor.h"

std::string NumValueText(float v, int32_t point) {
    // An edited configuration file cannot reach past the table: it is range-checked at load.
    const auto p = static_cast<size_t>(std::clamp<int32_t>(point, 0, kDigitFormatCount - 1));
    std::string text = FormatNumber(v, gDigitFormat[p]);
    // Only strictly positive values get a sign; zero and negatives keep the formatter's own text.
    if (v > 0) text = "+" + text;
    // The added "+" counts toward the ten characters, so a positive value whose formatted text is
    // exactly ten characters long reads "Overflow".
    if (text.size() > 10) return "Overflow";
    return text;
}

void MoniNumState::Apply(const MoniNumSet& record) {
    curBack = static_cast<uint32_t>(record.Back);
    curFore = static_cast<uint32_t>(record.Fore);
    moniSum = 0;
    moniCount = 0;
    isNormal = true;
    colorPending = false;
    moniLive = true;
}

void MoniNumState::ClearPeaks() {
    maxValue = -1e10f;
    minValue = 1e10f;
}

bool MoniNumState::Disconnect() {
    // Returning false on a repeated call lets the caller paint the disconnect display once per
    // live period.
    if (!moniLive) return false;
    moniLive = false;
    return true;
}

NumReading MoniNumState::Take(const std::string& field, std::optional<float> value, const MoniNumSet& record) {
    NumReading out;
    if (!value) {
        // Neither kind touches the block, the peaks or the live flag.
        out.kind = field == kUnusedField ? NumReading::Kind::Unused : NumReading::Kind::Ignored;
        return out;
    }
    out.kind = NumReading::Kind::Live;
    moniLive = true;
    const float v = *value;
    // Because of the else, after ClearPeaks a first value of 5 raises only the maximum; a later 3
    // then sets the minimum.
    if (v > maxValue) {
        maxValue = v;
        out.maxChanged = true;
    } else if (v < minValue) {
        minValue = v;
        out.minChanged = true;
    }
    // A new decimal point forces both peak texts to be rewritten in the new format.
    if (record.Point != lastPoint) out.maxChanged = out.minChanged = true;
    moniSum += static_cast<double>(v);
    // With Speed 3 the counts 0, 1 and 2 only add to the sum, and the fourth reading draws the
    // mean of 4 values. A Speed of 0 or less draws every reading.
    if (record.Speed > static_cast<float>(moniCount)) {
        ++moniCount;
    } else {
        out.draw = true;
        out.average = static_cast<float>(moniSum / static_cast<double>(moniCount + 1));
        moniSum = 0;
        moniCount = 0;
        // The colours decided by the previous block apply to this drawing.
        if (colorPending) {
            out.applyColors = true;
            colorPending = false;
        }
        // These are the colours in effect before this block's own caution check.
        out.back = curBack;
        out.fore = curFore;
        if (record.CvalOnOff != kFalse) {
            // The band is open, so an average equal to CvalDown or CvalUp counts as outside.
            const bool inside = record.CvalDown < out.average && out.average < record.CvalUp;
            // Only a crossing sets colorPending; staying on one side changes nothing.
            if (isNormal && !inside) {
                isNormal = false;
                curBack = static_cast<uint32_t>(record.CBack);
                curFore = static_cast<uint32_t>(record.CFore);
                colorPending = true;
            } else if (!isNormal && inside) {
                isNormal = true;
                curBack = static_cast<uint32_t>(record.Back);
                curFore = static_cast<uint32_t>(record.Fore);
                colorPending = true;
            }
        }
    }
    lastPoint = record.Point;
    return out;
}

int FitFontSize(int start, int target, int tolerance, const std::function<int(int)>& measure, int minSize,
                int maxSize) {
    int size = std::clamp(start, minSize, maxSize);
    int lastDirection = 0;
    for (int steps = 0; steps < 2 * (maxSize - minSize + 1); ++steps) {
        const int m = measure(size);
        int direction = 0;
        // A measure below the band steps up and one above it steps down.
        if (target - tolerance > m) direction = 1;
        else if (target + tolerance < m) direction = -1;
        if (direction == 0) return size;
        // Stepped over the band: the sizes of this font jump by more than the tolerance.
        if (lastDirection != 0 && direction != lastDirection) return direction < 0 ? size - 1 : size;
        const int next = size + direction;
        // At a limit the nearest allowed size is kept even though it misses the band.
        if (next < minSize || next > maxSize) return size;
        size = next;
        lastDirection = direction;
    }
    return size;
}

int LargestSizeWithin(int start, int limit, const std::function<int(int size)>& measure) {
    int size = std::max(1, start);
    while (size > 1 && measure(size) > limit) --size;
    return size;
}
