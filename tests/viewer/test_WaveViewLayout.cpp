// The viewer's combined header, geometry, label texts and cursor measurements.
#include <gtest/gtest.h>

#include "core/mdlTables.h"
#include "tests/viewer/ViewerFixtures.h"
#include "viewer/WaveViewLayout.h"
#include "viewer/mdlWaveCut.h"

namespace {

class ViewerTables : public ::testing::Test {
protected:
    void SetUp() override { InitTables(); }
};

}  // namespace

// Channel numbers in ChList are 1-based within each file. A's "1,3" takes a1 and a3, with units ue
// and V and slopes 1 and 2. b's "2,6" takes only b2, since b has four channels. Each combined list
// ends in a comma, and DATASET comes from the first file. NUM_SAMPS is LstDatNum - FstDatNum + 1 =
// 10000, and DateTime splits at its comma into DATE and TIME.
TEST(MakeViewHeader, CombinesTheChosenChannelsOfEveryFileInListOrder) {
    kmtest::TempFolder dir;
    // The headers are written as A.HED and b.hed while FilePath names only the base, so a header
    // is found whichever case its extension has.
    viewertest::WriteHed(dir / "A.HED", "RUNA", 4, 1000, 500, "a1,a2,a3,a4", "ue,mV,V,N", "1,0.5,2,4");
    viewertest::WriteHed(dir / "b.hed", "RUNB", 4, 1000, 500, "b1,b2,b3,b4", "x1,x2,x3,x4", "3,5,7,9");
    WaveViewFileInfo info;
    info.FilePath[0] = dir / "A";
    info.ChList[0] = "1,3";
    info.FilePath[1] = dir / "b";
    info.ChList[1] = "2,6";  // channel 6 lies beyond the file's lists
    info.FilePath[3] = dir / "A";  // behind the first empty entry: ignored
    info.ChList[3] = "4";
    info.FstDatNum = 1;
    info.LstDatNum = 10000;
    info.SampleRate = 1000;
    info.DateTime = "12-14-2026,09:30:00";
    HedInfo h;
    ASSERT_TRUE(MakeViewHeader(info, h));
    EXPECT_EQ(h.Series, "a1,a3,b2,");
    EXPECT_EQ(h.VertUnits, "ue,V,x2,");
    EXPECT_EQ(h.Slope, "1,2,5,");
    EXPECT_EQ(h.NumSeries, "4");
    EXPECT_EQ(h.DataSet, "RUNA");
    EXPECT_EQ(h.NumSamps, "10000");
    EXPECT_EQ(h.Rate, "1000");
    EXPECT_EQ(h.Date, "12-14-2026");
    EXPECT_EQ(h.Time, "09:30:00");
    EXPECT_EQ(h.Version, "1");
    EXPECT_EQ(h.StorageMode, "INTERLACED");
    EXPECT_EQ(ViewChannelCount(h), 4);
}

