// The circle monitor's geometry and reading logic: scale labels, angles, ranges, peak and end marks,
// ticks, the indicator box and the dial's size.
#include "monitors/MoniCircleLogic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A dial centred at (50,50) with radius 46, shared by the geometry tests below.
const DialGeometry kDial{50, 50, 46};

// The start label is the offset and the end label is the full value, with the thirds in between.
// The thirds are cut to ten characters, so 1000/3 shows as "333.333333". A minus sign uses one of
// the ten, giving "-666.66666".
TEST(CircleScale, LabelsAtStartThirdsAndEnd) {
    struct Case {
        const char* name;
        float full;
        int32_t offset;
        const char *start, *third, *twoThirds, *end;
    } cases[] = {
        {"0 to 1000: thirds cut to ten characters", 1000, 0, "0", "333.333333", "666.666666", "1000"},
        {"-1000 to 0: the sign takes a character", 0, -1000, "-1000", "-666.66666", "-333.33333", "0"},
        {"0 to 10", 10, 0, "0", "3.33333333", "6.66666666", "10"},
        {"thirds that come out whole", 900, 0, "0", "300", "600", "900"},
        {"fractional end", 2.5f, -5, "-5", "-2.5", "0", "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialScaleTexts t = DialScaleLabels(c.full, c.offset);
        EXPECT_EQ(t.start, c.start);
        EXPECT_EQ(t.oneThird, c.third);
        EXPECT_EQ(t.twoThirds, c.twoThirds);
        EXPECT_EQ(t.end, c.end);
    }
}

// Both ends count as inside the scale. When the end lies below the start, 500 on a 1000-to-0 scale
// is reported above the end. The dial spans 270 degrees: 270/1000 gives 0.27, the span's sign does
// not matter, and equal ends give 0.
TEST(CircleScale, RangesAndEqualEnds) {
    struct Case {
        const char* name;
        float value, full;
        int32_t offset;
        DialRange range;
    } cases[] = {
        {"end itself is inside", 1000, 1000, 0, DialRange::Inside},
        {"start itself is inside", 0, 1000, 0, DialRange::Inside},
        {"just above the end", 1000.1f, 1000, 0, DialRange::AboveEnd},
        {"just below the start", -0.1f, 1000, 0, DialRange::BelowStart},
        {"end below start: a value between them is above the end", 500, 0, 1000, DialRange::AboveEnd},
        {"end below start: a value below both is below the start", -5, 0, 1000, DialRange::BelowStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyDialValue(c.value, c.full, c.offset), c.range);
    }
    EXPECT_FLOAT_EQ(DialDegPerUnit(1000, 0), 0.27f);
    EXPECT_FLOAT_EQ(DialDegPerUnit(0, -1000), 0.27f);
    EXPECT_EQ(DialDegPerUnit(1000, 1000), 0.0f) << "equal ends from an edited file: no division by zero";
}

// At 0.27 degrees per unit, 1000/3 turns 90 degrees to 9 o'clock, 500 turns 135 degrees, and 1000
// turns 270 degrees to 3 o'clock. The thick part runs from 0.2 to 0.7 of the radius along the
// needle, and the thin part carries on to the rim.
TEST(CircleScale, NeedleRunsClockwiseFromSixToThreeOClock) {
    const float deg = DialDegPerUnit(1000, 0);
    struct Case {
        const char* name;
        float value;
        double dx, dy;  // the tip relative to the centre, in radii
    } cases[] = {
        {"start at 6 o'clock", 0, 0, 1},
        {"a third at 9 o'clock", 1000.0f / 3, -1, 0},
        {"half at 10:30", 500, -std::sqrt(0.5), -std::sqrt(0.5)},
        {"two thirds at 12 o'clock", 2000.0f / 3, 0, -1},
        {"end exactly at 3 o'clock", 1000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialNeedle n = NeedleAt(kDial, DialAngle(c.value, 0, deg));
        EXPECT_NEAR(n.thin.to.x, 50 + 46 * c.dx, 1e-3);
        EXPECT_NEAR(n.thin.to.y, 50 + 46 * c.dy, 1e-3);
        EXPECT_NEAR(n.thick.from.x, 50 + 0.2 * 46 * c.dx, 1e-3);
        EXPECT_NEAR(n.thick.to.x, n.thin.from.x, 1e-9) << "the thin part goes on where the thick one ends";
        EXPECT_NEAR(n.thick.to.y, 50 + 0.7 * 46 * c.dy, 1e-3);
    }
}

// A maximum still at -1e10, or a minimum still at 1e10, gives an end-coloured line on the start or
// end radius. Real peaks give a radial line in their own colour from 0.2 radius (9.2) to the rim:
// two thirds of 1000 is 180 degrees, so that line goes up to y 4.
TEST(CircleScale, PeaksBeyondTheScaleBecomeEndMarks) {
    const float deg = DialDegPerUnit(1000, 0);
    struct Case {
        const char* name;
        float peak;
        bool isMax;
        uint32_t color;
        double x1, y1, x2, y2;
    } cases[] = {
        {"maximum never set: end mark at the start", -1e10f, true, kDialEndColor, 50, 50 + 9.2, 50, 96},
        {"minimum never set: end mark at the end", 1e10f, false, kDialEndColor, 50 + 9.2, 50, 96, 50},
        {"maximum at two thirds: radial line up", 2000.0f / 3, true, kDialMaxColor, 50, 50 - 9.2, 50, 4},
        {"minimum at a third: radial line left", 1000.0f / 3, false, kDialMinColor, 50 - 9.2, 50, 4, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialPeakMark m = DialPeak(kDial, c.peak, c.isMax, 1000, 0, deg);
        EXPECT_EQ(m.color, c.color);
        EXPECT_NEAR(m.line.from.x, c.x1, 1e-3);
        EXPECT_NEAR(m.line.from.y, c.y1, 1e-3);
        EXPECT_NEAR(m.line.to.x, c.x2, 1e-3);
        EXPECT_NEAR(m.line.to.y, c.y2, 1e-3);
    }
    // A value beyond either end puts the needle on a stop: above the end it points to 3 o'clock,
    // below the start it points to 6 o'clock.
    const DialNeedle up = NeedleOnStop(kDial, DialRange::AboveEnd);
    EXPECT_DOUBLE_EQ(up.thick.from.x, 50 + 9.2);
    EXPECT_DOUBLE_EQ(up.thin.to.x, 96);
    EXPECT_DOUBLE_EQ(up.thin.to.y, 50);
    const DialNeedle down = NeedleOnStop(kDial, DialRange::BelowStart);
    EXPECT_DOUBLE_EQ(down.thin.to.y, 96);
    EXPECT_DOUBLE_EQ(down.thin.to.x, 50);
}

// Halving 101 gives 50.5, which goes to the even neighbour 50.
TEST(CircleDial, GeometryTicksAndIndicatorBox) {
    const DialGeometry g = MakeDialGeometry(101, 101);
    EXPECT_EQ(g.centreX, 50) << "50.5 to the even neighbour";
    EXPECT_EQ(g.radius, 46) << "46.5 to the even neighbour";
    // A wide window is sized by its height, a tall one by its width.
    EXPECT_EQ(DialSide(600, 200, 76, 12), 172);
    EXPECT_EQ(DialSide(250, 600, 76, 12), 78);

    // 31 minor and 7 major ticks split 270 degrees into 9 and 45 degree steps, counting both ends.
    // Index 0 points right at 3 o'clock and the steps turn counter-clockwise, so major index 2 (90
    // degrees) points up and index 6 (270 degrees) points down.
    const auto minor = MinorTicks(kDial);
    const auto major = MajorTicks(kDial);
    ASSERT_EQ(minor.size(), 31u);
    ASSERT_EQ(major.size(), 7u);
    EXPECT_DOUBLE_EQ(minor[0].from.x, 50 + 41);
    EXPECT_DOUBLE_EQ(minor[0].to.x, 96);
    EXPECT_NEAR(major[2].from.y, 50 - 40, 1e-6) << "the 90-degree tick points up";
    EXPECT_NEAR(major[6].to.y, 50 + 45, 1e-6) << "the last tick points down, at the scale start";
    EXPECT_NEAR(major[6].to.x, 50, 1e-6);

    // The fill sits 2 pixels inside the outline when the flag is false and 1 pixel inside when it
    // is true, as the left edges 72 and 71 against 70 show.
    const DialBox o = IndicatorOutline(kDial);
    EXPECT_DOUBLE_EQ(o.left, 70);
    EXPECT_DOUBLE_EQ(o.top, 50 + 50 / 3.0);
    EXPECT_DOUBLE_EQ(o.right, 50 + 50 / 1.5);
    EXPECT_DOUBLE_EQ(o.bottom, 75);
    const DialBox in = IndicatorFill(kDial, false), out = IndicatorFill(kDial, true);
    EXPECT_DOUBLE_EQ(in.left, 72);
    EXPECT_DOUBLE_EQ(out.left, 71);
    EXPECT_DOUBLE_EQ(in.bottom, 74);
    EXPECT_DOUBLE_EQ(out.right, o.right - 1);
}

// A first Take sets only the maximum; the minimum leaves 1e10 only on a lower later value.
// Disconnect reports true once per loss, and the next Take marks the reading live again.
// ClearPeaks restores the ±1e10 values that DialPeak treats as never set.
TEST(CircleState, PeaksLiveMarkAndClear) {
    MoniCircleState st;
    st.Take(500);
    EXPECT_EQ(st.maxValue, 500.0f);
    EXPECT_EQ(st.minValue, 1e10f) << "the first value sets the maximum only";
    st.Take(400);
    EXPECT_EQ(st.minValue, 400.0f);
    EXPECT_TRUE(st.Disconnect());
    EXPECT_FALSE(st.Disconnect()) << "painted once per loss";
    st.Take(450);
    EXPECT_TRUE(st.moniLive);
    st.ClearPeaks();
    EXPECT_EQ(st.maxValue, -1e10f);
    EXPECT_EQ(st.minValue, 1e10f);
}

}  // namespace
