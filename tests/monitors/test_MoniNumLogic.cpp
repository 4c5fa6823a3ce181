// The numeric monitor's averaging, peaks, caution colours and texts, and the font-size search.
#include "monitors/MoniNumLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/mdlGlobal.h"

namespace {

// Builds the raw text that Take receives alongside the value, with a sign and zero padding to six
// characters: 12 gives "+00012" and -50 gives "-00050".
std::string Field(int reading) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%+06d", reading);
    return buf;
}

// The normal and caution colours are all different, so each reading shows which pair it carries.
// Tests that change Speed or the caution limits call Apply again before taking readings.
class NumState : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobalData();
        rec.Back = 0x111111;
        rec.Fore = 0x222222;
        rec.CBack = 0x0000FF;
        rec.CFore = 0x00FFFF;
        st.Apply(rec);
    }
    // The value is truncated to a whole number for the text, while the float is passed on
    // unchanged. Every test here uses whole numbers, so the two agree.
    NumReading Take(float v) { return st.Take(Field(static_cast<int>(v)), v, rec); }
    MoniNumSet rec;
    MoniNumState st;
};

TEST(NumValueText, SignDecimalsAndOverflow) {
    InitGlobalData();
    struct Case {
        const char* name;
        float v;
        int32_t point;
        std::string text;
    } cases[] = {
        {"positive gets a plus", 12.0f, 0, "+12"},
        {"zero has no sign", 0.0f, 3, "0.000"},
        {"negative", -1.5f, 2, "-1.50"},
        {"rounded to the decimals", 123.456f, 1, "+123.5"},
        {"ten characters fit", 12.5f, 6, "+12.500000"},
        {"1000 with six decimals overflows", 1000.0f, 6, "Overflow"},
        {"peak never set, max", -1e10f, 0, "Overflow"},
        {"peak never set, min", 1e10f, 0, "Overflow"},
        {"tiny negative rounds to zero without sign", -0.0001f, 2, "0.00"},
    };
    // SCOPED_TRACE labels each failure with its case name, since all cases share one assertion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NumValueText(c.v, c.point), c.text);
    }
}

TEST_F(NumState, SpeedZeroDrawsEveryReadingSpeedNineEveryTenthAsTheMean) {
    rec.Speed = 0;
    st.Apply(rec);
    for (float v : {5.0f, 7.0f}) {
        const NumReading r = Take(v);
        EXPECT_TRUE(r.draw);
        EXPECT_FLOAT_EQ(r.average, v);
    }
    rec.Speed = 9;
    st.Apply(rec);
    std::vector<bool> drawn;
    NumReading last;
    // With Speed 9, readings are drawn in blocks of ten.
    for (int i = 1; i <= 20; ++i) {
        last = Take(static_cast<float>(i));
        drawn.push_back(last.draw);
    }
    // Only the 10th and 20th readings (indices 9 and 19) are drawn. The last average is
    // (11+…+20)/10 = 155/10 = 15.5.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(drawn[static_cast<size_t>(i)], i == 9 || i == 19) << i;
    EXPECT_FLOAT_EQ(last.average, 15.5f);  // mean of 11..20
}

TEST_F(NumState, FirstReadingSetsOnlyTheMaximumAndARiseNeverLowersTheMinimum) {
    NumReading r = Take(10);
    EXPECT_TRUE(r.maxChanged);
    EXPECT_FALSE(r.minChanged);
    EXPECT_FLOAT_EQ(st.maxValue, 10);
    // After the first reading the minimum keeps its start value of 1e10. That is why a single rise
    // marks only the maximum.
    EXPECT_FLOAT_EQ(st.minValue, 1e10f);
    r = Take(4);
    EXPECT_TRUE(r.minChanged);
    EXPECT_FLOAT_EQ(st.minValue, 4);
    r = Take(7);
    EXPECT_FALSE(r.maxChanged || r.minChanged);
    // Clear: back to the start values; the next reading is a new maximum only.
    st.ClearPeaks();
    r = Take(3);
    EXPECT_TRUE(r.maxChanged);
    EXPECT_FALSE(r.minChanged);
}

