/*
 * Computes the dial's layout and marks from the picture size and the Full and Offset settings, and
 * keeps the circle window's live mark and peaks. DialDegPerUnit and DialAngle map a value to a
 * screen angle. ClassifyDialValue decides whether the needle or a peak goes on the arc or onto a
 * stop, through NeedleAt or NeedleOnStop and through DialPeak. The ticks, indicator box and labels
 * depend only on the geometry and the settings.
 */
#include "monitors/MoniCircleLogic.h"

#include <algorithm>
#include <cmath>

#include "core/NumberText.h"
#include "monitors/MoniBarLogic.h"

// For example, a Full of 100 and an Offset of 10 give 270 / 90 = 3 degrees per unit.
float DialDegPerUnit(float full, int32_t offset) {
    const double span = static_cast<double>(full) - offset;
    if (span == 0 || !std::isfinite(span)) return 0.0f;
    return static_cast<float>(270.0 / span);
}

DialGeometry MakeDialGeometry(int pictureWidth, int pictureHeight) {
    return {RoundPixel(pictureWidth / 2.0), RoundPixel(pictureHeight / 2.0), RoundPixel(pictureWidth / 2.0 - 4)};
}

// 16 pixels are kept below the dial and 96 to its right.
int32_t DialSide(int clientWidth, int clientHeight, int dialLeft, int dialTop) {
    return std::min(clientHeight - dialTop - 16, clientWidth - dialLeft - 96);
}

// Both ends count as inside: a value equal to Full or to Offset is drawn on the scale. The end
// test comes first.
DialRange ClassifyDialValue(float value, float full, int32_t offset) {
    if (value > full) return DialRange::AboveEnd;
    if (static_cast<double>(value) < offset) return DialRange::BelowStart;
    return DialRange::Inside;
}

// For example, a value of 40 with an Offset of 10 at 3 degrees per unit gives 90 + 90 = 180
// degrees, which is 9 o'clock. The value Full gives 360 degrees, which is 3 o'clock.
double DialAngle(float value, int32_t offset, float degPerUnit) {
    const double along = (static_cast<double>(value) - offset) * degPerUnit;
    return (along + 90) * kDialRadPerDeg;
}

DialPoint DialAt(const DialGeometry& g, double rho, double theta) {
    return {g.centreX + rho * std::cos(theta), g.centreY + rho * std::sin(theta)};
}

DialLine DialRadial(const DialGeometry& g, double rho1, double rho2, double theta) {
    return {DialAt(g, rho1, theta), DialAt(g, rho2, theta)};
}

DialNeedle NeedleAt(const DialGeometry& g, double theta) {
    return {DialRadial(g, 0.2 * g.radius, 0.7 * g.radius, theta), DialRadial(g, 0.7 * g.radius, g.radius, theta)};
}

namespace {

// Along the stop: right from the centre for the scale end, down for the scale start.
DialLine AlongStop(const DialGeometry& g, DialRange stop, double rho1, double rho2) {
    const double cx = g.centreX, cy = g.centreY;
    if (stop == DialRange::AboveEnd) return {{cx + rho1, cy}, {cx + rho2, cy}};
    return {{cx, cy + rho1}, {cx, cy + rho2}};
}

}  // namespace

DialNeedle NeedleOnStop(const DialGeometry& g, DialRange stop) {
    return {AlongStop(g, stop, 0.2 * g.radius, 0.7 * g.radius), AlongStop(g, stop, 0.7 * g.radius, g.radius)};
}

// The peak start values of ±1e10 fall outside the scale. A maximum that was never set (-1e10)
// therefore lies on the start stop, pointing down.
DialPeakMark DialPeak(const DialGeometry& g, float peak, bool isMax, float full, int32_t offset, float degPerUnit) {
    const DialRange range = ClassifyDialValue(peak, full, offset);
    if (range != DialRange::Inside) return {AlongStop(g, range, 0.2 * g.radius, g.radius), kDialEndColor};
    return {DialRadial(g, 0.2 * g.radius, g.radius, DialAngle(peak, offset, degPerUnit)),
            isMax ? kDialMaxColor : kDialMinColor};
}

// For example, a centre of 100,100 gives the box from 140,133.3 to 166.7,150, which lies in the
// lower right quarter between 3 and 6 o'clock that the arc leaves free.
DialBox IndicatorOutline(const DialGeometry& g) {
    const double cx = g.centreX, cy = g.centreY;
    return {cx + cx / 2.5, cy + cy / 3, cx + cx / 1.5, cy + cy / 2};
}

DialBox IndicatorFill(const DialGeometry& g, bool outOfRange) {
    const DialBox o = IndicatorOutline(g);
    const double inset = outOfRange ? 1 : 2;
    return {o.left + inset, o.top + inset, o.right - 1, o.bottom - 1};
}

namespace {

// The angle is subtracted on y, so the ticks run counter-clockwise from 3 o'clock over 270 degrees
// to 6 o'clock. This is the same arc the needle sweeps clockwise.
std::vector<DialLine> Ticks(const DialGeometry& g, int stepDeg, double rho1, double rho2) {
    std::vector<DialLine> out;
    for (int a = 0; a <= 270; a += stepDeg) {
        const double rad = a * kDialRadPerDeg;
        const double c = std::cos(rad), s = std::sin(rad);
        out.push_back({{g.centreX + rho1 * c, g.centreY - rho1 * s}, {g.centreX + rho2 * c, g.centreY - rho2 * s}});
    }
    return out;
}

std::string CutTo10(std::string s) {
    if (s.size() > 10) s.resize(10);
    return s;
}

}  // namespace

std::vector<DialLine> MinorTicks(const DialGeometry& g) { return Ticks(g, 9, g.radius - 5, g.radius); }
std::vector<DialLine> MajorTicks(const DialGeometry& g) { return Ticks(g, 45, g.radius - 6, g.radius - 1); }

// The start is written as a whole number and the end is not cut. For example, a Full of 100 and an
// Offset of 10 give the labels 10, 40, 70 and 100.
DialScaleTexts DialScaleLabels(float full, int32_t offset) {
    const double span = static_cast<double>(full) - offset;
    return {std::to_string(offset), CutTo10(GeneralText(offset + span / 3)), CutTo10(GeneralText(offset + span / 3 * 2)),
            GeneralText(full)};
}

void MoniCircleState::ClearPeaks() {
    maxValue = -1e10f;
    minValue = 1e10f;
}

// As in the bar monitor, the comparisons are exclusive and a new maximum skips the minimum check.
void MoniCircleState::Take(float value) {
    moniLive = true;
    if (value > maxValue)
        maxValue = value;
    else if (value < minValue)
        minValue = value;
}

bool MoniCircleState::Disconnect() {
    if (!moniLive) return false;
    moniLive = false;
    return true;
}
