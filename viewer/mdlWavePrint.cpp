/*
 * Lays out and draws the printed page of a viewer. PrintFormViewFormatSet turns the printable
 * area, channel count and view width into strip positions. PrintGrid, PrintAxisLabels, PrintChText
 * and PrintTitle draw the frame and texts on a PrintSurface from that geometry. PrintColumnPainter
 * then draws each reduced column of each channel, keeping per-channel last positions and values
 * between calls, so a channel's columns are meant to arrive in order from column 0. A page
 * position outside 32 bits, no channels or a zero full scale ends the page with PrintRunError.
 */
#include "viewer/mdlWavePrint.h"

#include <algorithm>
#include <cmath>

#include "core/NumberText.h"

namespace {

constexpr uint32_t kBlack = 0;

// An empty result from RoundToInt32 becomes PrintRunError, so a position that does not fit in 32
// bits ends the page instead of wrapping.
int32_t Rounded(double v) {
    const auto r = RoundToInt32(v);
    if (!r) throw PrintRunError("a page position does not fit");
    return *r;
}

}  // namespace

PrintGeometry PrintFormViewFormatSet(double scaleWidth, double scaleHeight, int32_t n, int32_t numSamps,
                                     int32_t graphWidth) {
    if (n < 1) throw PrintRunError("no channels to print");
    PrintGeometry g;
    g.channels = n;
    const float W = static_cast<float>(scaleWidth), H = static_cast<float>(scaleHeight);
    const float L = W * 0.1f, R = W * 0.2f, T = H * 0.1f, B = H * 0.1f;
    g.printStripTop.assign(static_cast<size_t>(n), 0);
    g.printCenter.assign(static_cast<size_t>(n), 0);
    g.printStripTop[0] = Rounded(T);
    g.printLeft = Rounded(L);
    g.printGap = 3;
    // Rounded to a multiple of 24 so the 24 grid divisions fall on whole pixels: W = 4800 gives L
    // = 480, R = 960, (4800 − 1440) / 24 = 140, width 3360.
    g.printWidth = Rounded((W - L - R) / 24.0) * 24;
    // A view with fewer samples than the screen graph has pixels fills the same share of the page:
    // 300 samples on a 600-pixel graph with width 3360 gives 1680.
    g.printDataWidth = numSamps < graphWidth && graphWidth > 0
                           ? Rounded(static_cast<double>(numSamps) * g.printWidth / graphWidth)
                           : g.printWidth;
    // The height left after the margins and the 3-pixel gaps between n strips, shared out and
    // forced even: H = 6000, T = B = 600, n = 4 gives floor(4791 / 8) = 598, height 1196.
    g.printStripHeight =
        2 * static_cast<int32_t>(std::floor((static_cast<double>(H) - T - B - (3.0 * n - 3)) / (2.0 * n)));
    for (int32_t i = 1; i < n; ++i) {
        // Each strip starts one strip height plus the 3-pixel gap below the one before.
        g.printStripTop[static_cast<size_t>(i)] = Rounded((g.printStripHeight + 3.0) * i + g.printStripTop[0]);
    }
    for (int32_t i = 0; i < n; ++i) {
        g.printCenter[static_cast<size_t>(i)] =
            Rounded((g.printStripHeight - 1) / 2.0 + i * (g.printStripHeight + 3.0) + g.printStripTop[0]);
    }
    return g;
}

// Pads only on the left: "ab" at width 4 gives "  ab"; a text of width or more characters comes
// back unchanged.
std::string RightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::array<std::string, 3> PrintChannelLines(const PrintPageTexts& t, int32_t ch) {
    const auto i = static_cast<size_t>(ch);
    auto blankIfEmpty = [](const std::string& s) { return s.empty() ? std::string(" ") : s; };
    // The first line opens with 30 blanks because PrintChText draws it from the strip's right
    // edge, not from the caption column.
    return {std::string(30, ' ') + "Ave :" + RightAligned(t.ave[i], 10),
            "Cur1:" + RightAligned(t.curData1[i], 11) + "/" + RightAligned(t.curTime1[i], 10) +
                "   Cur2:" + RightAligned(t.curData2[i], 11) + "/" + RightAligned(t.curTime2[i], 10),
            "Max :" + RightAligned(blankIfEmpty(t.maxDat[i]), 11) + "/" + RightAligned(blankIfEmpty(t.maxCnt[i]), 10) +
                "   Min :" + RightAligned(blankIfEmpty(t.minDat[i]), 11) + "/" +
                RightAligned(blankIfEmpty(t.minCnt[i]), 10)};
}

