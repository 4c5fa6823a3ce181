// The header codec: the text written, the DATASET rule, the reading by key and every check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/mdlHedDataWork.h"

namespace {

// A header that passes every check: four series with four units, four slopes and four Y offsets,
// and 1000 samples.
HedInfo Sample() {
    HedInfo h;
    h.DataSet = "DATA0001";
    h.Version = "1";
    h.Series = "CH1,CH2,CH3,CH4";
    h.Date = "03/09/2007";
    h.Time = "13:05:30";
    h.Rate = "1000";
    h.VertUnits = "ue,ue,mV,ue";
    h.HorzUnits = "SEC";
    h.NumSeries = "4";
    h.StorageMode = "INTERLACED";
    h.FileType = "INTEGER";
    h.Slope = "1.000000,0.5,2,1";
    h.YOffset = "0,0,0,0";
    h.XOffset = "0";
    h.NumSamps = "1000";
    return h;
}

// A header file as the instrument writes it: every line ended by CR LF.
std::string FileText(const HedInfo& h) {
    std::string text;
    // MakeHedText leaves out the final line end. The CR LF added here is what lets the last key,
    // NUM_SAMPS, be found.
    EXPECT_EQ(MakeHedText(h, text, ""), 0);
    return text + "\r\n";
}

TEST(MakeHedText, WritesTheKeysInFileOrderWithXOffsetBeforeYOffsetAndNoFinalLineEnd) {
    HedInfo h = Sample();
    h.XOffset = "7";
    h.YOffset = "1,2,3,4";
    std::string text;
    // The path ends in .dat, not .hed, so DATASET keeps the record's DATA0001.
    ASSERT_EQ(MakeHedText(h, text, "/data/whatever.dat"), 0);
    EXPECT_EQ(text,
              "DATASET DATA0001\r\nVERSION 1\r\nSERIES CH1,CH2,CH3,CH4\r\nDATE 03/09/2007\r\nTIME 13:05:30\r\n"
              "RATE 1000\r\nVERT_UNITS ue,ue,mV,ue\r\nHORZ_UNITS SEC\r\nNUM_SERIES 4\r\nSTORAGE_MODE INTERLACED\r\n"
              "FILE_TYPE INTEGER\r\nSLOPE 1.000000,0.5,2,1\r\nX_OFFSET 7\r\nY_OFFSET 1,2,3,4\r\nNUM_SAMPS 1000");
}

// The name without its last extension becomes DATASET only when the extension is exactly ".hed" in
// lower case, the name part is not empty, and the dot is in the file name rather than in a folder.
TEST(MakeHedText, TakesTheDataSetFromALowerCaseHedFileNameOnly) {
    struct Case {
        const char* name;
        const char* path;
        const char* dataSet;
    } cases[] = {
        {"lower-case hed names the set", "/pc/RUN01.hed", "RUN01"},
        {"only the last dot counts", "/pc/a.b.hed", "a.b"},
        {"no folder", "TEST.hed", "TEST"},
        {"upper-case HED keeps the record's", "/pc/RUN01.HED", "DATA0001"},
        {"no extension keeps the record's", "/pc/RUN01", "DATA0001"},
        {"a name that is only .hed keeps the record's", "/pc/.hed", "DATA0001"},
        {"a dot in the folder is not the extension", "/pc/x.hed/RUN01", "DATA0001"},
        {"empty path keeps the record's", "", "DATA0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        ASSERT_EQ(MakeHedText(Sample(), text, c.path), 0);
        EXPECT_EQ(text.substr(0, text.find("\r\n")), std::string("DATASET ") + c.dataSet);
    }
}

TEST(HedText, WrittenTextReadsBackOnceTheFileLineEndIsAdded) {
    const std::string text = FileText(Sample());
    EXPECT_EQ(CheckHedText(text), 0);
    HedInfo back;
    ASSERT_EQ(ReadHedText(text, back), 0);
    EXPECT_EQ(back, Sample());
}

TEST(HedText, TextWithoutTheFinalLineEndFailsAtNumSamps) {
    std::string text;
    ASSERT_EQ(MakeHedText(Sample(), text, ""), 0);
    // Without a final line end the last line, NUM_SAMPS, is not found, so the check stops at its
    // code, -15, and reading fails with -1.
    EXPECT_EQ(CheckHedText(text), -15);
    HedInfo back;
    EXPECT_EQ(ReadHedText(text, back), -1);
}

TEST(ReadHedText, FindsKeysInAnyOrderTrimsBlanksAndLeavesAbsentKeysEmpty) {
    // The junk line is skipped, the keys come in any order, and blanks around values are trimmed.
    const std::string text = "junk line\r\nNUM_SAMPS   12  \r\nRATE 100\r\nDATASET  X\r\n";
    HedInfo h = Sample();
    ASSERT_EQ(ReadHedText(text, h), 0);
    EXPECT_EQ(h.NumSamps, "12");
    EXPECT_EQ(h.Rate, "100");
    EXPECT_EQ(h.DataSet, "X");
    // h started as Sample(), so empty Series and XOffset show that absent keys are cleared, not
    // left as they were.
    EXPECT_EQ(h.Series, "");
    EXPECT_EQ(h.XOffset, "");
}

// Keys are found only where a line starts: names that hold a key's name (a data set "pcRATE", a
// channel "myTIME") read back as written and the header still passes every check.
TEST(HedText, NamesHoldingKeysReadBackAsWritten) {
    struct Case {
        const char* name;
        // A pointer to a member lets one table change a different field in each case.
        std::string HedInfo::*field;
        const char* value;
    } cases[] = {
        {"data set holding DATE", &HedInfo::DataSet, "UPDATE1"},
        {"data set holding RATE", &HedInfo::DataSet, "pcRATE"},
        {"data set that is a key and its value", &HedInfo::DataSet, "RATE 5"},
        {"series names holding TIME and SERIES", &HedInfo::Series, "myTIME,xSERIES,NUM_SAMPS,4"},
        {"units holding SLOPE", &HedInfo::VertUnits, "SLOPE,ue,X_OFFSET 3,ue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HedInfo h = Sample();
        h.*c.field = c.value;
        const std::string text = FileText(h);
        HedInfo back;
        ASSERT_EQ(ReadHedText(text, back), 0);
        EXPECT_EQ(back, h);
        EXPECT_EQ(CheckHedText(text), 0);
    }
}

// A value that could not come back the same is refused before anything is written.
TEST(MakeHedText, RefusesValuesThatWouldNotReadBack) {
    struct Case {
        const char* name;
        std::string HedInfo::*field;
        const char* value;
        const char* path;
    } cases[] = {
        {"a line break that starts another key", &HedInfo::DataSet, "A\r\nRATE 5", ""},
        {"a lone line feed", &HedInfo::Series, "CH1\nCH2", ""},
        {"a character the file's code page cannot hold", &HedInfo::VertUnits, "\xF0\x9F\x98\x80,ue,ue,ue", ""},
        {"a file name holding a line break", &HedInfo::DataSet, "DATA0001", "/tmp/A\nRATE 5.hed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HedInfo h = Sample();
        h.*c.field = c.value;
        // The text keeps this value when a value is refused, showing nothing was written.
        std::string text = "untouched";
        EXPECT_EQ(MakeHedText(h, text, c.path), -1);
        EXPECT_EQ(text, "untouched");
    }
    std::string text;
    HedInfo h = Sample();
    h.DataSet = "データ";  // Japanese names are written in the file's code page and come back
    EXPECT_EQ(MakeHedText(h, text, ""), 0);
}

TEST(MakeCsvHeader, KeyCommaValueLinesWithTheRecordsDataSet) {
    std::string block;
    ASSERT_EQ(MakeCsvHeader(Sample(), block), 0);
    // Each key is followed by a comma. Values that hold commas are written unchanged, so SERIES
    // spreads over several cells.
    EXPECT_EQ(block,
              "DATASET,DATA0001\r\nVERSION,1\r\nSERIES,CH1,CH2,CH3,CH4\r\nDATE,03/09/2007\r\nTIME,13:05:30\r\n"
              "RATE,1000\r\nVERT_UNITS,ue,ue,mV,ue\r\nHORZ_UNITS,SEC\r\nNUM_SERIES,4\r\nSTORAGE_MODE,INTERLACED\r\n"
              "FILE_TYPE,INTEGER\r\nSLOPE,1.000000,0.5,2,1\r\nX_OFFSET,0\r\nY_OFFSET,0,0,0,0\r\nNUM_SAMPS,1000");
}

TEST(CheckHedText, ReturnsTheCodeOfTheFirstFailedCheck) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to this function pointer type.
        void (*change)(HedInfo&);
        int32_t code;
    } cases[] = {
        {"valid", [](HedInfo&) {}, 0},
        {"version empty", [](HedInfo& h) { h.Version = ""; }, -2},
        {"version text", [](HedInfo& h) { h.Version = "v1"; }, -2},
        {"num series 0", [](HedInfo& h) { h.NumSeries = "0"; }, -9},
        {"num series 65", [](HedInfo& h) { h.NumSeries = "65"; }, -9},
        {"num series 4.6 is 5, four names", [](HedInfo& h) { h.NumSeries = "4.6"; }, -3},
        {"num series 4.5 is 4 (half to even)", [](HedInfo& h) { h.NumSeries = "4.5"; }, 0},
        {"series three names", [](HedInfo& h) { h.Series = "A,B,C"; }, -3},
        {"month 13", [](HedInfo& h) { h.Date = "13/09/2007"; }, -4},
        {"year 1999", [](HedInfo& h) { h.Date = "03/09/1999"; }, -4},
        {"year 2099 passes", [](HedInfo& h) { h.Date = "12/31/2099"; }, 0},
        {"day 30 of February passes", [](HedInfo& h) { h.Date = "02/30/2007"; }, 0},
        {"day 0", [](HedInfo& h) { h.Date = "02/00/2007"; }, -4},
        {"separators not examined", [](HedInfo& h) { h.Date = "03x09y2007"; }, 0},
        {"date cut short", [](HedInfo& h) { h.Date = "03/09"; }, -4},
        {"hour 24", [](HedInfo& h) { h.Time = "24:00:00"; }, -5},
        {"23:59:59 passes", [](HedInfo& h) { h.Time = "23:59:59"; }, 0},
        {"minute 60", [](HedInfo& h) { h.Time = "10:60:00"; }, -5},
        {"rate text", [](HedInfo& h) { h.Rate = "fast"; }, -6},
        {"rate negative: times would run backwards", [](HedInfo& h) { h.Rate = "-3"; }, -6},
        {"rate 0: times divide by it", [](HedInfo& h) { h.Rate = "0"; }, -6},
        {"rate 0.4 is no whole number", [](HedInfo& h) { h.Rate = "0.4"; }, -6},
        {"rate 100.5 is no whole number", [](HedInfo& h) { h.Rate = "100.5"; }, -6},
        {"rate 1 passes", [](HedInfo& h) { h.Rate = "1"; }, 0},
        {"rate 200000 passes", [](HedInfo& h) { h.Rate = "200000"; }, 0},
        {"units three", [](HedInfo& h) { h.VertUnits = "ue,ue,ue"; }, -7},
        {"one slope for all channels", [](HedInfo& h) { h.Slope = "0.5"; }, 0},
        {"two slopes for four channels", [](HedInfo& h) { h.Slope = "1,2"; }, -12},
        {"slope not a number", [](HedInfo& h) { h.Slope = "1,x,1,1"; }, -12},
        {"one y offset for all", [](HedInfo& h) { h.YOffset = "3"; }, 0},
        {"y offset not whole", [](HedInfo& h) { h.YOffset = "0,a,0,0"; }, -13},
        {"x offset empty", [](HedInfo& h) { h.XOffset = ""; }, -14},
        {"num samps empty", [](HedInfo& h) { h.NumSamps = ""; }, -15},
        {"num samps zero: no sample row", [](HedInfo& h) { h.NumSamps = "0"; }, -15},
        {"num samps negative", [](HedInfo& h) { h.NumSamps = "-5"; }, -15},
        {"num samps one", [](HedInfo& h) { h.NumSamps = "1"; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HedInfo h = Sample();
        c.change(h);
        EXPECT_EQ(CheckHedText(FileText(h)), c.code);
    }
}

// Keys match only in upper case. After the rename no RATE line is found, so the rate check fails
// with -6.
TEST(CheckHedText, KeysAreCaseSensitive) {
    std::string text = FileText(Sample());
    text.replace(text.find("RATE"), 4, "Rate");
    EXPECT_EQ(CheckHedText(text), -6);
}

TEST(DataHoldsSamples, TheDataFileMustHoldEveryRowTheHeaderNames) {
    struct Case {
        const char* name;
        const char* numSamps;
        const char* numSeries;
        int64_t dataBytes;
        bool holds;
    } cases[] = {
        {"exactly the rows", "1000", "4", 8000, true},
        {"more than the rows", "1000", "4", 8001, true},
        {"one value short", "1000", "4", 7998, false},
        {"a header claiming the largest count over 2048 rows", "2147483647", "4", 2048 * 8, false},
        {"no data file", "1", "1", -1, false},
        {"no sample row", "0", "4", 8000, false},
        {"not a number", "x", "4", 8000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HedInfo h = Sample();
        h.NumSamps = c.numSamps;
        h.NumSeries = c.numSeries;
        EXPECT_EQ(DataHoldsSamples(h, c.dataBytes), c.holds);
    }
}

}  // namespace
