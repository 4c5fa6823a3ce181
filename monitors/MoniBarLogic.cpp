/*
 * Turns picture sizes and scale settings into pixel positions, and turns each pass's four reading
 * items into bar states. The free functions are pure: BarPxPerUnit and BarOffsetPx feed BarEndY
 * and BarPeak, while BarSpans, BarGridLines and BarPanelLefts lay out the picture. MoniBarState
 * carries the live marks, peaks and label texts from one Take to the next. ClearPeaks, Apply and
 * the two Disconnect calls change that state between passes.
 */
#include "monitors/MoniBarLogic.h"

#include <cmath>
#include <limits>

#include "core/NumberText.h"
#include "monitors/mdlMonitor.h"

// std::nearbyint follows the current rounding mode, which rounds halves to the even neighbour by
// default. For example, 2.5 gives 2 and 3.5 gives 4.
int32_t RoundPixel(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    if (v <= lo) return std::numeric_limits<int32_t>::min();
    if (v >= hi) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::nearbyint(v));
}

// For example, a height of 204 and a Full of 2 give a span of 20 and (204 - 4) / 20 = 10 pixels
// per unit. The 4 pixels are kept clear of the picture's edges.
float BarPxPerUnit(int pictureHeight, float full) {
    const float span = full * static_cast<float>(kBarDivisions);
    if (span == 0.0f || !std::isfinite(span)) return 0.0f;
    return static_cast<float>(pictureHeight - 4) / span;
}

// For example, a Full of 2, an Offset of 1 and 10 pixels per unit give 2 * 1 / 2 * 10 = 10 pixels
// down.
int32_t BarOffsetPx(float full, int32_t offset, float pxPerUnit) {
    return RoundPixel(static_cast<double>(full) * offset / 2 * pxPerUnit);
}

int32_t BarCentreY(int pictureHeight) { return RoundPixel(pictureHeight / 2.0); }

// Each left edge is built on the previous bar's rounded right edge, so rounding carries from bar
// to bar. For example, a width of 210 gives slots of 10 and spans 10..50, 60..100, 110..150 and
// 160..200.
std::array<BarSpan, kBars> BarSpans(int pictureWidth) {
    const float slot = static_cast<float>(pictureWidth) / 21.0f;
    std::array<BarSpan, kBars> spans{};
    for (int k = 0; k < kBars; ++k) {
        const double left = k == 0 ? static_cast<double>(slot) : slot + static_cast<double>(spans[k - 1].right);
        spans[k].left = RoundPixel(left);
        spans[k].right = RoundPixel(4.0 * slot + spans[k].left);
    }
    return spans;
}

bool BarSpansApart(const std::array<BarSpan, kBars>& spans, int pictureWidth) {
    int32_t free = 0;  // the first column no span to the left takes
    for (const BarSpan& s : spans) {
        if (s.left < free || s.right < s.left || s.right >= pictureWidth) return false;
        free = s.right + 1;
    }
    return true;
}

// For example, a height of 204 gives a division of 20 and a centre of 102. The nine lines are then
// 102, 82, 122, 62, 142, 42, 162, 22 and 182.
std::vector<int32_t> BarGridLines(int pictureHeight) {
    const float division = static_cast<float>(pictureHeight - 4) / static_cast<float>(kBarDivisions);
    const int32_t centre = BarCentreY(pictureHeight);
    std::vector<int32_t> lines{centre};
    for (int i = 1; i <= 4; ++i) {
        const int32_t step = RoundPixel(static_cast<double>(division) * i);
        lines.push_back(centre - step);
        lines.push_back(centre + step);
    }
    return lines;
}

double BarEndY(int32_t centreY, int32_t offsetPx, float value, float pxPerUnit, int pictureHeight) {
    const double y = static_cast<double>(centreY) + offsetPx - static_cast<double>(value) * pxPerUnit;
    // A NaN value, for example one multiplied by a zero scale, lands on the zero line.
    if (std::isnan(y)) return static_cast<double>(centreY) + offsetPx;
    if (y < -1.0) return -1.0;
    if (y > pictureHeight) return pictureHeight;
    return y;
}