void PrintGrid(PrintSurface& s, const PrintGeometry& g) {
    const int32_t n = g.channels;
    const double left = g.printLeft, right = g.printLeft + g.printWidth;
    // Every frame starts at the top of strip 0: together they give the outer frame and a line along
    // the bottom of every strip.
    for (int32_t ch = 0; ch < n; ++ch) {
        s.setPen(4, 0);
        s.box(left, g.printStripTop[0], right, g.Bottom(ch), kBlack);
    }
    for (int32_t ch = 0; ch < n; ++ch) {
        s.setPen(1, 0);
        s.line(left, g.printCenter[static_cast<size_t>(ch)], right, g.printCenter[static_cast<size_t>(ch)], kBlack);
    }
    for (int32_t ch = 0; ch < n; ++ch) {
        s.setPen(1, 2);
        // Dotted lines at a quarter and three quarters of each strip's height, measured from the
        // top of strip 0.
        const int32_t e = Rounded(g.printStripHeight / 4.0 + (g.printStripHeight + 3.0) * ch);
        const double y = g.printStripTop[0] + e;
        s.line(left, y, right, y, kBlack);
        s.line(left, y + g.printStripHeight / 2, right, y + g.printStripHeight / 2, kBlack);
    }
    for (int32_t ch = 0; ch < n; ++ch) {
        s.setPen(1, 2);
        // Starts at k = 1 because the frame already draws the left edge; k = 24 lands on the right
        // edge.
        for (int k = 1; k <= 24; ++k) {
            const double x = g.printLeft + k * static_cast<double>(g.printWidth) / 24;
            s.line(x, g.printStripTop[static_cast<size_t>(ch)] + 1, x, g.Bottom(ch) + 1, kBlack);
        }
    }
}

void PrintAxisLabels(PrintSurface& s, const PrintGeometry& g, const PrintPageTexts& t) {
    for (int32_t i = 0; i < g.channels; ++i) {
        const auto k = static_cast<size_t>(i);
        s.setFont(t.fontName, 5);
        // Scale labels end 10 pixels left of the strip: plus full scale at its top, ground centred
        // on its middle, minus full scale ending at its bottom. The unit goes 200 pixels further
        // left, just below the middle.
        s.text(g.printLeft - s.textWidth(t.fsP[k]) - 10, g.printStripTop[k], t.fsP[k]);
        s.text(g.printLeft - s.textWidth(t.gnd[k]) - 10, g.printCenter[k] - s.textHeight(t.gnd[k]) / 2, t.gnd[k]);
        s.text(g.printLeft - s.textWidth(t.fsM[k]) - 10, g.Bottom(i) - s.textHeight(t.fsM[k]), t.fsM[k]);
        s.text(g.printLeft - s.textWidth(t.unit[k]) - 200, g.printCenter[k] + s.textHeight(t.unit[k]), t.unit[k]);
    }
    const double y = g.Bottom(g.channels - 1);
    // Time labels sit under the last strip at quarter steps: the first starts at the left edge,
    // the last ends at 4q, the middle three are centred.
    const int32_t q = Rounded(g.printWidth / 4.0);
    s.text(g.printLeft, y, t.time[0]);
    for (int k = 1; k <= 3; ++k) s.text(g.printLeft + k * q - s.textWidth(t.time[static_cast<size_t>(k)]) / 2, y, t.time[static_cast<size_t>(k)]);
    s.text(g.printLeft + 4 * q - s.textWidth(t.time[4]), y, t.time[4]);
}