TEST_F(NumState, ChangedDecimalsRewriteBothPeakLabels) {
    Take(10);
    Take(4);
    EXPECT_FALSE(Take(5).minChanged);
    // Point changes without Apply. Take is given rec, so the next reading is drawn at the new
    // decimals and both peak labels count as changed, although 6 is neither a new maximum nor a
    // new minimum.
    rec.Point = 2;
    NumReading r = Take(6);
    EXPECT_TRUE(r.maxChanged && r.minChanged);
    r = Take(6);
    EXPECT_FALSE(r.maxChanged || r.minChanged);
}

TEST_F(NumState, CautionColoursFollowOneBlockAfterTheCrossingAverage) {
    rec.CvalOnOff = kTrue;
    rec.CvalUp = 100;
    rec.CvalDown = -100;
    st.Apply(rec);
    struct Step {
        float v;
        bool apply;
        uint32_t back;
        bool normalAfter;
    } steps[] = {
        {50, false, 0x111111, true},    // inside
        {100, false, 0x111111, false},  // on the upper limit counts as outside: drawn in the old colours
        {150, true, 0x0000FF, false},   // caution colours now
        {120, false, 0x0000FF, false},
        {-100, false, 0x0000FF, false},  // on the lower limit: still outside
        {0, false, 0x0000FF, true},      // back inside, drawn in caution colours
        {1, true, 0x111111, true},       // normal colours again
    };
    // Colour changes lag one reading behind: the reading that crosses a limit is still drawn in
    // the old colours, and the next one applies the new pair.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.v);
        const NumReading r = Take(s.v);
        ASSERT_TRUE(r.draw);
        EXPECT_EQ(r.applyColors, s.apply);
        EXPECT_EQ(r.back, s.back);
        EXPECT_EQ(st.isNormal, s.normalAfter);
    }
}

TEST_F(NumState, UnusedAndOtherTextsChangeNothing) {
    // With Speed 1, readings are averaged in pairs.
    rec.Speed = 1;
    st.Apply(rec);
    Take(10);
    EXPECT_EQ(st.Take("------", std::nullopt, rec).kind, NumReading::Kind::Unused);
    EXPECT_EQ(st.Take("", std::nullopt, rec).kind, NumReading::Kind::Ignored);
    EXPECT_EQ(st.Take("+12x45", std::nullopt, rec).kind, NumReading::Kind::Ignored);
    EXPECT_EQ(st.moniCount, 1);
    const NumReading r = Take(20);
    EXPECT_TRUE(r.draw);
    // The Unused and Ignored texts left moniCount at 1. So 20 completes the pair with 10, and the
    // average is (10+20)/2 = 15.
    EXPECT_FLOAT_EQ(r.average, 15);
}

// Disconnect reports true only once, until a live reading or Apply lets it act again.
TEST_F(NumState, DisconnectActsOnceUntilALiveReadingOrApply) {
    EXPECT_TRUE(st.Disconnect());
    EXPECT_FALSE(st.Disconnect());
    Take(1);
    EXPECT_TRUE(st.Disconnect());
    st.Apply(rec);
    EXPECT_TRUE(st.Disconnect());
}

TEST(FitFontSize, FindsASizeInTheBandAndEndsOnFontsThatJump) {
    auto linear = [](int size) { return size * 3; };
    // Sizes 30 and 31 measure 90 and 93: within 92 ± 4 from either side.
    EXPECT_EQ(FitFontSize(9, 92, 4, linear), 30);
    // Starting at 60, it falls to 32, which measures 96 and is the first size inside the band from
    // above.
    EXPECT_EQ(FitFontSize(60, 92, 4, linear), 32);
    EXPECT_EQ(FitFontSize(31, 92, 4, linear), 31);
    // A font whose sizes jump by 20 never lands within ± 4 of 50: the search stops at the size
    // below the band instead of alternating for ever.
    int calls = 0;
    auto jumpy = [&](int size) {
        ++calls;
        return size * 20;
    };
    // Size 2 measures 40 and size 3 measures 60, so nothing falls in 46..54 and the result is 2.
    EXPECT_EQ(FitFontSize(1, 50, 4, jumpy), 2);
    EXPECT_EQ(FitFontSize(9, 50, 4, jumpy), 2);
    // The call count shows that the search stopped rather than alternating between 2 and 3.
    EXPECT_LT(calls, 50);
    // Limits: never below 1 or above the maximum.
    EXPECT_EQ(FitFontSize(5, -100, 4, linear), 1);
    // 100000 would need size 33334, so the result is capped at the given maximum of 400.
    EXPECT_EQ(FitFontSize(5, 100000, 4, linear, 1, 400), 400);
}

}  // namespace
