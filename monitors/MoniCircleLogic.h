// The circle monitor's geometry and reading logic without a toolkit: the 270-degree dial from the
// scale start at 6 o'clock clockwise to the scale end at 3 o'clock, its ticks, needle, peak and
// end marks, the indicator box in the free quarter, the scale labels, and the window's state
// between readings. The window (frmMoniCircle) only paints what this computes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint32_t kDialMaxColor = 0x8000FF;
constexpr uint32_t kDialMinColor = 0xFF8000;
constexpr uint32_t kDialEndColor = 0x00FFFF;  // a peak beyond the scale, at the end stop
constexpr uint32_t kDialRimColor = 0x808080;

// This value of pi, not a more precise one: the dial's angles are computed with it.
constexpr double kDialRadPerDeg = 3.141592654 / 180;

// Degrees along the scale per unit: 270 / (Full - Offset). Equal ends (possible only from an edited
// configuration file) give 0 instead of a division by zero; every value but the one at both ends is
// then out of range.
float DialDegPerUnit(float full, int32_t offset);

struct DialGeometry {
    int32_t centreX = 0;
    int32_t centreY = 0;
    int32_t radius = 0;
};
// Half the picture's width and height, and a radius 4 pixels inside half the width.
DialGeometry MakeDialGeometry(int pictureWidth, int pictureHeight);
// The side of the square dial for a client area: the smaller of the room below and right of the
// dial's top left corner, each to the nearest pixel.
int32_t DialSide(int clientWidth, int clientHeight, int dialLeft, int dialTop);

struct DialPoint {
    double x = 0;
    double y = 0;
};
struct DialLine {
    DialPoint from, to;
};

// Where a value lies on the scale.
enum class DialRange { Inside, AboveEnd, BelowStart };
DialRange ClassifyDialValue(float value, float full, int32_t offset);

// The screen angle of a value inside the scale: (d + 90) degrees in radians, d = (value - Offset) *
// degPerUnit degrees along the scale (y grows downwards: 90 degrees is 6 o'clock).
double DialAngle(float value, int32_t offset, float degPerUnit);
// The point at distance rho from the centre at screen angle theta.
DialPoint DialAt(const DialGeometry& g, double rho, double theta);
// The radial segment from rho1 to rho2 at screen angle theta.
DialLine DialRadial(const DialGeometry& g, double rho1, double rho2, double theta);

// The needle at angle theta: a 2-pixel part from 0.2 to 0.7 of the radius, a 1-pixel part from 0.7
// to the radius.
struct DialNeedle {
    DialLine thick, thin;
};
DialNeedle NeedleAt(const DialGeometry& g, double theta);
// The needle lying on an end stop: horizontal to the right for the scale end, straight down for the
// scale start.
DialNeedle NeedleOnStop(const DialGeometry& g, DialRange stop);

// A peak mark: a radial line from 0.2 of the radius to the radius at the peak's angle in its colour,
// or, for a peak beyond the scale, the end mark at that stop in kDialEndColor.
struct DialPeakMark {
    DialLine line;
    uint32_t color = 0;
};
DialPeakMark DialPeak(const DialGeometry& g, float peak, bool isMax, float full, int32_t offset, float degPerUnit);

// The indicator box in the free quarter: its outline, and the area a frame fills (a value inside
// the scale fills from one pixel further in than an out-of-range one).
struct DialBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};
DialBox IndicatorOutline(const DialGeometry& g);
DialBox IndicatorFill(const DialGeometry& g, bool outOfRange);

// The ticks: 31 minor ones every 9 degrees from radius - 5 to the radius, 7 major ones every
// 45 degrees from radius - 6 to radius - 1; angles counter-clockwise from 3 o'clock.
std::vector<DialLine> MinorTicks(const DialGeometry& g);
std::vector<DialLine> MajorTicks(const DialGeometry& g);

// The scale labels: the start, one third, two thirds and the end. The thirds are computed in double
// precision, written in the general form with up to 15 digits and cut to 10 characters.
struct DialScaleTexts {
    std::string start, oneThird, twoThirds, end;
};
DialScaleTexts DialScaleLabels(float full, int32_t offset);

// The circle window's state between readings.
class MoniCircleState {
public:
    // setInitMoniNum: live again. Peaks stay.
    void Apply() { moniLive = true; }
    // "Clear".
    void ClearPeaks();
    // A live value: marks the window live and holds its peaks.
    void Take(float value);
    // MoniDisConnect: true when the window was live (it paints its disconnect display now).
    bool Disconnect();

    bool moniLive = true;
    float maxValue = -1e10f;
    float minValue = 1e10f;
};