// Each case fails at one header. Entries merged before the failure stay in SERIES and DATASET,
// such as "a2," from A. NUM_SERIES is never filled, so ViewChannelCount refuses the header.
TEST(MakeViewHeader, StopsAtTheFirstUnusableHeaderAndLeavesNoChannelCount) {
    kmtest::TempFolder dir;
    viewertest::WriteHed(dir / "A.HED", "RUNA", 2, 1000, 50, "a1,a2", "ue,mV", "1,1");
    // B.HED declares 2 channels but lists one series name, so its check fails whether it is read
    // first or second.
    viewertest::WriteHed(dir / "B.HED", "RUNB", 2, 1000, 50, "b1", "ue,mV", "1,1");  // SERIES too short
    struct Case {
        const char* name;
        std::string first, second;
        std::string series, dataSet;
    };
    const Case cases[] = {
        {"second header fails its check", dir / "A", dir / "B", "a2,", "RUNA"},
        {"second header missing", dir / "A", dir / "none", "a2,", "RUNA"},
        {"first header fails", dir / "B", dir / "A", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveViewFileInfo info;
        info.FilePath[0] = c.first;
        info.ChList[0] = "2";
        info.FilePath[1] = c.second;
        info.ChList[1] = "1";
        info.FstDatNum = 1;
        info.LstDatNum = 50;
        HedInfo h;
        EXPECT_FALSE(MakeViewHeader(info, h));
        EXPECT_EQ(h.Series, c.series);
        EXPECT_EQ(h.DataSet, c.dataSet);
        EXPECT_EQ(h.NumSeries, "");
        EXPECT_THROW(ViewChannelCount(h), ViewerRunError) << "such a header cannot be laid out";
    }
}

TEST(ViewerGeometry, GraphWidthAndStripsFollowTheRoom) {
    // 1020 and 1044 pixels of room: 42.5 and 43.5 divisions go to the even neighbour.
    EXPECT_EQ(GraphWidthFor(1020 + 68 + 150, 68, 125), 1008);
    // Divisions are 24 pixels wide: 42.5 rounds to 42, giving 42 × 24 = 1008 pixels, and 43.5
    // rounds to 44, giving 1056.
    EXPECT_EQ(GraphWidthFor(1044 + 68 + 150, 68, 125), 1056);
    // The room left after taking 68 and 150 from 100 is negative, yet one 24-pixel division
    // remains.
    EXPECT_EQ(GraphWidthFor(100, 68, 125), 24) << "a tiny window still gets a graph";

    struct Case {
        const char* name;
        float room;
        int n;
        int stripHeight;
    };
    // Ten rows shared by eight channels still yield a strip height of 2, while a channel count of
    // 0 throws below.
    const Case cases[] = {
        {"four channels in 400 rows", 400, 4, 96},
        {"one channel takes the even part of the room", 401, 1, 400},
        {"eight channels", 400, 8, 46},
        {"no room left", 10, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripHeightFor(c.room, c.n), c.stripHeight);
    }
    EXPECT_THROW(StripHeightFor(400, 0), ViewerRunError);

    // Strips repeat at a pitch of height + 3. With height 96, strip 1 starts at 99 and strip 3 at
    // 297, so the graph ends at 297 + 96 = 393 and strip 0's bottom is row 96.
    StripGeometry g{1008, 96, 4};
    EXPECT_EQ(g.StripTop(1), 99);
    EXPECT_EQ(g.StripTop(3), 297);
    EXPECT_EQ(g.GraphHeight(), 393);
    EXPECT_EQ(g.ChBottom(0), 96);
    // At height 100 the pitch is 103. Strip 0's center is 49.5 and strip 1's is 103 + 49.5 =
    // 152.5, each rounded to the even neighbour.
    StripGeometry h100{240, 100, 2};
    EXPECT_EQ(h100.ChCenter(0), 50) << "49.5 goes to the even neighbour";
    EXPECT_EQ(h100.ChCenter(1), 152) << "152.5 goes to the even neighbour";
}

// Five labels sit at quarters of the span. For 0 to 9999, the quarter sample 2499.75 is cut to
// 2499 and shown as 2.499 s. When the range is shorter than the graph, the span is the graph's
// width in samples, so 600 columns at 1000 Hz end at 0.600. A view starting at sample 1000 at 100
// Hz begins at 10.00.
TEST_F(ViewerTables, TimeLabelsAndCaption) {
    struct Case {
        const char* name;
        int graphWidth, viewStart, viewEnd, rate;
        std::array<std::string, 5> labels;
    };
    const Case cases[] = {
        {"range longer than the graph", 600, 0, 9999, 1000, {"0.000", "2.499", "4.999", "7.499", "9.999"}},
        {"range shorter than the graph ends at the graph's edge", 600, 0, 299, 1000,
         {"0.000", "0.150", "0.300", "0.450", "0.600"}},
        {"range starting inside the file", 240, 1000, 1999, 100, {"10.00", "12.49", "14.99", "17.49", "19.99"}},
        {"a rate of no table entry gives general numbers", 600, 0, 2999, 3000,
         {"0", "0.249666666666667", "0.499666666666667", "0.749666666666667", "0.999666666666667"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rate with no table entry yields an empty pattern here, which gives plain numbers such
        // as 749 / 3000 printed as 0.249666666666667.
        const std::string pattern = TimePatternForRate(std::to_string(c.rate)).value_or("");
        EXPECT_EQ(TimeLabelTexts(c.graphWidth, c.viewStart, c.viewEnd, c.rate, pattern), c.labels);
    }
    // A rate of 0 throws. 200000 Hz gets six decimals, 1 Hz none, and 3000 Hz no pattern at all.
    EXPECT_THROW(TimeLabelTexts(600, 0, 99, 0, ""), ViewerRunError);
    EXPECT_EQ(TimePatternForRate("200000"), "0.000000");
    EXPECT_EQ(TimePatternForRate("1"), "0");
    EXPECT_EQ(TimePatternForRate("3000"), std::nullopt);

    // The caption is the name with .DAT, then the span of 0 to 9999 samples at 1000 Hz as 0.000 -
    // 9.999sec. A source folder inside the given temporary folder adds the [USB read] mark and a
    // second space.
    const std::string tmp = "/home/u/.local/share/Zendal/KM5568/tmp";
    EXPECT_EQ(ViewCaption("TEST01", "/data/TEST01", tmp, 0, 9999, 1000, "0.000"), "TEST01.DAT0.000 - 9.999sec");
    EXPECT_EQ(ViewCaption("TEST01", tmp + "/2026_12_14_09_30_00", tmp, 0, 9999, 1000, "0.000"),
              "TEST01.DAT [USB read]  0.000 - 9.999sec");
    EXPECT_EQ(ViewCaption("T", "/home/u/.local/share/zendal/KM5568/TMP/x", tmp, 0, 9, 1000, "0.000"),
              "T.DAT0.000 - 0.009sec")
        << "the folder test is case-sensitive";
    // A graph 10 columns wide puts both cursors at column 0, while at 11 columns they start at 5
    // and 10.
    EXPECT_EQ(InitialCursorColumns(0, 10), std::make_pair(0, 0));
    EXPECT_EQ(InitialCursorColumns(0, 11), std::make_pair(5, 10));
}

// The candidate is the larger magnitude of the maximum and minimum, times |slope|; for example,
// 300 and -20 at slope 0.5 give 150.
TEST(ViewerScale, FullScaleCandidateAndFactor) {
    EXPECT_FLOAT_EQ(FullScaleCandidate(100, -100, 0.5f), 50);
    EXPECT_FLOAT_EQ(FullScaleCandidate(300, -20, 0.5f), 150);
    EXPECT_FLOAT_EQ(FullScaleCandidate(5, INT16_MIN, 1), 32768) << "the magnitude of -32768 is 32768";
    EXPECT_FLOAT_EQ(FullScaleCandidate(0, 0, -2), 2) << "a flat column takes |slope|";
    EXPECT_THROW(FullScaleCandidate(7, 3, 0), ViewerRunError) << "a slope of 0 has no full scale";
    EXPECT_FLOAT_EQ(PixelFactorFor(96, 47), 1.0f);
    // BaseRow(0.5, 3, 47) gives 48.5, as from 47 + 3 × 0.5, which rounds to 48.
    EXPECT_EQ(BaseRow(1.0f, 0, 47), 47);
    EXPECT_EQ(BaseRow(0.5f, 3, 47), 48) << "48.5 goes to the even neighbour";
}

// Four channels share 400 rows, 100 each. A y on a band's lower edge stays in the band above, and
// y values of 0 and 401 both give channel 0.
TEST(ViewerCursor, ChannelUnderTheMouse) {
    struct Case {
        const char* name;
        float y;
        int expected;
    };
    const Case cases[] = {
        {"top row is channel 0's band", 1, 0},        {"y 0 counts as channel 0", 0, 0},
        {"band edge belongs to the band above", 100, 0}, {"just below the edge", 100.5f, 1},
        {"last band", 399, 3},                          {"below the picture counts as channel 0", 401, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChannelAtY(c.y, 400, 4), c.expected);
    }
}

namespace {

// Four columns of one channel: column 1 and 2 share the maximum 50, column 3 is never read.
WaveColumnData Columns() {
    // Column i covers samples i × 10 to i × 10 + 9 with DatCnt 10. Column 3 holds none, with
    // MaxDat INT16_MIN and MinDat INT16_MAX. MaxCnt and MinCnt are the sample positions of each
    // column's extremes.
    WaveColumnData c(4);
    const int16_t mx[] = {10, 50, 50, INT16_MIN}, mn[] = {-5, -20, -20, INT16_MAX}, fst[] = {3, 40, 7, 0};
    const int32_t mxAt[] = {2, 13, 21, 0}, mnAt[] = {0, 11, 25, 0}, cnt[] = {10, 10, 10, 0};
    const double ave[] = {2, 10, 4, 0};
    for (int i = 0; i < 4; ++i) {
        c.MaxDat[i] = mx[i];
        c.MinDat[i] = mn[i];
        c.FstDat[i] = fst[i];
        c.MaxCnt[i] = mxAt[i];
        c.MinCnt[i] = mnAt[i];
        c.DatCnt[i] = cnt[i];
        c.StartCnt[i] = i * 10;
        c.AveDat[i] = ave[i];
    }
    c.LastDat = 99;  // the last sample read, position 29 (column 2 holds 20 to 29)
    c.LastCnt = 29;
    return c;
}

}  // namespace

TEST(ViewerCursor, ReadingsAndMeasurements) {
    const WaveColumnData c = Columns();
    // A cursor reads the first sample of its column; at the last column that holds samples, right
    // of it (a graph wider than the data, a data file shorter than its header) or at the graph's
    // last column, the last sample that exists. Times count from the first sample of the files.
    struct Reading {
        const char* name;
        float x;
        int graphWidth;
        std::string value, time;
    } readings[] = {
        {"a column holding samples", 1, 4, "20", "0.110"},
        {"the last column holding samples", 2, 8, "49.5", "0.129"},
        {"just past the data in a wider graph", 2.6f, 8, "49.5", "0.129"},
        {"the graph's right edge", 3, 4, "49.5", "0.129"},
        {"far right", 40, 4, "49.5", "0.129"},
    };
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.name);
        // Values are scaled by slope 0.5, and times add the start 100. Column 1 reads FstDat 40 as
        // 20 at (100 + 10) / 1000 = 0.110. The last sample, 99 at position 29, reads as 49.5 at
        // 0.129.
        const CursorReading got = ReadCursor(c, r.x, r.graphWidth, 0.5f, 1000, 100, "0.000");
        EXPECT_EQ(got.value, r.value);
        EXPECT_EQ(got.time, r.time);
    }
    // Column 2 is the last column read, the one holding LastCnt 29.
    EXPECT_EQ(LastReadColumn(c), 2);
    EXPECT_THROW(ReadCursor(WaveColumnData(4), 1, 4, 1, 1000, 0, "0.000"), ViewerRunError) << "nothing read yet";

    // The two cursor columns come back in ascending order, and 2.5 rounds to the even neighbour 2.
    EXPECT_EQ(CursorSection(10, 5), std::make_pair(5, 10));
    EXPECT_EQ(CursorSection(2.5f, 2.5f), std::make_pair(2, 2));

    struct Case {
        const char* name;
        int first, last;
        float slope;
        std::string maxValue, maxTime, minValue, minTime;
        int maxColumn, minColumn;
    };
    // With equal maxima in columns 1 and 2, the leftmost wins, so MaxCnt 13 gives 0.013 at start
    // 0. Column 3 has no samples and is passed over. With slope -2, the raw minimum -20 becomes
    // the maximum 40 at MinCnt 11, and the raw maximum 50 becomes the minimum -100 at MaxCnt 13.
    const Case cases[] = {
        {"equal maxima: the leftmost column and its sample", 0, 3, 1, "50", "0.013", "-20", "0.011", 1, 1},
        {"one column", 2, 2, 1, "50", "0.021", "-20", "0.025", 2, 2},
        {"negative slope: the raw minimum is the physical maximum", 0, 2, -2, "40", "0.011", "-100", "0.013", 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Extremes e = MeasureExtremes(c, k.first, k.last, k.slope, 1000, 0, "0.000");
        ASSERT_TRUE(e.found);
        EXPECT_EQ(e.maxValue, k.maxValue);
        EXPECT_EQ(e.maxTime, k.maxTime);
        EXPECT_EQ(e.minValue, k.minValue);
        EXPECT_EQ(e.minTime, k.minTime);
        EXPECT_EQ(e.maxColumn, k.maxColumn);
        EXPECT_EQ(e.minColumn, k.minColumn);
    }
    EXPECT_FALSE(MeasureExtremes(c, 3, 3, 1, 1000, 0, "0.000").found) << "no samples right of the data";

    // With equal counts of 10, the mean equals the average of the columns' AveDat, 16 / 3. Its
    // text is that value times slope 2, shown to nine significant digits.
    const MeanResult m = MeasureMean(c, 0, 3, 2);
    ASSERT_TRUE(m.found);
    EXPECT_DOUBLE_EQ(m.mean, (2 + 10 + 4) / 3.0);
    EXPECT_EQ(m.text, "10.6666667");
    EXPECT_FALSE(MeasureMean(c, 3, 3, 2).found) << "no division by a sample count of 0";

    // The mean line stands only strictly inside the strip.
    EXPECT_EQ(MeanRow(0, 1, 1, 0, 50, 0, 100), 50);
    // With these arguments the row is 50 minus the value: 0 gives row 50 and -49 gives row 99.
    // Values 50 and -50 reach rows 0 and 100.
    EXPECT_EQ(MeanRow(50, 1, 1, 0, 50, 0, 100), std::nullopt) << "on the top edge";
    EXPECT_EQ(MeanRow(-49, 1, 1, 0, 50, 0, 100), 99);
    EXPECT_EQ(MeanRow(-50, 1, 1, 0, 50, 0, 100), std::nullopt) << "on the bottom edge";

    // The pointer stays within the strip's rows.
    EXPECT_EQ(PointerRow(0, 1, 1, 0, 50, 0, 100), 48);
    // The pointer sits 2 rows above the value's row, at 48 for value 0. Values past either edge
    // clamp to -2 and 98.
    EXPECT_EQ(PointerRow(1000, 1, 1, 0, 50, 0, 100), -2);
    EXPECT_EQ(PointerRow(-1000, 1, 1, 0, 50, 0, 100), 98);
}

// Late in a long recording at a high rate, times come from sample numbers in double precision: a
// start time of 894.886445 s held in single precision would put every cursor 6 samples late, and a
// cut from the cursor times would carry that on.
TEST(ViewerCursor, TimesLateInALongRecordingAreExactToTheSample) {
    // This test is outside the ViewerTables fixture, so it runs InitTables itself before asking
    // for the 200000 Hz pattern.
    InitTables();
    constexpr int32_t kRate = 200000;
    constexpr int32_t kStart = 178977289;  // 894.886445 s
    // Three columns of 1000 samples each. Column 2 holds the largest maximum, 20 at position 2007,
    // and the smallest minimum, -20 at 2003, so both extremes come from it.
    WaveColumnData c(3);
    for (int i = 0; i < 3; ++i) {
        c.MaxDat[i] = static_cast<int16_t>(10 * i);
        c.MinDat[i] = static_cast<int16_t>(-10 * i);
        c.FstDat[i] = 1;
        c.StartCnt[i] = 1000 * i;
        c.MaxCnt[i] = 1000 * i + 7;
        c.MinCnt[i] = 1000 * i + 3;
        c.DatCnt[i] = 1000;
    }
    c.LastCnt = 2999;
    const std::string pattern = TimePatternForRate("200000").value_or("");
    ASSERT_EQ(pattern, "0.000000");
    // Each time is (kStart + position) / 200000. Column 1 starts at position 1000, giving
    // 178978289 / 200000 = 894.891445. The last sample, 2999, gives 894.901440, and the maximum at
    // 2007 gives 894.896480.
    struct Case {
        const char* name;
        std::string got, want;
    } cases[] = {
        {"cursor on column 1", ReadCursor(c, 1, 3, 1, kRate, kStart, pattern).time, "894.891445"},
        {"cursor at the end", ReadCursor(c, 2, 3, 1, kRate, kStart, pattern).time, "894.901440"},
        {"maximum", MeasureExtremes(c, 0, 2, 1, kRate, kStart, pattern).maxTime, "894.896480"},
        {"minimum", MeasureExtremes(c, 0, 2, 1, kRate, kStart, pattern).minTime, "894.896460"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.got, k.want);
    }
    // A cut from these times starts and ends on the very samples the cursors stand on.
    WaveViewFileInfo old;
    old.FilePath[0] = "/d/REC";
    old.ChList[0] = "1";
    old.ChCount[0] = 1;
    // FstDatNum counts samples from 1, so kStart + 1 is position 0. The cut from 894.891445 must
    // therefore start at kStart + 1000 + 1.
    old.FstDatNum = kStart + 1;
    old.LstDatNum = kStart + 3000;
    old.SampleRate = kRate;
    WaveCutInfo cut;
    cut.ChList = "1";
    cut.FstTime = cases[0].got;
    cut.LstTime = cases[1].got;
    const auto made = BuildCutSelection(old, cut, {WaveSetPara{}});
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->info.FstDatNum, kStart + 1000 + 1);
    EXPECT_EQ(made->info.LstDatNum, kStart + 2999 + 1);
}