// The start values of ±1e10 map far outside the picture, so a peak that was never set is drawn at
// an edge. A NaN y passes both range tests and ends at row 0.
BarPeakMark BarPeak(float peak, bool isMax, int32_t centreY, int32_t offsetPx, float pxPerUnit, int pictureHeight) {
    const double y = static_cast<double>(centreY) + offsetPx - static_cast<double>(peak) * pxPerUnit;
    const double bottom = pictureHeight - 1;
    if (y > bottom) return {bottom, kPeakEdgeColor};
    if (y < 0 || std::isnan(y)) return {0, kPeakEdgeColor};
    return {y, isMax ? kPeakMaxColor : kPeakMinColor};
}

// For example, a graph 400 wide at left 0 with 80-wide panels gives quarters of 100 and lefts 10,
// 110, 210 and 310.
std::array<int32_t, kBars> BarPanelLefts(int graphLeft, int graphWidth, int panelWidth, int rowWidth) {
    std::array<int32_t, kBars> lefts{};
    if (graphWidth >= rowWidth) {
        const double quarter = graphWidth / 4.0;
        for (int k = 0; k < kBars; ++k) lefts[k] = RoundPixel(graphLeft + quarter * k + quarter / 2 - panelWidth / 2.0);
    } else {
        lefts[0] = graphLeft;
        for (int k = 1; k < kBars; ++k) lefts[k] = lefts[k - 1] + panelWidth;
    }
    return lefts;
}

void MoniBarState::Apply() { barLive = {true, true, true, true}; }

void MoniBarState::ClearPeaks() {
    maxValue.fill(-1e10f);
    minValue.fill(1e10f);
}

MoniBarState::Frame MoniBarState::Take(const std::vector<std::string>& items, const std::array<int32_t, kBars>& slots,
                                       const std::array<int32_t, kBars>& channels) {
    Frame f;
    // Items missing from a short list become empty strings, which are neither the unused field nor
    // "*".
    auto itemOf = [&](int k) -> std::string { return k < static_cast<int>(items.size()) ? items[k] : std::string(); };

    bool allUnused = true, allLost = true;
    for (int k = 0; k < kBars; ++k) {
        const std::string item = itemOf(k);
        if (item == kUnusedField) valueText[k] = kBarUnusedText;
        allUnused = allUnused && item == kUnusedField;
        allLost = allLost && item == "*";
    }
    // Neither this branch nor the unused loop below touches barLive, so a bar's live mark survives
    // a pass that is all unused or all lost.
    if (allUnused || allLost) {
        f.disconnectAll = true;
        return f;
    }

    for (int k = 0; k < kBars; ++k) {
        const std::string item = itemOf(k);
        if (item == kUnusedField) {
            f.item[k] = Item::Unused;
            continue;
        }
        // A reading whose slot is unknown cannot be converted: that bar has no instrument.
        const auto value = ReadingToValue(item, slots[k], channels[k]);
        if (!value) {
            f.item[k] = Item::Lost;
            f.lostNow[k] = DisconnectBar(k);
            continue;
        }
        f.item[k] = Item::Live;
        f.value[k] = *value;
        barLive[k] = true;
        // The comparisons are exclusive. A value that raises the maximum is not compared with the
        // minimum in the same pass, so the first value after ClearPeaks sets only the maximum.
        if (*value > maxValue[k])
            maxValue[k] = *value;
        else if (*value < minValue[k])
            minValue[k] = *value;
        valueText[k] = GeneralText(*value);
    }
    // Bars that are unused keep their live mark from earlier passes, so they count toward draw
    // too.
    for (bool live : barLive) f.draw = f.draw || live;
    return f;
}

// The false return for an already disconnected window lets the caller skip repainting the same
// display again.
bool MoniBarState::DisconnectAll() {
    bool any = false;
    for (bool live : barLive) any = any || live;
    if (!any) return false;
    barLive.fill(false);
    valueText.fill(kBarLostText);
    return true;
}

bool MoniBarState::DisconnectBar(int k) {
    if (k < 0 || k >= kBars || !barLive[k]) return false;
    barLive[k] = false;
    valueText[k] = kBarLostText;
    return true;
}
