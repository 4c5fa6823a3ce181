// The X-Y monitor's arithmetic without a toolkit: the square graph's side, the point of a Y and an
// X value, and what one pass's pair of fields means for each axis.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "monitors/MoniWaveLogic.h"

// The graph is a square: the smaller of the room below (client height - top - 16) and the room
// left of the 96-pixel label column (client width - left - 96).
int32_t XYGraphSide(int clientWidth, int clientHeight, int graphLeft, int graphTop);

// Item 0 is the Y axis, item 1 the X axis.
struct XYScale {
    std::array<float, 2> pxPerUnit{};  // Y: (height - 4) / (Full(0) * 10); X: (width - 4) / (Full(1) * 10)
    int32_t centreX = 0;
    int32_t centreY = 0;
    std::array<int32_t, 2> offsetPx{};
};
XYScale MakeXYScale(int width, int height, const std::array<float, 2>& full, const std::array<int32_t, 2>& offset);
// y = centreY - Y * pxPerUnit(0) + offsetPx(0); x = centreX + X * pxPerUnit(1) + offsetPx(1).
struct XYPoint {
    float x = 0;
    float y = 0;
};
XYPoint XYPointOf(float yValue, float xValue, const XYScale& scale);

// One axis's field of a pass.
enum class XYField {
    Lost,     // "*": its instrument holds no connected slot
    Reading,  // a live reading
    Unused,   // "------": the instrument does not use the channel (plotted as 0)
    Error,    // anything else (plotted as 0)
};
XYField ClassifyXYField(const std::string& item);
