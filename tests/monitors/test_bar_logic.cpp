// The bar monitor's arithmetic and its reading logic: scales in pixels, zero lines, bar slots, grid,
// peak marks, the panel row, and what four items of one pass do.
#include "monitors/MoniBarLogic.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/mdlGlobal.h"

namespace {

// Each row drives three calls at once. Row one: height 204 leaves 200 pixels for ten divisions of
// 1000, so 200 / 10000 = 0.02 px per unit, and the centre is 102. An offset step is half a
// division, so offset 10 gives 10 × 500 × 0.02 = 100 pixels down. Height 14 with full 1 gives 1 px
// per unit, so offset 1 is 0.5 px and rounds to even, 0, while offset 3 is 1.5 px and rounds to 2.
TEST(BarScale, PixelsPerUnitOffsetAndCentre) {
    struct Case {
        const char* name;
        int height;
        float full;
        int32_t offset;
        float pxPerUnit;
        int32_t offsetPx;
        int32_t centreY;
    } cases[] = {
        {"ten divisions of 1000 over 200 pixels", 204, 1000, 0, 0.02f, 0, 102},
        {"slider at the bottom: five divisions down", 204, 1000, 10, 0.02f, 100, 102},
        {"slider at the top: five divisions up", 204, 1000, -10, 0.02f, -100, 102},
        {"one half division", 204, 1000, 1, 0.02f, 10, 102},
        {"negative scale turns the bar over, offset still downwards", 204, -1000, 4, -0.02f, 40, 102},
        {"odd height: centre rounds half to even", 105, 10, 0, 1.01f, 0, 52},
        {"half a pixel of offset rounds to even, down", 14, 1, 1, 1.0f, 0, 7},
        {"one and a half pixels of offset round to even, up", 14, 1, 3, 1.0f, 2, 7},
        {"Full 0 from a hand-edited file has no scale instead of dividing by it", 204, 0, 3, 0.0f, 0, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offset is computed from this same scale. With Full 0 both come out 0 rather than
        // dividing by zero.
        const float px = BarPxPerUnit(c.height, c.full);
        EXPECT_FLOAT_EQ(px, c.pxPerUnit);
        EXPECT_EQ(BarOffsetPx(c.full, c.offset, px), c.offsetPx);
        EXPECT_EQ(BarCentreY(c.height), c.centreY);
    }
}

// The width is cut into 21 equal slots: a one-slot gap, then four bars of four slots, each
// followed by a one-slot gap. At 210 pixels a slot is 10, so bar 0 runs from 10 to 50 and bar 3
// ends at 200.
TEST(BarScale, SpansLeaveOneSlotGapsAroundFourSlotBars) {
    EXPECT_EQ(BarSpans(210), (std::array<BarSpan, 4>{{{10, 50}, {60, 100}, {110, 150}, {160, 200}}}));
    // 100 / 21 = 4.76: every edge is taken to the nearest pixel from the edge before it.
    EXPECT_EQ(BarSpans(100), (std::array<BarSpan, 4>{{{5, 24}, {29, 48}, {53, 72}, {77, 96}}}));
}

// Apart means the spans run left to right, none is turned round, neighbours share no column, and
// every column lies from 0 to width - 1. With width 8, a right edge of 7 passes and 8 fails.
TEST(BarScale, SpansApartOnlyWhenNoColumnIsSharedAndAllLieInside) {
    struct Case {
        const char* name;
        std::array<BarSpan, 4> spans;
        int width;
        bool apart;
    } cases[] = {
        {"a graph's own spans", BarSpans(329), 329, true},
        {"neighbours one column apart", {{{0, 1}, {2, 3}, {4, 5}, {6, 7}}}, 8, true},
        {"a shared column", {{{0, 2}, {2, 3}, {4, 5}, {6, 7}}}, 8, false},
        {"too narrow a graph", BarSpans(10), 10, false},
        {"out of order", {{{4, 5}, {0, 1}, {6, 7}, {8, 9}}}, 10, false},
        {"the last beyond the right edge", {{{0, 1}, {2, 3}, {4, 5}, {6, 8}}}, 8, false},
        {"the first left of the picture", {{{-1, 1}, {2, 3}, {4, 5}, {6, 7}}}, 8, false},
        {"a span turned round", {{{0, 1}, {3, 2}, {4, 5}, {6, 7}}}, 8, false},
    };
    for (const Case& c : cases) EXPECT_EQ(BarSpansApart(c.spans, c.width), c.apart) << c.name;
}

// The lines depend on the height alone: the centre first, then pairs one division above and below,
// out to four divisions. For 104 the centre is 52 and a division is (104 - 4) / 10 = 10.
TEST(BarScale, GridIsCentredAndIgnoresTheOffset) {
    EXPECT_EQ(BarGridLines(104), (std::vector<int32_t>{52, 42, 62, 32, 72, 22, 82, 12, 92}));
    // Division 10.1: each step to the nearest pixel (10, 20, 30, 40), not multiples of a rounded step.
    EXPECT_EQ(BarGridLines(105), (std::vector<int32_t>{52, 42, 62, 32, 72, 22, 82, 12, 92}));
    // Height 139 gives a centre of 69.5, rounded to even 70, and a division of 13.5. The first
    // pair, 56.5 and 83.5, rounds to 56 and 84; the fourth pair, 29.5 and 110.5, becomes 30 and
    // 110.
    EXPECT_EQ(BarGridLines(139), (std::vector<int32_t>{70, 56, 84, 43, 97, 30, 110, 16, 124}));
}

// The end row is centre + offset - value × scale, left unrounded. For example, 102 - 100 × 0.25 =
// 77, 250.5 × 0.25 = 62.625 gives 39.375, and -40 with offset 10 gives 102 + 10 + 10 = 122.
TEST(BarScale, BarEndKeepsItsFractionAndStopsJustBeyondThePicture) {
    EXPECT_DOUBLE_EQ(BarEndY(102, 0, 100, 0.25f, 204), 77.0);
    EXPECT_DOUBLE_EQ(BarEndY(102, 0, 250.5f, 0.25f, 204), 39.375);
    EXPECT_DOUBLE_EQ(BarEndY(102, 10, -40, 0.25f, 204), 122.0);
    // A reading times a large coefficient must not overflow the drawing call.
    EXPECT_DOUBLE_EQ(BarEndY(102, 0, 3e30f, 0.25f, 204), -1.0);
    // The result is clamped to -1 at the top and to the height at the bottom, one row beyond each
    // edge.
    EXPECT_DOUBLE_EQ(BarEndY(102, 0, -3e30f, 0.25f, 204), 204.0);
}

// With centre 102 and 0.25 px per unit, a maximum of 100 sits on row 77. The unset values ±1e10
// fall far outside and are pinned to row 203 or row 0 in the edge colour. Peaks of -404 and 408
// land exactly on rows 203 and 0, so they keep their own colours. With offset 101 the zero line is
// row 203, so -4 lands one row beyond it.
TEST(BarScale, PeakMarksInsideInTheirColoursBeyondAtTheEdgesInYellow) {
    struct Case {
        const char* name;
        float peak;
        bool isMax;
        int32_t offsetPx;
        BarPeakMark mark;
    } cases[] = {
        {"maximum a hundred up", 100, true, 0, {77, kPeakMaxColor}},
        {"minimum forty down", -40, false, 0, {112, kPeakMinColor}},
        {"maximum never set sits at the bottom edge", -1e10f, true, 0, {203, kPeakEdgeColor}},
        {"minimum never set sits at the top edge", 1e10f, false, 0, {0, kPeakEdgeColor}},
        {"exactly on the last row is inside", -404, false, 0, {203, kPeakMinColor}},
        {"exactly on the first row is inside", 408, true, 0, {0, kPeakMaxColor}},
        {"zero line moved to the bottom: zero peak on the last row", 0, true, 101, {203, kPeakMaxColor}},
        {"zero line moved to the bottom: a negative peak is beyond it", -4, false, 101, {203, kPeakEdgeColor}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BarPeak(c.peak, c.isMax, 102, c.offsetPx, 0.25f, 204), c.mark);
    }
}

TEST(BarScale, PanelsSpreadUnderTheQuartersOrPackFromTheLeft) {
    // From a graph width of 324 up, each panel is centred under its quarter at 92 + width/4 × k +
    // width/8 - 40.5, so 400 gives 101.5, rounded to even, 102. Below 324 the panels pack from 92
    // in steps of 81.
    EXPECT_EQ(BarPanelLefts(92, 324, 81, 324), (std::array<int32_t, 4>{92, 173, 254, 335}));
    EXPECT_EQ(BarPanelLefts(92, 400, 81, 324), (std::array<int32_t, 4>{102, 202, 302, 402}));
    EXPECT_EQ(BarPanelLefts(92, 323, 81, 324), (std::array<int32_t, 4>{92, 173, 254, 335}));
    EXPECT_EQ(BarPanelLefts(92, 100, 81, 324), (std::array<int32_t, 4>{92, 173, 254, 335}));
    EXPECT_EQ(BarPanelLefts(92, 330, 81, 324)[1], 92 + 124 - 41) << "92 + 82.5 + 41.25 - 40.5 = 175.25";
}

// Ties go to the even integer, and values beyond the int32 range stop at its limits. NaN gives 0.
TEST(RoundPixel, HalvesToEvenAndNoWrapBeyondTheRange) {
    EXPECT_EQ(RoundPixel(2.5), 2);
    EXPECT_EQ(RoundPixel(3.5), 4);
    EXPECT_EQ(RoundPixel(-2.5), -2);
    EXPECT_EQ(RoundPixel(1e20), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(RoundPixel(-1e20), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(RoundPixel(std::numeric_limits<double>::quiet_NaN()), 0);
}

// Every test starts from InitGlobalData. Slots 1 and 2 hold serials 1000001 and 1000002, with
// coefficient 1, range 4 and excitation 2 on each channel, so a reading of 1000 shows as 1000.
// Bars 0 and 1 read slot 1 channels 1 and 2; bars 2 and 3 read slot 2 channels 3 and 4.
class BarState : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobalData();
        for (int slot = 1; slot <= 2; ++slot) {
            gMeters[slot].SerialNo = 1000000 + slot;
            for (int ch = 1; ch <= kChannels; ++ch) {
                gMeters[slot].Coeff[ch] = 1.0f;
                gMeters[slot].Range[ch] = 4;
                gMeters[slot].Excitation[ch] = 2;
            }
        }
    }
    MoniBarState::Frame Take(std::vector<std::string> items) { return st.Take(items, slots, channels); }
    MoniBarState st;
    std::array<int32_t, 4> slots{1, 1, 2, 2};
    std::array<int32_t, 4> channels{1, 2, 3, 4};
};

// A lost item gives value 0, sets lostNow, shows "---" and clears barLive. An unused item shows
// "unused" but leaves barLive set.
TEST_F(BarState, MixedItemsOfAFreshWindow) {
    const auto f = Take({"+01000", "*", "------", "-00500"});
    EXPECT_FALSE(f.disconnectAll);
    EXPECT_TRUE(f.draw);
    EXPECT_EQ(f.item[0], MoniBarState::Item::Live);
    EXPECT_EQ(f.item[1], MoniBarState::Item::Lost);
    EXPECT_EQ(f.item[2], MoniBarState::Item::Unused);
    EXPECT_EQ(f.item[3], MoniBarState::Item::Live);
    EXPECT_EQ(f.value, (std::array<float, 4>{1000, 0, 0, -500}));
    EXPECT_EQ(f.lostNow, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(st.valueText, (std::array<std::string, 4>{"1000", "---", "unused", "-500"}));
    EXPECT_EQ(st.barLive, (std::array<bool, 4>{true, false, true, true}));
    // The first value raises the maximum only.
    EXPECT_EQ(st.maxValue[0], 1000.0f);
    EXPECT_EQ(st.minValue[0], 1e10f);
    EXPECT_EQ(st.maxValue[3], -500.0f);
    EXPECT_EQ(st.minValue[3], 1e10f);

    // A bar already shown lost is not lost again; the next reading brings it back.
    EXPECT_FALSE(Take({"+01000", "*", "------", "-00500"}).lostNow[1]);
    // Bar 1 reads again and is live. Bar 3's -600 is lower than its earlier -500.
    const auto back = Take({"+01000", "+00020", "------", "-00600"});
    EXPECT_TRUE(st.barLive[1]);
    EXPECT_EQ(st.valueText[1], "20");
    EXPECT_EQ(back.value[1], 20.0f);
    EXPECT_EQ(st.minValue[3], -600.0f) << "a later, lower value sets the minimum";
    EXPECT_EQ(st.maxValue[3], -500.0f);
}

// disconnectAll is raised only when all items are unused or all are lost. Items missing from a
// short list, and fields that fail to parse, show as lost.
TEST_F(BarState, WholeWindowCases) {
    struct Case {
        const char* name;
        std::vector<std::string> items;
        bool disconnectAll;
        std::array<std::string, 4> texts;
    } cases[] = {
        {"all unused: labels read unused, then the disconnect writes over them", {"------", "------", "------", "------"},
         true, {"---", "---", "---", "---"}},
        {"all lost", {"*", "*", "*", "*"}, true, {"---", "---", "---", "---"}},
        {"unused and lost mixed is not the whole window", {"------", "*", "*", "*"}, false, {"unused", "---", "---", "---"}},
        {"a short item list leaves the missing bars without data", {"+00001"}, false, {"1", "---", "---", "---"}},
        {"a garbled field counts as lost", {"+0x001", "+00002", "+00003", "+00004"}, false, {"---", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh state, so lost flags and peaks from the case before do not
        // carry over.
        st = MoniBarState{};
        auto f = Take(c.items);
        if (f.disconnectAll) st.DisconnectAll();
        EXPECT_EQ(f.disconnectAll, c.disconnectAll);
        EXPECT_EQ(st.valueText, c.texts);
    }
}

// DisconnectAll is true only for its first call after a loss. A later pass with one reading sets
// draw and marks just that bar live.
TEST_F(BarState, AfterTheWholeWindowIsLostOneReadingDrawsAgain) {
    EXPECT_TRUE(st.DisconnectAll());
    EXPECT_FALSE(st.DisconnectAll()) << "painted once per loss";
    auto f = Take({"*", "+00005", "*", "*"});
    EXPECT_TRUE(f.draw);
    EXPECT_EQ(st.barLive, (std::array<bool, 4>{false, true, false, false}));
    // A window whose bars are all lost but whose pass is not all "*" draws nothing.
    st.DisconnectAll();
    f = Take({"*", "------", "*", "*"});
    EXPECT_FALSE(f.disconnectAll);
    EXPECT_FALSE(f.draw);
}

// A slot of -1 makes bar 2 lost even though its item holds a reading. Apply marks all four bars
// live, and ClearPeaks returns every peak to its unset value.
TEST_F(BarState, UnknownSlotIsLostAndApplyRevivesEveryBar) {
    slots[2] = -1;  // the bar's serial names no instrument slot
    const auto f = Take({"+00001", "+00002", "+00003", "+00004"});
    EXPECT_EQ(f.item[2], MoniBarState::Item::Lost);
    st.Apply();
    EXPECT_EQ(st.barLive, (std::array<bool, 4>{true, true, true, true}));
    st.ClearPeaks();
    EXPECT_EQ(st.maxValue, (std::array<float, 4>{-1e10f, -1e10f, -1e10f, -1e10f}));
    EXPECT_EQ(st.minValue, (std::array<float, 4>{1e10f, 1e10f, 1e10f, 1e10f}));
}

// Bar 0, now range 8 and excitation 1, shows 1234 as 493.6, a factor of 0.4. Bar 1 keeps the
// defaults but has coefficient 0.5, so 1234 × 0.5 = 617, shown without a decimal point.
TEST_F(BarState, ValuesFollowTheChannelScaling) {
    gMeters[1].Range[1] = 8;
    gMeters[1].Excitation[1] = 1;
    gMeters[1].Coeff[2] = 0.5f;
    Take({"+01234", "+01234", "------", "------"});
    EXPECT_EQ(st.valueText[0], "493.6");
    EXPECT_EQ(st.valueText[1], "617");
}

}  // namespace
