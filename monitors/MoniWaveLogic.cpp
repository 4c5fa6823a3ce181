/*
 * Holds the pure arithmetic and drawing helpers of the wave and X-Y monitors. WaveScale maps
 * values to pixel rows, WaveTimeAxis turns elapsed time into scroll, and further helpers compute
 * the baseline and peaks and draw grids on a platform::Picture. TraceColumns lets a scrolled trace
 * picture be updated by column runs. RoundPx is the rounding behind the pixel results, so derived
 * coordinates saturate instead of overflowing. TraceColumns reads a whole picture in rebuild. Each
 * scroll is then followed by a scan of the redrawn columns, which appends to the same runs_ the
 * scroll filled. A column not of one-run form invalidates the spans.
 */
#include "monitors/MoniWaveLogic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/NumberText.h"
#include "core/mdlTables.h"

int32_t RoundPx(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    // nearbyint rounds in the current floating-point mode before clamping. Converting an
    // out-of-range double to int32_t is undefined, which the clamp prevents.
    return static_cast<int32_t>(std::clamp(std::nearbyint(v), lo, hi));
}

float PxPerUnit(int pixels, float full) {
    if (full == 0.0f) return 0.0f;
    // Four pixels of the side are left unused. For example, a 404-pixel side with full 1 gives 400
    // / 10 = 40 pixels per unit.
    return static_cast<float>((pixels - 4) / (static_cast<double>(full) * 10.0));
}

int32_t OffsetPx(float full, int32_t offset, float pxPerUnit) {
    // With full 2, offset 1 and 40 pixels per unit, 2 * 1 / 2 * 40 gives 40 pixels.
    return RoundPx(static_cast<double>(full) * offset / 2.0 * pxPerUnit);
}

double ZeroShiftValue(float full, int32_t position) { return static_cast<double>(full) * position / 2.0; }

std::string ZeroShiftText(float full, int32_t position) { return GeneralText(ZeroShiftValue(full, position)); }

WaveScale MakeWaveScale(int width, int height, float full, int32_t offset) {
    WaveScale s;
    s.pxPerUnit = PxPerUnit(height, full);
    // Half-to-even rounding puts the centre of a 405-pixel width at 202.
    s.centreX = RoundPx(width / 2.0);
    s.centreY = RoundPx(height / 2.0);
    s.offsetPx = OffsetPx(full, offset, s.pxPerUnit);
    return s;
}

float WaveY(double v, const WaveScale& scale, int32_t basePx) {
    // Rows grow downward, so the value is subtracted to draw larger values higher up.
    return static_cast<float>(static_cast<double>(scale.centreY) + scale.offsetPx + basePx -
                              v * static_cast<double>(scale.pxPerUnit));
}

float ClampTraceY(float y) {
    if (std::isnan(y)) return 0.0f;
    // Keeps later float-to-integer drawing and ClipSegment within a finite range.
    return std::clamp(y, -1'000'000.0f, 1'000'000.0f);
}

WaveTimeAxis::Step WaveTimeAxis::advance(int64_t nowMs, int32_t spanMs, int width) {
    Step step;
    // The first sample only records the time and scrolls nothing.
    if (firstSample) {
        lastTime = nowMs;
        firstSample = false;
        step.started = true;
        return step;
    }
    // A 64-bit monotonic count never wraps; a gap longer than any picture width is cut so that
    // the whole-pixel count stays a small number (the picture has scrolled out either way).
    const double elapsed = static_cast<double>(std::max<int64_t>(0, nowMs - lastTime));
    // lastTime is not moved here; taken() or resume() does that. A spanMs of 0 or less gives no
    // scroll.
    double f = spanMs > 0 ? elapsed / spanMs * width : 0.0;
    f = std::min(f, 1e9);
    int32_t shift = RoundPx(f);
    // Example: with span 10000 ms, width 500 and 30 ms steps, f is 1.5 each time. Shifts of 2, 2
    // and then 1 follow as the carry reaches -1.5 and is paid back. The carry stays within [-1,
    // 1].
    scrollCarry += static_cast<float>(f - shift);
    if (scrollCarry > 1.0f) {
        shift += 1;
        scrollCarry -= 1.0f;
    } else if (scrollCarry < -1.0f) {
        shift -= 1;
        scrollCarry += 1.0f;
    }
    step.shiftPx = shift;
    return step;
}

int32_t BaselinePx(float pxPerUnit, int32_t baseSum, int32_t count, int16_t range, int16_t excitation, float coeff) {
    if (count <= 0) return 0;
    // The mean is taken in pixels before the range and excitation steps, each of which rounds
    // again.
    int32_t px = RoundPx(static_cast<double>(pxPerUnit) * baseSum / count);
    switch (range) {
        // These range codes take a tenth of the pixel baseline.
        case 8: case 9: case 10: case 11: case 20: case 21: case 22: case 23:
            px = RoundPx(px / 10.0);
            break;
        default:
            break;
    }
    if (excitation == 1) px = RoundPx(static_cast<double>(px) * 4);
    return RoundPx(static_cast<double>(coeff) * px);
}

