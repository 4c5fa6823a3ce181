// The bar monitor's arithmetic and reading logic without a toolkit: the scale of each bar in
// pixels, the zero lines, the bar slots across the graph, the dotted grid, the peak marks, the
// channel panel row, and what one pass's four items do to the bars' live marks, peaks and value
// texts. The window (frmMoniBar) only paints what this decides.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"

constexpr int kBars = 4;
// The graph spans ten divisions, five above and five below its centre.
constexpr int kBarDivisions = 10;

constexpr uint32_t kPeakMaxColor = 0x8000FF;
constexpr uint32_t kPeakMinColor = 0xFF8000;
// A peak beyond the picture is marked at the edge in this colour.
constexpr uint32_t kPeakEdgeColor = 0x00FFFF;

// The value texts of a bar's value label besides numbers.
inline constexpr const char* kBarUnusedText = "unused";
inline constexpr const char* kBarLostText = "---";

// Round to the nearest whole pixel, halves to the even neighbour; values beyond the 32-bit range
// (or not a number) end up at the nearest end of it, so an absurd scale never wraps around.
int32_t RoundPixel(double v);

// Pixels per physical unit: (picture height - 4) / (Full * 10). A Full of 0 (possible only from an
// edited configuration file) has no scale: the bar stays flat on its zero line.
float BarPxPerUnit(int pictureHeight, float full);
// Shift of a bar's zero line: Full * Offset / 2 * pxPerUnit, positive downwards.
int32_t BarOffsetPx(float full, int32_t offset, float pxPerUnit);
int32_t BarCentreY(int pictureHeight);

// Horizontal extents of the four bars: 21 equal slots, a one-slot gap at both ends and between
// the bars, each bar four slots wide.
struct BarSpan {
    int32_t left = 0;
    int32_t right = 0;
    bool operator==(const BarSpan&) const = default;
};
std::array<BarSpan, kBars> BarSpans(int pictureWidth);
// Whether the spans lie inside a picture of that width, left to right, none sharing a column.
bool BarSpansApart(const std::array<BarSpan, kBars>& spans, int pictureWidth);

// The y of the dotted grid lines: the centre, then centre - i * division and centre + i * division
// for i = 1..4 (the division is (height - 4) / 10). The grid ignores the offset.
std::vector<int32_t> BarGridLines(int pictureHeight);

// The y at which a value ends on its bar (its fraction kept). It is clamped to one pixel beyond the
// picture, which paints the same but keeps huge values within what a drawing call can take.
double BarEndY(int32_t centreY, int32_t offsetPx, float value, float pxPerUnit, int pictureHeight);

// A peak mark: the line's y and colour. Inside the picture in kPeakMaxColor/kPeakMinColor; a peak
// beyond the picture (a peak never set included) at the edge in kPeakEdgeColor.
struct BarPeakMark {
    double y = 0;
    uint32_t color = 0;
    bool operator==(const BarPeakMark&) const = default;
};
BarPeakMark BarPeak(float peak, bool isMax, int32_t centreY, int32_t offsetPx, float pxPerUnit, int pictureHeight);

// Left edges of the four channel panels: centred under the four quarters of the graph when the
// graph is at least rowWidth wide, else packed side by side from the graph's left edge.
std::array<int32_t, kBars> BarPanelLefts(int graphLeft, int graphWidth, int panelWidth, int rowWidth);

// The bar window's state between passes: live marks, peaks and the value label texts.
class MoniBarState {
public:
    enum class Item { Live, Unused, Lost };

    // What one pass decided.
    struct Frame {
        bool disconnectAll = false;  // MoniDisConnect and nothing else
        std::array<Item, kBars> item{};
        std::array<float, kBars> value{};  // 0 for bars without a reading
        std::array<bool, kBars> lostNow{};  // bar k was live and has just lost its instrument
        bool draw = false;                 // at least one bar is live: draw the bars
    };

    // setInitMoniNum: every bar live again. Peaks stay.
    void Apply();
    // "Clear": every peak back to its start value.
    void ClearPeaks();
    // One pass: items[k] is bar k's field or "*"; slots and channels say whose settings convert
    // each reading. Updates live marks, peaks and value texts.
    Frame Take(const std::vector<std::string>& items, const std::array<int32_t, kBars>& slots,
               const std::array<int32_t, kBars>& channels);
    // MoniDisConnect: true when a bar was live (all are cleared and show kBarLostText now).
    bool DisconnectAll();
    // MoniLblDisconnect: true when bar k was live (it is cleared and shows kBarLostText now).
    bool DisconnectBar(int k);

    std::array<bool, kBars> barLive{true, true, true, true};
    std::array<float, kBars> maxValue{-1e10f, -1e10f, -1e10f, -1e10f};
    std::array<float, kBars> minValue{1e10f, 1e10f, 1e10f, 1e10f};
    // What each bar's value label reads ("" until the first pass).
    std::array<std::string, kBars> valueText;
};
