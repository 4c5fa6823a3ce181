// The wave monitor's arithmetic without a toolkit: the vertical scale and zero level, the time axis
// that scrolls the trace by wall-clock time, the zero-cancel baseline, the peak strip's marks, the
// grid positions and the clipping that keeps a far-off trace segment cheap to draw. The X-Y
// monitor shares the scale, grid and clipping pieces.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ColumnRun.h"
#include "platform/Picture.h"

// Rounding to the nearest whole number, a half to the even neighbour; values beyond the 32-bit
// range (or not a number) give the nearest end (0 for not a number), so a wild scale never faults.
int32_t RoundPx(double v);

// Pixels per physical unit over a picture side of `pixels` spanning ten divisions of `full`:
// (pixels - 4) / (full * 10). A scale of 0 (only from an edited configuration file) has no
// defined scale; it maps every value onto the zero level instead of dividing by zero.
float PxPerUnit(int pixels, float full);
// The shift of the zero level in pixels: full * offset / 2 * pxPerUnit, rounded.
int32_t OffsetPx(float full, int32_t offset, float pxPerUnit);
// The value at the centre line for a slider position: full * position / 2, in double precision
// from the single-precision full (0.2 at position 1 reads 0.100000001490116), and its text.
double ZeroShiftValue(float full, int32_t position);
std::string ZeroShiftText(float full, int32_t position);

struct WaveScale {
    float pxPerUnit = 0;
    int32_t centreX = 0;
    int32_t centreY = 0;
    int32_t offsetPx = 0;
};
WaveScale MakeWaveScale(int width, int height, float full, int32_t offset);
// y(v) = centreY + offsetPx + basePx - v * pxPerUnit, in double precision, kept as a float.
float WaveY(double v, const WaveScale& scale, int32_t basePx);
// The trace's y limited to +-1,000,000 pixels (a not-a-number y lies on the zero level).
float ClampTraceY(float y);

// The time axis: how far the trace moves for a sample taken at `nowMs`. One picture width stands
// for spanMs milliseconds whatever the rate of the readings; fractions of a pixel are carried and
// paid out once they pass a whole pixel either way.
class WaveTimeAxis {
public:
    struct Step {
        bool started = false;  // this sample only started the time base
        int32_t shiftPx = 0;   // whole pixels to scroll (drawn when >= 1)
    };
    Step advance(int64_t nowMs, int32_t spanMs, int width);
    // After an apply: the next sample starts the time base again.
    void restart() { firstSample = true; }
    // After "PAUSE" is released: the time spent paused is not scrolled.
    void resume(int64_t nowMs) { lastTime = nowMs; }
    // The sample was handled (drawn or too close to the last one): the next one measures from now.
    void taken(int64_t nowMs) { lastTime = nowMs; }

    bool firstSample = true;
    int64_t lastTime = 0;
    float scrollCarry = 0;
};

// The zero-cancel baseline in pixels from the sum of the 20 captured readings (before conversion),
// rounded after each step: the mean times pxPerUnit, a tenth on ranges 8..11 and 20..23, four
// times on 0.5 V excitation (code 1), times the coefficient.
int32_t BaselinePx(float pxPerUnit, int32_t baseSum, int32_t count, int16_t range, int16_t excitation, float coeff);
constexpr int32_t kBaselineReadings = 20;

// Peak hold: a value above the maximum raises it, else one below the minimum lowers it.
struct PeakChange {
    bool max = false;
    bool min = false;
};
PeakChange UpdatePeaks(float v, float& maxValue, float& minValue);
constexpr float kPeakMaxStart = -1E10f;
constexpr float kPeakMinStart = 1E10f;

// Where a peak marker lands on a strip of `height` rows: its own row in its own colour inside the
// strip, else the nearest edge row in yellow.
struct PeakMark {
    int row = 0;
    uint32_t colour = 0;
};
PeakMark PeakStripMark(float y, int height, uint32_t colour);
constexpr uint32_t kMaxMarkColour = 0x8000FF;
constexpr uint32_t kMinMarkColour = 0xFF8000;
constexpr uint32_t kBeyondStripColour = 0xFFFF;

// The four grid distances from the centre on a side of `size` pixels: (size / 10 * i) rounded.
std::array<int32_t, 4> GridSteps(int size);

