/*
 * Checks the fixed tables that InitTables fills: range, sampling, data-size, pre-area,
 * configuration-key, monitor-scale and limit tables. Most tests tie one table to another by
 * reading the leading number of a text with std::stod or std::stoi, so changing one entry fails
 * unless its partner entries change with it. Other tests pin single entries by index, which fixes
 * the order of a table as well as its contents. SetUp calls InitTables before each test, so every
 * test starts from freshly filled tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "core/mdlTables.h"

namespace {

// Fills the global tables before each test and undoes nothing afterwards.
class TablesTest : public ::testing::Test {
protected:
    void SetUp() override { InitTables(); }
};

// "  1000 ue" -> 1000, "800.0 mV" -> 800
double LeadingNumber(const std::string& text) { return std::stod(text); }

// For each range index, the 0.5 V text's number must be four times the 2 V text's. The file text
// must carry the same number as the display text. Indices below 12 end in " ue" and the rest end
// in " mV".
TEST_F(TablesTest, HalfVoltRangesAreFourTimesTheTwoVoltRanges) {
    for (int i = 0; i < kRangeCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(LeadingNumber(gRangeText05[i]), 4 * LeadingNumber(gRangeText[i]));
        EXPECT_DOUBLE_EQ(LeadingNumber(gRangeFile[i]), LeadingNumber(gRangeText[i]));
        const std::string unit = i < 12 ? " ue" : " mV";
        EXPECT_EQ(gRangeText[i].substr(gRangeText[i].size() - 3), unit);
        EXPECT_EQ(gRangeText05[i].substr(gRangeText05[i].size() - 3), unit);
        // A decimal point appears exactly at indices 8 to 11 and from 20 up. For example, index 20
        // " 200.0 mV" has one and index 12 "    200 mV" has none.
        const bool oneDecimal = (i >= 8 && i <= 11) || i >= 20;
        EXPECT_EQ(gRangeText[i].find('.') != std::string::npos, oneDecimal);
    }
}

// Compares whole strings, so the number of leading blanks is pinned per entry. For example, there
// are five blanks before 200 ue, three before 2000 ue and none before 30000 ue.
TEST_F(TablesTest, RangeTextsKeepTheirLeadingBlanks) {
    struct Case { int index; const char* text2V; const char* text05V; };
    const Case cases[] = {
        {0, "     200 ue", "     800 ue"}, {1, "     500 ue", "   2000 ue"}, {7, "30000 ue", "120000 ue"},
        {12, "    200 mV", "    800 mV"}, {16, "   5000 mV", "  20000 mV"}, {20, " 200.0 mV", " 800.0 mV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(gRangeText[c.index], c.text2V);
        EXPECT_EQ(gRangeText05[c.index], c.text05V);
    }
}

// Each sampling period times the rate read from its text must be 1 within 1e-6.
TEST_F(TablesTest, SamplingSecondsTimesRateIsOne) {
    for (int i = 0; i < kSamplingCount; ++i) {
        SCOPED_TRACE(i);
        const double rate = std::stod(gSamplingRateText[i]);
        EXPECT_NEAR(gSamplingSeconds[i] * rate, 1.0, 1e-6);
        // The time format shows one more decimal than the sample period needs at most.
        const auto decimals = gSamplingSecFormat[i].size() > 1 ? gSamplingSecFormat[i].size() - 2 : 0;
        // The number of decimals is the format length minus two, so a format such as "0.000" gives
        // 3, and a format of one character gives 0. The period scaled by 10^decimals must round to
        // itself, so it has no more digits than the format shows.
        EXPECT_NEAR(std::round(gSamplingSeconds[i] * std::pow(10.0, decimals)),
                    gSamplingSeconds[i] * std::pow(10.0, decimals), 1e-6);
        // The display text and the file text tell the same period.
        std::string display = gSamplingText[i];
        // Only the first blank is removed, so the display and file texts may differ by that one
        // blank and nothing else.
        display.erase(display.find(' '), 1);
        EXPECT_EQ(display, gSamplingFile[i]);
    }
}

// Samples are the leading number times 1024 for a 'K' suffix and times 1024*1024 otherwise, so
// "4K" would need 4096. The code text shares the number and last character, and counts must
// strictly rise with the index.
TEST_F(TablesTest, DataSizeSamplesFollowTheText) {
    for (int i = 0; i < kDataSizeCount; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = gDataSizeText[i];
        const int32_t multiplier = text.back() == 'K' ? 1024 : 1024 * 1024;
        EXPECT_EQ(gDataSizeSamples[i], std::stoi(text) * multiplier);
        EXPECT_EQ(gDataSizeFile[i], text);
        EXPECT_EQ(std::stoi(gDataSizeCode[i]), std::stoi(text));
        EXPECT_EQ(gDataSizeCode[i].back(), text.back());
        if (i > 0) {
            EXPECT_GT(gDataSizeSamples[i], gDataSizeSamples[i - 1]);
        }
    }
}

// Because each key's only blank is its last character, a key can only be found inside another key
// at that key's tail. The inner loop therefore forbids any key from being the suffix of another;
// for example, "DOWN " would clash with "WAV_CVALDOWN ".
TEST_F(TablesTest, ConfigurationKeyNamesAreDistinctAndNeverInsideAnother) {
    std::set<std::string> distinct(gCfgKeyNames.begin(), gCfgKeyNames.end());
    EXPECT_EQ(distinct.size(), 145u);
    for (int k = 0; k < kCfgKeyCount; ++k) {
        SCOPED_TRACE(gCfgKeyNames[k]);
        const std::string& key = gCfgKeyNames[k];
        ASSERT_GE(key.size(), 2u);
        EXPECT_EQ(key.back(), ' ');
        EXPECT_EQ(key.find(' '), key.size() - 1);
        for (int other = 0; other < kCfgKeyCount; ++other) {
            if (other != k) {
                EXPECT_EQ(gCfgKeyNames[other].find(key), std::string::npos) << gCfgKeyNames[other];
            }
        }
    }
    // These spot checks by index pin where each key sits in the table.
    EXPECT_EQ(gCfgKeyNames[0], "NUM_BACK ");
    EXPECT_EQ(gCfgKeyNames[41], "WAV_CVALDOWN ");
    EXPECT_EQ(gCfgKeyNames[56], "XY_SUB_CVAL_DOWN ");
    EXPECT_EQ(gCfgKeyNames[118], "BAR_4TH_CFORE ");
    EXPECT_EQ(gCfgKeyNames[139], "PIC_BAR_SHORTCUT ");
}

// Pre-area indices 10 and 11 share code "100" and ratio 0.99 and differ only in their text. Slope
// index 2 pairs code "U" with text "OFF".
TEST_F(TablesTest, CodeTablesTheInstrumentReliesOn) {
    EXPECT_EQ(gSlopeCode[2], "U");
    EXPECT_EQ(gSlopeText[2], "OFF");
    EXPECT_EQ(gPreAreaCode[10], "100");
    EXPECT_EQ(gPreAreaCode[11], "100");
    EXPECT_EQ(gPreAreaRatio[10], 0.99f);
    EXPECT_EQ(gPreAreaRatio[11], 0.99f);
    EXPECT_EQ(gPreAreaText[10], "100(99) %");
    EXPECT_EQ(gPreAreaText[11], "Max");
    // For i from 0 to 9, the code is 10*i written with three characters, so i = 3 needs "030". The
    // text is "30 %", the file text drops the blank ("30%") and the ratio is 0.3.
    for (int i = 0; i <= 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::stoi(gPreAreaCode[i]), i * 10);
        EXPECT_EQ(gPreAreaCode[i].size(), 3u);
        EXPECT_EQ(gPreAreaText[i], std::to_string(i * 10) + " %");
        EXPECT_EQ(gPreAreaFile[i], std::to_string(i * 10) + "%");
        EXPECT_NEAR(gPreAreaRatio[i], i / 10.0, 1e-6);
    }
    EXPECT_EQ(gUnitName[29], " ");
    EXPECT_EQ(gUnitName[0], "ue");
    EXPECT_EQ(gUnitName[37], "N/mm2");
    EXPECT_EQ(gFilterText[7], "30 kHz");
    EXPECT_EQ(gFilterFile[7], "30kHz");
    EXPECT_EQ(gExcitFile[1], "0.5V");
    EXPECT_EQ(gMeterTypeName[3], "KM-5568a");
    EXPECT_EQ(gSetFileLabel[0], "Number of Channels :");
    EXPECT_EQ(gSetFileLabel[12], "Coeff :");
}

// The digit format d is "0" followed by a point and d zeros, so d = 2 gives "0.00", and d = 0
// gives just "0".
TEST_F(TablesTest, MonitorScaleTables) {
    for (int d = 0; d < kDigitFormatCount; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(gDigitFormat[d], d == 0 ? "0" : "0." + std::string(d, '0'));
    }
    // The span of a scale is ten times its text's time (ten divisions).
    for (int i = 0; i < kTimeScaleCount; ++i) {
        SCOPED_TRACE(gTimeScaleText[i]);
        const std::string& text = gTimeScaleText[i];
        const bool ms = text.find("msec") != std::string::npos;
        // A text containing "msec" scales by 1 and any other by 1000, then by 10 divisions. For
        // example, "2 msec" needs 20 and "2 sec" needs 20000.
        EXPECT_EQ(gTimeScaleSpan[i], std::stoi(text) * (ms ? 1 : 1000) * 10);
    }
    EXPECT_EQ(gYScaleText.front(), "0.1");
    EXPECT_EQ(gYScaleText.back(), "10000");
    EXPECT_EQ(gFullScaleText.back(), "500000");
    EXPECT_EQ(gStartScaleText[13], "0");
    // Start-scale texts mirror around zero: entry i is the negative of entry count-1-i, and entry
    // 13 is "0".
    for (int i = 0; i < kStartScaleCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::stoi(gStartScaleText[i]), -std::stoi(gStartScaleText[kStartScaleCount - 1 - i]));
    }
}

// Each row of a limit table is a three-element int32 array. The tables indexed by sampling and by
// data size have different types, so each case sets one pointer and leaves the other null.
TEST_F(TablesTest, LimitTables) {
    struct Row { const char* table; const LimitTable<kSamplingCount>* s; const LimitTable<kDataSizeCount>* d; int row; std::array<int32_t, 3> expected; };
    const Row rows[] = {
        {"min data size", &gMinDataSizeTable, nullptr, 0, {6, -1, -1}},
        {"min data size", &gMinDataSizeTable, nullptr, 1, {5, 5, -1}},
        {"min data size", &gMinDataSizeTable, nullptr, 4, {1, 1, 1}},
        {"min data size", &gMinDataSizeTable, nullptr, 5, {0, 0, 0}},
        {"min data size", &gMinDataSizeTable, nullptr, 16, {0, 0, 0}},
        {"min sampling", nullptr, &gMinSamplingTable, 5, {1, 1, 2}},
        {"min sampling", nullptr, &gMinSamplingTable, 6, {0, 1, 2}},
        {"min sampling", nullptr, &gMinSamplingTable, 23, {0, 1, 2}},
        {"min sampling 01", nullptr, &gMinSamplingTable01, 1, {4, 4, 5}},
        {"min sampling 01", nullptr, &gMinSamplingTable01, 2, {3, 4, 5}},
        {"min sampling 01", nullptr, &gMinSamplingTable01, 23, {3, 4, 5}},
        {"max pre area", nullptr, &gMaxPreAreaTable, 0, {10, 10, 10}},
        {"max pre area", nullptr, &gMaxPreAreaTable, 6, {10, 10, 10}},
        {"max pre area", nullptr, &gMaxPreAreaTable, 7, {10, 10, 5}},
        {"max pre area", nullptr, &gMaxPreAreaTable, 8, {10, 5, 2}},
        {"max pre area", nullptr, &gMaxPreAreaTable, 9, {5, 2, 1}},
        {"max pre area", nullptr, &gMaxPreAreaTable, 10, {2, 1, 11}},
        {"max pre area", nullptr, &gMaxPreAreaTable, 11, {1, 11, 11}},
        {"max pre area", nullptr, &gMaxPreAreaTable, 12, {11, 11, 11}},
        {"max pre area", nullptr, &gMaxPreAreaTable, 23, {11, 11, 11}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.table) + " row " + std::to_string(r.row));
        // The conditional dereferences whichever pointer is non-null and compares the whole array
        // at that row.
        EXPECT_EQ(r.s ? (*r.s)[r.row] : (*r.d)[r.row], r.expected);
    }
}

}  // namespace