PeakChange UpdatePeaks(float v, float& maxValue, float& minValue) {
    PeakChange c;
    // Same else rule as the numeric monitor: one reading moves at most one peak.
    if (v > maxValue) {
        maxValue = v;
        c.max = true;
    } else if (v < minValue) {
        minValue = v;
        c.min = true;
    }
    return c;
}

PeakMark PeakStripMark(float y, int height, uint32_t colour) {
    // A y in [-0.5, 0) is also pinned to row 0 in the beyond colour, although it would round onto
    // row 0.
    if (y < 0.0f) return {0, kBeyondStripColour};
    if (y > static_cast<float>(height - 1)) return {height - 1, kBeyondStripColour};
    return {RoundPx(y), colour};
}

std::array<int32_t, 4> GridSteps(int size) {
    std::array<int32_t, 4> d{};
    // For a 404-pixel side, s is 40.4 and the steps are 40, 81, 121 and 162.
    const float s = static_cast<float>(size) / 10.0f;
    for (int i = 1; i <= 4; ++i) d[static_cast<size_t>(i - 1)] = RoundPx(static_cast<double>(s) * i);
    return d;
}

bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                 double bottom) {
    // Liang-Barsky: the part of the segment inside the box, as fractions t0..t1 of its length.
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0.0, t1 = 1.0;
    // The four entries stand for the left, right, top and bottom edges.
    const std::array<double, 4> p{-dx, dx, -dy, dy};
    const std::array<double, 4> q{x1 - left, right - x1, y1 - top, bottom - y1};
    for (size_t i = 0; i < 4; ++i) {
        // A segment parallel to an edge lies wholly outside it when q is negative.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // An entering edge raises t0 and a leaving edge lowers t1. Entering after having left
        // means the segment misses the box.
        if (p[i] < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    if (std::isnan(t0) || std::isnan(t1)) return false;
    // The start is saved because x1 and y1 are overwritten before the end point is computed from
    // them.
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx;
    y1 = oy + t0 * dy;
    x2 = ox + t1 * dx;
    y2 = oy + t1 * dy;
    return true;
}

int TimeScaleIndex(float speed) { return std::clamp(RoundPx(speed), 0, kTimeScaleCount - 1); }

PreviewPoint PreviewSinePoint(int k, int sw, int sh, float divisor) {
    const int32_t cy = RoundPx(sh / 2.0);
    PreviewPoint p;
    // x stays a double so neighbouring points are not merged onto one column.
    p.x = static_cast<double>(k) * sw / kPreviewSinePoints;
    // A divisor of 0 draws a flat line on the middle row.
    const double amplitude = divisor != 0.0f ? sh / static_cast<double>(divisor) : 0.0;
    p.y = RoundPx(amplitude * std::sin(k * 6.28 / 360.0) * -1.0 + cy);
    return p;
}

// Draws only the division lines and restores the solid style; DrawCentreLines adds the centre
// lines.
void DrawDivisionGrid(platform::Picture& p, int32_t cx, int32_t cy, uint32_t grid) {
    const int W = p.width(), H = p.height();
    p.setDrawStyle(platform::DrawStyle::Dot);
    // Vertical lines use the width's steps and horizontal lines the height's steps.
    for (int32_t d : GridSteps(W)) {
        p.line(cx - d, 0, cx - d, H, grid);
        p.line(cx + d, 0, cx + d, H, grid);
    }
    for (int32_t d : GridSteps(H)) {
        p.line(0, cy - d, W, cy - d, grid);
        p.line(0, cy + d, W, cy + d, grid);
    }
    p.setDrawStyle(platform::DrawStyle::Solid);
}

void DrawGridWithin(platform::Picture& p, int32_t cx, int32_t cy, uint32_t grid, uint32_t gnd, PixelArea area) {
    const int W = p.width(), H = p.height();
    // The area is cut to the picture.
    const int right = std::min(area.right, W - 1), bottom = std::min(area.bottom, H - 1);
    // Every line starts at the picture's left or top edge, so a dot period starts at each multiple of
    // 6: widened back to one, the lines drawn from there put every dot where the whole lines do. A
    // pixel of the widened part that the grid or a centre line takes is drawn again with it, the
    // centre lines last, as the whole drawing leaves it.
    const int left = std::max(area.left, 0) / 6 * 6, top = std::max(area.top, 0) / 6 * 6;
    // An empty area, or one lying wholly outside the picture, draws nothing.
    if (left > right || top > bottom) return;
    p.setDrawStyle(platform::DrawStyle::Dot);
    const auto down = [&](int32_t x, uint32_t colour) {
        if (x >= left && x <= right) p.line(x, top, x, bottom, colour);
    };
    const auto across = [&](int32_t y, uint32_t colour) {
        if (y >= top && y <= bottom) p.line(left, y, right, y, colour);
    };
    for (int32_t d : GridSteps(W)) {
        down(cx - d, grid);
        down(cx + d, grid);
    }
    for (int32_t d : GridSteps(H)) {
        across(cy - d, grid);
        across(cy + d, grid);
    }
    // The centre lines come last so they cover the grid where the two meet.
    across(cy, gnd);
    down(cx, gnd);
    p.setDrawStyle(platform::DrawStyle::Solid);
}

void DrawCentreLines(platform::Picture& p, int32_t cx, int32_t cy, uint32_t gnd) {
    p.setDrawStyle(platform::DrawStyle::Dot);
    p.line(0, cy, p.width(), cy, gnd);
    p.line(cx, 0, cx, p.height(), gnd);
    p.setDrawStyle(platform::DrawStyle::Solid);
}

bool TraceColumnSpans(const uint32_t* bits, std::ptrdiff_t stride, int left, int right, int height, uint32_t back,
                      uint32_t trace, RowSpan* spans) {
    const int n = right - left + 1;
    // Resetting makes a column without a trace pixel end empty; the max covers n of 0 or less.
    std::fill(spans, spans + std::max(n, 0), RowSpan{});
    // Pixels i..end-1 of row y, one by one.
    const auto take = [&](const uint32_t* row, int y, int i, int end) {
        for (; i < end; ++i) {
            if (row[i] == back) continue;
            if (row[i] != trace) return false;
            RowSpan& span = spans[i];
            // A trace pixel extends the span only directly below its bottom row; a gap means a
            // second run.
            if (span.empty())
                span = {y, y};
            else if (span.bottom == y - 1)
                span.bottom = y;
            else
                return false;  // a second run
        }
        return true;
    };
    // Nearly all of a trace's pixels are back: each eight of a row are looked at together first.
    constexpr int kGroup = 8;
    for (int y = 0; y < height; ++y) {
        // stride counts pixels, not bytes.
        const uint32_t* row = bits + stride * y + left;
        int i = 0;
        for (; i + kGroup <= n; i += kGroup) {
            uint32_t other = 0;
            // The XOR sum is zero only when all eight pixels equal back, so only groups holding
            // another pixel go through take.
            for (int k = 0; k < kGroup; ++k) other |= row[i + k] ^ back;
            if (other != 0 && !take(row, y, i, i + kGroup)) return false;
        }
        // The last n % 8 pixels of the row, one by one.
        if (!take(row, y, i, n)) return false;
    }
    return true;
}

bool TraceColumns::rebuild(const uint32_t* bits, std::ptrdiff_t stride, int width, int height, uint32_t back,
                           uint32_t trace) {
    width_ = width;
    height_ = height;
    back_ = back;
    trace_ = trace;
    // The scan inside rebuild starts from all-empty spans, so runs_ ends up holding every trace
    // run of the picture; the next scroll clears them.
    spans_.assign(static_cast<size_t>(std::max(width, 0)), RowSpan{});
    valid_ = width > 0 && height > 0;
    runs_.clear();
    if (valid_) scan(bits, stride, 0, width - 1);
    return valid_;
}

void TraceColumns::addChanges(int x, RowSpan was, RowSpan now) {
    // Example: was 10..20 and now 15..30 overlap. Rows 10..14 go back and rows 21..30 become
    // trace.
    if (was.empty() || now.empty() || was.bottom < now.top || now.bottom < was.top) {
        // Apart (or one of them none): the old run goes, the new one comes.
        if (!was.empty()) runs_.push_back({x, was.top, was.bottom, back_});
        if (!now.empty()) runs_.push_back({x, now.top, now.bottom, trace_});
        return;
    }
    // Overlapping: only the ends differ, going back where the old run reached further, else to
    // the trace.
    if (was.top != now.top)
        runs_.push_back({x, std::min(was.top, now.top), std::max(was.top, now.top) - 1, was.top < now.top ? back_ : trace_});
    if (was.bottom != now.bottom)
        runs_.push_back({x, std::min(was.bottom, now.bottom) + 1, std::max(was.bottom, now.bottom),
                         was.bottom > now.bottom ? back_ : trace_});
}

const std::vector<platform::ColumnRun>& TraceColumns::scroll(int shift) {
    runs_.clear();
    // Column x takes the span of column x + shift. The last shift columns keep their old spans
    // until scan reads them.
    for (int x = 0; x + shift < width_; ++x) {
        RowSpan& span = spans_[static_cast<size_t>(x)];
        const RowSpan now = spans_[static_cast<size_t>(x + shift)];
        addChanges(x, span, now);
        span = now;
    }
    return runs_;
}

const std::vector<platform::ColumnRun>& TraceColumns::scan(const uint32_t* bits, std::ptrdiff_t stride, int left,
                                                           int right) {
    // Columns outside the picture are ignored.
    left = std::max(left, 0);
    right = std::min(right, width_ - 1);
    if (!valid_ || left > right) return runs_;
    scanned_.resize(static_cast<size_t>(right - left + 1));
    // On failure the spans of this range stay as they were and holds() reports false from then on.
    if (!TraceColumnSpans(bits, stride, left, right, height_, back_, trace_, scanned_.data())) {
        valid_ = false;
        return runs_;
    }
    for (int x = left; x <= right; ++x) {
        RowSpan& span = spans_[static_cast<size_t>(x)];
        const RowSpan now = scanned_[static_cast<size_t>(x - left)];
        addChanges(x, span, now);
        span = now;
    }
    return runs_;
}