// Sets no font, so the texts use whatever font was set last; the 5-point font of PrintAxisLabels
// applies only when PrintTitle has not run in between.
void PrintChText(PrintSurface& s, const PrintGeometry& g, const PrintPageTexts& t) {
    const double x = g.printLeft + g.printWidth + 10;
    for (int32_t i = 0; i < g.channels; ++i) {
        const auto k = static_cast<size_t>(i);
        const auto lines = PrintChannelLines(t, i);
        const double top = g.printStripTop[k];
        s.text(x, top, t.chCap[k]);
        s.text(g.printLeft + g.printWidth, top, lines[0]);
        const double h = s.textHeight(lines[0]);
        s.text(x, top + h, lines[1]);
        s.text(x, top + 2 * h, lines[2]);
    }
}

void PrintTitle(PrintSurface& s, const PrintGeometry& g, const PrintPageTexts& t) {
    s.setFont(t.fontName, 9);
    // The title sits two of its own text heights above strip 0, in 9 point.
    s.text(g.printLeft, g.printStripTop[0] - 2 * s.textHeight(t.title), t.title);
}

PrintColumnPainter::PrintColumnPainter(PrintSurface& s, const PrintGeometry& g, std::vector<float> slopes,
                                       std::vector<float> fullScales, std::vector<float> offsets,
                                       std::vector<uint32_t> colors, int32_t viewSamples)
    : s_(s), g_(g), slopes_(std::move(slopes)), fullScales_(std::move(fullScales)), offsets_(std::move(offsets)),
      colors_(std::move(colors)), samples_(viewSamples) {
    const auto n = static_cast<size_t>(g.channels);
    lastX_.assign(n, 0);
    lastY_.assign(n, 0);
    lastMaxY_.assign(n, 0);
    lastMinY_.assign(n, 0);
    lastMax_.assign(n, 0);
    lastMin_.assign(n, 0);
}

void PrintColumnPainter::printWaveColumn(int32_t ch, int32_t col, int16_t maxDat, int16_t minDat) {
    const auto k = static_cast<size_t>(ch);
    const float slope = slopes_[k];
    const float top = static_cast<float>(g_.printStripTop[k]);
    const float bottom = top + static_cast<float>(g_.printStripHeight);
    if (fullScales_[k] == 0) throw PrintRunError("a channel without a full scale");
    // Pixels per unit, with full scale reaching half the strip less one pixel: height 1196 and
    // full scale 10 give 59.7. The offset shifts the centre by f times its value, and y grows
    // downwards, so larger values are drawn higher; both ends are clamped to the strip.
    const float f = static_cast<float>((g_.printStripHeight - 2) / 2.0 / fullScales_[k]);
    const float centre = static_cast<float>(Rounded(f * offsets_[k] + static_cast<float>(g_.printCenter[k])));
    float yMax = centre - f * static_cast<float>(maxDat) * slope;
    float yMin = centre - f * static_cast<float>(minDat) * slope;
    yMax = std::clamp(yMax, top, bottom);
    yMin = std::clamp(yMin, top, bottom);
    const uint32_t color = colors_[k];
    if (samples_ < g_.printWidth) {
        // Each printed column holds one sample: the samples are joined as a polyline spread over
        // the share of the page that the view fills on the screen.
        if (col > 0) {
            // Only the maximum is used: the sample's x on the spread width, 1680 / 300 × 10 = 56
            // for column 10, joined from the point before.
            const int32_t x = Rounded(static_cast<double>(g_.printDataWidth) / samples_ * col);
            s_.line(g_.printLeft + lastX_[k], lastY_[k], g_.printLeft + x, yMax, color);
            lastX_[k] = x;
        } else {
            lastX_[k] = 0;
        }
        lastY_[k] = yMax;
    } else {
        // One printed column per reduced column, a bar from max to min. When the whole bar lies
        // below the previous minimum, or above the previous maximum, a joining line from the
        // previous bar's nearer end closes the gap.
        const double x = g_.printLeft + col;
        s_.line(x, yMax, x, yMin, color);
        if (col > 0) {
            if (maxDat < lastMin_[k]) s_.line(x - 1, lastMinY_[k], x, yMax, color);
            else if (minDat > lastMax_[k]) s_.line(x - 1, lastMaxY_[k], x, yMin, color);
        }
    }
    // Kept in both modes so the next column of this channel can join to this one.
    lastMaxY_[k] = yMax;
    lastMinY_[k] = yMin;
    lastMax_[k] = maxDat;
    lastMin_[k] = minDat;
}
