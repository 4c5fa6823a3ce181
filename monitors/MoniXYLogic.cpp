/*
 * Computes the X-Y monitor's square graph side and per-axis scale and point positions on top of
 * the wave helpers PxPerUnit, OffsetPx and RoundPx, and sorts each axis field of a pass.
 */
#include "monitors/MoniXYLogic.h"

#include "monitors/mdlMonitor.h"

int32_t XYGraphSide(int clientWidth, int clientHeight, int graphLeft, int graphTop) {
    const int32_t a = clientHeight - graphTop - 16;
    const int32_t b = clientWidth - graphLeft - 96;
    // Example: a 600 x 500 client with the graph at (10, 20) gives a = 464 and b = 494, so the
    // side is 464.
    return b < a ? b : a;
}

XYScale MakeXYScale(int width, int height, const std::array<float, 2>& full, const std::array<int32_t, 2>& offset) {
    XYScale s;
    s.pxPerUnit[0] = PxPerUnit(height, full[0]);
    s.pxPerUnit[1] = PxPerUnit(width, full[1]);
    s.centreX = RoundPx(width / 2.0);
    s.centreY = RoundPx(height / 2.0);
    for (size_t i = 0; i < 2; ++i) s.offsetPx[i] = OffsetPx(full[i], offset[i], s.pxPerUnit[i]);
    return s;
}

XYPoint XYPointOf(float yValue, float xValue, const XYScale& s) {
    XYPoint p;
    // Y is subtracted because rows grow downward, while X is added.
    p.y = static_cast<float>(s.centreY) - yValue * s.pxPerUnit[0] + static_cast<float>(s.offsetPx[0]);
    p.x = static_cast<float>(s.centreX) + xValue * s.pxPerUnit[1] + static_cast<float>(s.offsetPx[1]);
    return p;
}

XYField ClassifyXYField(const std::string& item) {
    // The order matters: "*" first, then anything ParseReadingField accepts, then kUnusedField,
    // and anything else is Error.
    if (item == "*") return XYField::Lost;
    if (ParseReadingField(item)) return XYField::Reading;
    if (item == kUnusedField) return XYField::Unused;
    return XYField::Error;
}