// Cuts the segment (x1, y1)-(x2, y2) to the box [left, right] x [top, bottom]; false when nothing
// of it lies inside. Drawing a segment to a point a million pixels away would otherwise walk every
// one of those pixels.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                 double bottom);

// The time-scale index of a record's Speed (rounded, limited to the table).
int TimeScaleIndex(float speed);

// The sine of the settings dialog's colour preview, point k of 1750 on a picture of sw x sh
// pixels with amplitude divisor d: x = k * sw / 1750, y = ((sh / d) * sin(k * 6.28 / 360) * -1 + cy)
// rounded, cy the rounded middle row. About 4.9 periods, starting upwards at the centre.
constexpr int kPreviewSinePoints = 1750;
struct PreviewPoint {
    double x = 0;
    int32_t y = 0;
};
PreviewPoint PreviewSinePoint(int k, int sw, int sh, float divisor);

// The dotted grid of a trace picture: four division lines each side of the centre (cx, cy) in both
// directions, the picture edges being the fifth; then the dotted centre lines. The line style is
// solid again afterwards. The monitor windows and the previews of their settings dialogs share it.
void DrawDivisionGrid(platform::Picture& p, int32_t cx, int32_t cy, uint32_t grid);
void DrawCentreLines(platform::Picture& p, int32_t cx, int32_t cy, uint32_t gnd);
// Columns left..right and rows top..bottom of a picture, all included.
struct PixelArea {
    int left = 0, top = 0, right = -1, bottom = -1;
};
// The grid and then the centre lines as DrawDivisionGrid and DrawCentreLines draw them, only in the
// part of the picture that holds `area`: where the picture already shows the grid over what lies
// under it, everywhere but in `area`, it then shows the whole drawing.
void DrawGridWithin(platform::Picture& p, int32_t cx, int32_t cy, uint32_t grid, uint32_t gnd, PixelArea area);

// Rows top..bottom of one column, both included; none when bottom < top.
struct RowSpan {
    int top = 0, bottom = -1;
    bool empty() const { return bottom < top; }
    bool operator==(const RowSpan&) const = default;
};

// The rows of each of columns left..right of a picture `height` rows high (rows `stride` pixels
// apart) that hold `trace`, into spans[0..right-left]: whether each of those columns holds `back`
// in all its other rows and those rows are one run. The rows are read in order, a picture's
// memory from start to end.
bool TraceColumnSpans(const uint32_t* bits, std::ptrdiff_t stride, int left, int right, int height, uint32_t back,
                      uint32_t trace, RowSpan* spans);

// A scrolling trace's picture held as, for each column, the span of its trace rows: all a scroll
// changes in a column is where its span and that of the column it takes over differ, so the
// picture can be scrolled by writing those rows alone.
class TraceColumns {
public:
    // Reads a whole width x height picture (rows `stride` pixels apart): whether every column is
    // `back` but for at most one run of `trace`, the picture the spans can stand for.
    bool rebuild(const uint32_t* bits, std::ptrdiff_t stride, int width, int height, uint32_t back, uint32_t trace);
    void invalidate() { valid_ = false; }
    bool valid() const { return valid_; }
    // Whether the spans stand for a picture of this size in these colours.
    bool holds(int width, int height, uint32_t back, uint32_t trace) const {
        return valid_ && width == width_ && height == height_ && back == back_ && trace == trace_;
    }
    // The picture scrolled `shift` columns left (0 < shift < width): the runs (of the trace's or
    // the back value) that make each column left of the last `shift` what the column `shift` to its
    // right was. The last `shift` columns are then to be drawn anew and scan()ned.
    const std::vector<platform::ColumnRun>& scroll(int shift);
    // Reads columns left..right again after drawing on them, adding to the scroll's runs those by
    // which they differ from what they held: all the runs are then what the picture changed by.
    // A column not of the trace's form leaves the spans standing for nothing (and the runs are not
    // all the change).
    const std::vector<platform::ColumnRun>& scan(const uint32_t* bits, std::ptrdiff_t stride, int left, int right);

private:
    // The runs that turn column x from span `was` into span `now`.
    void addChanges(int x, RowSpan was, RowSpan now);

    std::vector<RowSpan> spans_, scanned_;
    std::vector<platform::ColumnRun> runs_;
    int width_ = 0, height_ = 0;
    uint32_t back_ = 0, trace_ = 0;
    bool valid_ = false;
};
