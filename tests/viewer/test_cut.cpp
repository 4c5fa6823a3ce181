// The selection a cut hands to its new viewer.
#include <gtest/gtest.h>

#include "viewer/mdlWaveCut.h"

namespace {

// Both files hold four channels, and their lists name two each, so the viewer's positions 1 to 4
// run over A's channels 1 and 3, then B's channels 2 and 4.
WaveViewFileInfo TwoFiles() {
    WaveViewFileInfo info;
    info.FilePath[0] = "/d/A";
    info.ChList[0] = "1,3";
    info.ChCount[0] = 4;
    info.FilePath[1] = "/d/B";
    info.ChList[1] = "2,4";
    info.ChCount[1] = 4;
    info.FstDatNum = 1;
    info.LstDatNum = 1000;
    info.SampleRate = 100;
    info.DateTime = "12-14-2026,09:30:00";
    return info;
}

// Each old channel i gets its own FullScale of 10*(i+1) and GridColor of 0x300+i, so a kept
// setting shows which channel it came from.
std::vector<WaveSetPara> Settings(int n) {
    std::vector<WaveSetPara> s;
    for (int i = 0; i < n; ++i) s.push_back(WaveSetPara{10.0f * (i + 1), static_cast<float>(-i), i, 0x100 + i, 0x200 + i, 0x300 + i, kFalse});
    return s;
}

// Position "2,3" keeps A's channel 3 and B's channel 2; a file none of whose channels are kept is
// dropped, and later files move up.
TEST(CutSelection, KeptPositionsMapToTheirFilesChannelsAndSettings) {
    struct Case {
        const char* name;
        const char* positions;
        std::vector<std::string> paths, lists;
        std::vector<int> settingsFrom;  // 0-based old channel of each kept channel
    } cases[] = {
        {"one from each file", "2,3", {"/d/A", "/d/B"}, {"3", "2"}, {1, 2}},
        {"only the second file", "3,4", {"/d/B"}, {"2,4"}, {2, 3}},
        {"all channels", "1,2,3,4", {"/d/A", "/d/B"}, {"1,3", "2,4"}, {0, 1, 2, 3}},
        {"first file only", "1", {"/d/A"}, {"1"}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 100 samples a second, 1.25 s and 3.50 s become samples 125+1 = 126 and 350+1 = 351,
        // counted from FstDatNum 1.
        const auto cut = BuildCutSelection(TwoFiles(), WaveCutInfo{c.positions, "1.25", "3.50", kFalse}, Settings(4));
        ASSERT_TRUE(cut);
        for (size_t k = 0; k < c.paths.size(); ++k) {
            EXPECT_EQ(cut->info.FilePath[k], c.paths[k]);
            EXPECT_EQ(cut->info.ChList[k], c.lists[k]);
            // ChCount stays the file's channel total, not the number kept.
            EXPECT_EQ(cut->info.ChCount[k], 4);
        }
        // The slot after the last kept file stays empty.
        EXPECT_EQ(cut->info.FilePath[c.paths.size()], "");
        ASSERT_EQ(cut->settings.size(), c.settingsFrom.size());
        for (size_t i = 0; i < c.settingsFrom.size(); ++i) {
            EXPECT_EQ(cut->settings[i].FullScale, 10.0f * (c.settingsFrom[i] + 1));
            EXPECT_EQ(cut->settings[i].GridColor, 0x300 + c.settingsFrom[i]);
        }
        EXPECT_EQ(cut->info.FstDatNum, 126);
        EXPECT_EQ(cut->info.LstDatNum, 351);
        EXPECT_EQ(cut->info.SampleRate, 100);
        EXPECT_EQ(cut->info.DateTime, "12-14-2026,09:30:00");
    }
}

TEST(CutSelection, SectionTimesRoundHalfToEvenAndEqualTimesGiveOneSample) {
    struct Case {
        const char *fst, *lst;
        int first, last;
    } cases[] = {{"0.005", "0.015", 1, 3}, {"2.00", "2.00", 201, 201}, {"0.00", "9.99", 1, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fst);
        const auto cut = BuildCutSelection(TwoFiles(), WaveCutInfo{"1", c.fst, c.lst, kFalse}, Settings(4));
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->info.FstDatNum, c.first);
        EXPECT_EQ(cut->info.LstDatNum, c.last);
    }
}

TEST(CutSelection, BadInputGivesNoSelection) {
    // Position 5 is past the four channels shown, and "OVER" is no time.
    EXPECT_FALSE(BuildCutSelection(TwoFiles(), WaveCutInfo{"5", "0", "1", kFalse}, Settings(4)));
    EXPECT_FALSE(BuildCutSelection(TwoFiles(), WaveCutInfo{"1", "OVER", "1", kFalse}, Settings(4)));
}

TEST(CutSelection, TheEarlierCursorTimeComesFirst) {
    EXPECT_EQ(OrderedSection("3.5", "1.25"), std::make_pair(std::string("1.25"), std::string("3.5")));
    EXPECT_EQ(OrderedSection("1.25", "3.5"), std::make_pair(std::string("1.25"), std::string("3.5")));
    // Times of equal value keep the order given.
    EXPECT_EQ(OrderedSection("2.0", "2.00"), std::make_pair(std::string("2.0"), std::string("2.00")));
}

}  // namespace
