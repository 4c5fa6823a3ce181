// The wave monitor's arithmetic: scale and zero level, the wall-clock time axis with its carried
// fractions, the zero-cancel baseline, peaks and their strip marks, grid steps, clipping, preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "monitors/MoniWaveLogic.h"

namespace {

// Each case builds a scale for a picture 200 pixels wide and WaveY gives the row of a value, rows
// growing downwards. With 1000 per division and ten pixels a division a unit is 0.01 px, so 1000
// lands at 52 - 10 = 42. A slider step is half a division, five pixels: slider 4 gives 52 + 20 =
// 72 and slider -10 gives 52 - 50 = 2.
TEST(WaveScale, MapsValuesAroundTheZeroLevel) {
    struct Case {
        const char* name;
        int height;
        float full;
        int32_t offset;
        int32_t basePx;
        double value;
        float y;
    };
    // Height 104: 100 usable pixels over ten divisions, centre row 52.
    const Case cases[] = {
        {"zero lies on the centre line", 104, 1000, 0, 0, 0, 52},
        {"one division up is ten pixels up", 104, 1000, 0, 0, 1000, 42},
        {"slider 4 puts zero two divisions down", 104, 1000, 4, 0, 0, 72},
        {"slider -10 puts zero on the top edge", 104, 1000, -10, 0, 0, 2},
        {"a negative scale turns the trace upside down", 104, -1000, 0, 0, 1000, 62},
        {"the captured baseline draws its mean on the zero level", 104, 1000, 0, 12, 1234, 52 + 12 - 12.34f},
        {"a scale of 0 keeps every value on the zero level", 104, 0, 3, 0, 99999, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the height changes between cases, so the centre column stays at 200 / 2.
        const WaveScale s = MakeWaveScale(200, c.height, c.full, c.offset);
        EXPECT_EQ(s.centreX, 100);
        EXPECT_EQ(s.centreY, 52);
        // A scale of 0 must still give a number, not NaN, and the next line checks that.
        EXPECT_NEAR(WaveY(c.value, s, c.basePx), c.y, 1e-4);
        EXPECT_FALSE(std::isnan(WaveY(c.value, s, c.basePx)));
    }
}

// The text is the full scale times the position over two, worked in double: 1000 × 4 / 2 = 2000
// and 500 × -3 / 2 = -750. A single 0.2 is not exactly 0.2, and widening it before halving keeps
// that error in the digits.
TEST(WaveScale, ZeroShiftLabelIsComputedInDoubleFromTheSingleScale) {
    struct Case {
        const char* name;
        float full;
        int32_t position;
        const char* text;
    };
    const Case cases[] = {
        {"slider 4 with 1000 per division", 1000, 4, "2000"},
        {"single 0.2 halved shows its binary error", 0.2f, 1, "0.100000001490116"},
        {"negative position", 500, -3, "-750"},
        {"centre", 1000, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeroShiftText(c.full, c.position), c.text);
    }
}

// Halves round to the even neighbour: 146.5 gives 146, 50.5 gives 50, 51.5 gives 52. The usable
// height is the height less four, so 101 gives 97 as 104 gave 100 above.
TEST(WaveScale, CentreAndOffsetRoundHalvesToEven) {
    EXPECT_EQ(MakeWaveScale(293, 101, 1000, 0).centreX, 146);  // 146.5
    EXPECT_EQ(MakeWaveScale(293, 101, 1000, 0).centreY, 50);   // 50.5
    EXPECT_EQ(MakeWaveScale(295, 103, 1000, 0).centreY, 52);   // 51.5
    // 97 / 10000 px per unit; 1000 * 1 / 2 * 0.0097 = 4.85 -> 5
    EXPECT_EQ(MakeWaveScale(293, 101, 1000, 1).offsetPx, 5);
}

// Values beyond a million pixels either way are held at the limit, and NaN becomes row 0.
TEST(WaveScale, TraceYIsClampedToAMillionPixels) {
    EXPECT_EQ(ClampTraceY(-5e7f), -1'000'000.0f);
    EXPECT_EQ(ClampTraceY(5e7f), 1'000'000.0f);
    EXPECT_EQ(ClampTraceY(12.5f), 12.5f);
    EXPECT_EQ(ClampTraceY(std::nanf("")), 0.0f);
}

TEST(WaveTimeAxis, ScrollsByWallClockTimeCarryingFractions) {
    struct Case {
        const char* name;
        int32_t spanMs;
        int width;
        std::vector<int64_t> gapsMs;     // time before each sample after the first
        std::vector<int32_t> shifts;     // whole pixels scrolled per sample
    };
    const Case cases[] = {
        // 100 ms per 250 px: 0.16 ms per 0.4 px... use span 1000 ms over 100 px: 4 ms = 0.4 px.
        {"0.4 px apart: drawn at the third, one pixel on", 1000, 100, {4, 4, 4, 4, 4}, {0, 0, 1, 0, 0}},
        {"whole pixels scroll as they come", 1000, 100, {10, 30, 0}, {1, 3, 0}},
        {"0.6 px rounds up and pays the debt back below -1", 1000, 100, {6, 6, 6, 6}, {1, 1, 0, 1}},
        {"speed 0: the width is 100 ms", 100, 300, {50}, {150}},
        {"speed 11: the width is 600000 ms", 600000, 300, {2000}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveTimeAxis axis;
        int64_t now = 5000;
        // The first advance only starts the axis. Each advance in this test is followed by taken
        // at the same time.
        EXPECT_TRUE(axis.advance(now, c.spanMs, c.width).started);
        axis.taken(now);
        std::vector<int32_t> got;
        for (int64_t gap : c.gapsMs) {
            now += gap;
            const auto step = axis.advance(now, c.spanMs, c.width);
            EXPECT_FALSE(step.started);
            got.push_back(step.shiftPx);
            axis.taken(now);
        }
        EXPECT_EQ(got, c.shifts);
    }
}

// The sample is taken at 1000 and resume comes at 11000, so the advance at 11020 scrolls only the
// 20 ms since then, 20 × 0.1 = 2 px. After restart the next advance starts the axis again.
TEST(WaveTimeAxis, PauseDoesNotScrollTheTimeSpentPausedAndRestartStartsAfresh) {
    WaveTimeAxis axis;
    axis.advance(1000, 1000, 100);
    axis.taken(1000);
    axis.resume(11000);  // released ten seconds later
    EXPECT_EQ(axis.advance(11020, 1000, 100).shiftPx, 2);
    axis.restart();
    EXPECT_TRUE(axis.advance(50000, 1000, 100).started);
}

// A gap of 2^40 ms at 3 px per ms would be over three trillion pixels. The shift still scrolls at
// least the whole width yet stays well inside a 32-bit int.
TEST(WaveTimeAxis, AVeryLongGapStaysAWholeNumber) {
    WaveTimeAxis axis;
    axis.advance(0, 100, 300);
    axis.taken(0);
    const auto step = axis.advance(int64_t{1} << 40, 100, 300);
    EXPECT_GE(step.shiftPx, 300);
    EXPECT_LT(step.shiftPx, 2'000'000'000);
}

TEST(WaveBaseline, MeanOfTheCaptureInPixelsWithTheChannelFactors) {
    struct Case {
        const char* name;
        float pxPerUnit;
        int32_t sum;
        int16_t range, excitation;
        float coeff;
        int32_t px;
    };
    const Case cases[] = {
        {"constant 1234, no scaling", 0.05f, 1234 * 20, 4, 2, 1.0f, 62},        // 61.7
        {"range 8 takes a tenth after rounding", 0.05f, 1234 * 20, 8, 2, 1.0f, 6},  // 62 / 10
        {"0.5 V excitation four times", 0.05f, 1234 * 20, 4, 1, 1.0f, 248},
        {"range 21 and 0.5 V", 0.05f, 1234 * 20, 21, 1, 1.0f, 24},
        {"coefficient last", 0.05f, 1234 * 20, 4, 2, 2.5f, 155},
        {"negative readings", 0.1f, -500 * 20, 4, 2, 1.0f, -50},
        {"half pixel to even", 0.5f, 5 * 20, 4, 2, 1.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BaselinePx(c.pxPerUnit, c.sum, kBaselineReadings, c.range, c.excitation, c.coeff), c.px);
    }
}

// From the start values the first reading raises only the maximum and leaves the minimum at its
// start. A lower reading then sets the minimum, and a reading between the two changes neither, as
// the returned flags report.
TEST(WavePeaks, FirstValueSetsOnlyTheMaximum) {
    float mx = kPeakMaxStart, mn = kPeakMinStart;
    auto c = UpdatePeaks(5, mx, mn);
    EXPECT_TRUE(c.max);
    EXPECT_FALSE(c.min);
    EXPECT_EQ(mn, kPeakMinStart);
    c = UpdatePeaks(3, mx, mn);
    EXPECT_TRUE(c.min);
    EXPECT_EQ(mn, 3);
    c = UpdatePeaks(4, mx, mn);
    EXPECT_FALSE(c.max || c.min);
}

// The strip is 101 rows, 0 to 100. A y inside rounds to its row and keeps the colour passed in, so
// 100.0 stays on the last row. A y past either edge is put on the nearest edge row in
// kBeyondStripColour, and so is the maximum's start value of 1e12.
TEST(WavePeaks, MarksOutsideTheStripGoYellowAtTheNearestEdge) {
    struct Case {
        const char* name;
        float y;
        int row;
        uint32_t colour;
    };
    const Case cases[] = {
        {"inside", 40.4f, 40, kMaxMarkColour},
        {"last row", 100.0f, 100, kMaxMarkColour},
        {"below the strip", 100.5f, 100, kBeyondStripColour},
        {"above the strip", -0.5f, 0, kBeyondStripColour},
        {"start value of the maximum", 1e12f, 100, kBeyondStripColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PeakMark m = PeakStripMark(c.y, 101, kMaxMarkColour);
        EXPECT_EQ(m.row, c.row);
        EXPECT_EQ(m.colour, c.colour);
    }
}

TEST(WaveGrid, StepsAreTenthsRoundedHalfToEven) {
    EXPECT_EQ(GridSteps(293), (std::array<int32_t, 4>{29, 59, 88, 117}));
    EXPECT_EQ(GridSteps(25), (std::array<int32_t, 4>{2, 5, 8, 10}));
}

// The box runs from -2 to 101. A segment inside is left as it is. One ending at y 1e6 is cut at y
// 101, with x moved in proportion, (101 - 50) / (1e6 - 50) of the way along. A horizontal line at
// y -5 lies wholly outside and is refused.
TEST(WaveClip, KeepsInsideSegmentsAndCutsFarOnes) {
    double x1 = 1, y1 = 2, x2 = 50, y2 = 60;
    ASSERT_TRUE(ClipSegment(x1, y1, x2, y2, -2, -2, 101, 101));
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(y2, 60);

    x1 = 90; y1 = 50; x2 = 99; y2 = 1'000'000;
    ASSERT_TRUE(ClipSegment(x1, y1, x2, y2, -2, -2, 101, 101));
    EXPECT_EQ(y2, 101);
    EXPECT_NEAR(x2, 90 + 9 * (51.0 / 999950.0), 1e-9);

    x1 = -500; y1 = -5; x2 = 500; y2 = -5;
    EXPECT_FALSE(ClipSegment(x1, y1, x2, y2, -2, -2, 101, 101));
}

// A height of 45 puts the centre at 22.5, which rounds to 22. At index 90 the sine peaks a quarter
// of the height, 11.25, above it, and x spreads 1750 indices over the 145-pixel width. With 1.8 in
// place of 4 the swing passes 22.5, so y goes negative.
TEST(WavePreview, SineStartsUpwardsAtTheCentreWithAQuarterHeightAmplitude) {
    const PreviewPoint p0 = PreviewSinePoint(0, 145, 45, 4.0f);
    EXPECT_EQ(p0.x, 0);
    EXPECT_EQ(p0.y, 22);  // 22.5 -> 22
    const PreviewPoint top = PreviewSinePoint(90, 145, 45, 4.0f);
    EXPECT_EQ(top.y, 11);  // 22 - 11.25
    EXPECT_NEAR(PreviewSinePoint(1749, 145, 45, 4.0f).x, 1749.0 * 145 / 1750, 1e-12);
    EXPECT_LT(PreviewSinePoint(90, 153, 45, 1.8f).y, 0);  // the caution sine runs off the picture
}

TEST(TraceColumnSpans, FindTheOneRunOfTraceRowsOrRefuseAnyOtherColumn) {
    constexpr uint32_t B = 0xFF000000, T = 0xFF00FF00, X = 0xFFFF0000;
    struct Case {
        const char* name;
        std::vector<uint32_t> column;
        std::optional<RowSpan> span;
    };
    const Case cases[] = {
        {"all back: no rows", {B, B, B, B}, RowSpan{}},
        {"one row", {B, T, B, B}, RowSpan{1, 1}},
        {"a run to the bottom edge", {B, B, T, T}, RowSpan{2, 3}},
        {"the whole column", {T, T, T, T}, RowSpan{0, 3}},
        {"two runs", {T, B, T, B}, std::nullopt},
        {"another colour", {B, X, B, B}, std::nullopt},
        {"another colour next to the run", {B, T, T, X}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The middle column of a picture three pixels wide, between columns of another colour,
        // and the case's column next to a column of one run.
        std::vector<uint32_t> picture;
        // Column 0 is all X, column 1 is the case's column and column 2 has trace only in row 1,
        // so column 2 is the single run {1, 1}.
        for (size_t y = 0; y < c.column.size(); ++y) picture.insert(picture.end(), {X, c.column[y], y == 1 ? T : B});
        const int H = static_cast<int>(c.column.size());
        // The span starts at {5, 7}, so a found result proves it was written. A column of
        // background only gives the empty RowSpan{}.
        RowSpan span{5, 7};
        const bool found = TraceColumnSpans(picture.data(), 3, 1, 1, H, B, T, &span);
        EXPECT_EQ(found ? std::optional<RowSpan>(span) : std::nullopt, c.span);
        std::array<RowSpan, 2> spans{};
        // This call reads two columns from column 1 on, so it fails whenever the case's column
        // fails, and on success the second span is column 2's {1, 1}.
        EXPECT_EQ(TraceColumnSpans(picture.data(), 3, 1, 2, H, B, T, spans.data()), c.span.has_value());
        if (c.span) EXPECT_EQ(spans, (std::array<RowSpan, 2>{*c.span, RowSpan{1, 1}}));
    }
}

TEST(TraceColumns, TheRunsOfAScrollAndOfTheNewColumnsTurnTheOldPictureIntoTheNewOne) {
    // Pictures whose columns each hold one run of trace rows (or none), scrolled by every shift and
    // the new columns drawn: the scroll's runs must give the moved picture, and those and the new
    // columns' runs written on the old picture the new one, each run changing every pixel it
    // writes. The next scroll starts from what the spans became.
    constexpr uint32_t B = 0xFFFFFFFF, T = 0xFF0000FF;
    // The fixed seed of this linear congruential generator makes all 200 rounds draw the same
    // pictures on each run.
    constexpr int W = 23, H = 9;
    uint32_t seed = 12345;
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    // One column in four is left as background. Otherwise the trace is one row, or in one case of
    // three a run between two random rows.
    const auto drawColumn = [&](std::vector<uint32_t>& pic, int x) {
        for (int y = 0; y < H; ++y) pic[static_cast<size_t>(y * W + x)] = B;
        if (next(4) == 0) return;  // no trace in this column
        const int a = next(H), b = next(3) == 0 ? next(H) : a;  // mostly single rows, some runs
        for (int y = std::min(a, b); y <= std::max(a, b); ++y) pic[static_cast<size_t>(y * W + x)] = T;
    };
    // Every run must change each pixel it writes, so a run that rewrites an unchanged pixel fails
    // here.
    const auto write = [&](std::vector<uint32_t>& pic, const std::vector<platform::ColumnRun>& runs) {
        for (const platform::ColumnRun& run : runs) {
            ASSERT_LE(run.top, run.bottom);
            ASSERT_TRUE(run.value == T || run.value == B);
            for (int y = run.top; y <= run.bottom; ++y) {
                uint32_t& p = pic[static_cast<size_t>(y * W + run.x)];
                ASSERT_NE(p, run.value) << "a pixel written that does not change";
                p = run.value;
            }
        }
    };
    std::vector<uint32_t> pic(static_cast<size_t>(W * H), B);
    for (int x = 0; x < W; ++x) drawColumn(pic, x);
    TraceColumns columns;
    ASSERT_TRUE(columns.rebuild(pic.data(), W, W, H, B, T));
    ASSERT_TRUE(columns.holds(W, H, B, T));
    for (int round = 0; round < 200; ++round) {
        // The shift cycles through 1 to W - 1, that is 22.
        const int shift = 1 + round % (W - 1);
        SCOPED_TRACE(testing::Message() << "round " << round << " shift " << shift);
        std::vector<uint32_t> scrolled = pic, shown = pic;
        // runs is a reference to the columns' own list, so after scan on the next lines it also
        // holds the new columns' runs, and those are written on shown.
        const std::vector<platform::ColumnRun>& runs = columns.scroll(shift);
        write(scrolled, runs);
        // After the scroll's runs, every column left of the new ones must equal the old picture's
        // column shift places to its right.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x + shift < W; ++x)
                ASSERT_EQ(scrolled[static_cast<size_t>(y * W + x)], pic[static_cast<size_t>(y * W + x + shift)])
                    << x << "," << y;
        for (int x = W - shift; x < W; ++x) drawColumn(scrolled, x);
        // The scan adds the new columns' runs to the scroll's: all of them, written on the old
        // picture, give the new one.
        columns.scan(scrolled.data(), W, W - shift, W - 1);
        write(shown, runs);
        ASSERT_TRUE(columns.valid());
        ASSERT_TRUE(shown == scrolled);
        pic = scrolled;
    }
}

// The columns stand for nothing once the colours or the size differ, or once a scanned column
// holds a third colour (the grey pixel in column 3). Rebuild refuses while that pixel stays and
// succeeds once it is back to background. After invalidate nothing is held either.
TEST(TraceColumns, StandForNothingOnceAColumnIsNotOfTheTracesForm) {
    constexpr uint32_t B = 0xFF000000, T = 0xFFFFFFFF, X = 0xFF808080;
    constexpr int W = 4, H = 3;
    std::vector<uint32_t> pic(static_cast<size_t>(W * H), B);
    TraceColumns columns;
    ASSERT_TRUE(columns.rebuild(pic.data(), W, W, H, B, T));
    EXPECT_FALSE(columns.holds(W, H, B, X)) << "other colours";
    EXPECT_FALSE(columns.holds(W + 1, H, B, T)) << "another size";
    pic[static_cast<size_t>(1 * W + 3)] = X;
    columns.scan(pic.data(), W, 3, 3);
    EXPECT_FALSE(columns.holds(W, H, B, T));
    EXPECT_FALSE(columns.rebuild(pic.data(), W, W, H, B, T));
    pic[static_cast<size_t>(1 * W + 3)] = B;
    ASSERT_TRUE(columns.rebuild(pic.data(), W, W, H, B, T));
    columns.invalidate();
    EXPECT_FALSE(columns.holds(W, H, B, T));
}

}  // namespace
