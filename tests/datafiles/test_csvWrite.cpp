// The CSV layout of recorded data and the writing of one recording into one or numbered files.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/mdlFileUtil.h"
#include "datafiles/mdlCsvWrite.h"

namespace fs = std::filesystem;

namespace {

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes exactly the given bytes and replaces any earlier contents.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Encodes each value as 16-bit two's complement, low byte first. For example, -2 becomes the bytes
// FE FF.
std::string Samples(const std::vector<int16_t>& values) {
    std::string bytes;
    for (int16_t v : values) {
        const auto u = static_cast<uint16_t>(v);
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// Splits text on CR LF and expects the text to end with CR LF. A trailing piece without CR LF is
// dropped and reported as a failure, while empty text gives no lines and no failure.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, p - start));
        start = p + 2;
    }
    EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
    return lines;
}

// Builds a header with one comma-separated item per channel. For two channels it gives Series
// "CH1,CH2", VertUnits "ue,ue", Slope "1,1" and YOffset "0,0".
HedInfo Header(int numSeries, int numSamps, const std::string& rate = "1000") {
    HedInfo h;
    h.DataSet = "DATA0001";
    h.Version = "1";
    h.Date = "03/15/2007";
    h.Time = "14:05:30";
    h.Rate = rate;
    h.HorzUnits = "sec";
    h.NumSeries = std::to_string(numSeries);
    h.StorageMode = "INTERLACED";
    h.FileType = "INTEGER";
    h.XOffset = "0";
    h.NumSamps = std::to_string(numSamps);
    for (int c = 1; c <= numSeries; ++c) {
        const char* sep = c == 1 ? "" : ",";
        h.Series += sep + std::string("CH") + std::to_string(c);
        h.VertUnits += sep + std::string("ue");
        h.Slope += sep + std::string("1");
        h.YOffset += sep + std::string("0");
    }
    return h;
}

class CsvWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in the pattern, so each test gets a fresh folder. The ASSERT
        // stops a test whose folder could not be made.
        char pattern[] = "/tmp/km-csvwrite-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A data file of `rows` rows whose sample k of channel c is k * 10 + c (wrapping at 16 bits).
    CsvWriteRequest Request(int numSeries, int rows, const std::string& rate = "1000") {
        // Samples are stored row by row, with the channels of one row next to each other. With two
        // channels, row 2 holds 20 then 21.
        std::vector<int16_t> values;
        for (int k = 0; k < rows; ++k) {
            for (int c = 0; c < numSeries; ++c) values.push_back(static_cast<int16_t>(k * 10 + c));
        }
        WriteBytes(dir_ / "DATA0001.dat", Samples(values));
        CsvWriteRequest r;
        r.source = Header(numSeries, rows, rate);
        r.dataPath = (dir_ / "DATA0001.dat").string();
        r.name = "DATA0001";
        r.targetFolder = (dir_ / "out").string();
        // The output folder is created on every call, so a case that removed it can call Request
        // again to get it back.
        fs::create_directory(dir_ / "out");
        r.physical = false;
        return r;
    }
    // Returns the names sorted, so comparisons do not depend on the order of directory listing.
    std::vector<std::string> OutputNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "out")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

TEST_F(CsvWriteTest, UndividedFileHasExactBytes) {
    CsvWriteRequest r = Request(2, 3);
    r.source.Slope = "0.5,2";
    r.physical = true;
    const CsvWriteOutcome outcome = WriteRecordingCsv(r);
    ASSERT_EQ(outcome.result, CsvWriteResult::Done);
    EXPECT_EQ(outcome.written, std::vector<std::string>{(dir_ / "out" / "DATA0001.csv").string()});
    EXPECT_EQ(ReadBytes(dir_ / "out" / "DATA0001.csv"),
              "CSV Data,0.000sec - 0.002sec\r\n"
              "DATASET,DATA0001\r\n"
              "VERSION,1\r\n"
              "SERIES,CH1,CH2\r\n"
              "DATE,03/15/2007\r\n"
              "TIME,14:05:30\r\n"
              "RATE,1000\r\n"
              "VERT_UNITS,ue,ue\r\n"
              "HORZ_UNITS,sec\r\n"
              "NUM_SERIES,2\r\n"
              "STORAGE_MODE,INTERLACED\r\n"
              "FILE_TYPE,INTEGER\r\n"
              "SLOPE,0.5,2\r\n"
              "X_OFFSET,0\r\n"
              "Y_OFFSET,0,0\r\n"
              "NUM_SAMPS,3\r\n"
              ",CH1,CH2\r\n"
              "1,0,2\r\n"
              "2,5,22\r\n"
              "3,10,42\r\n");
    EXPECT_EQ(OutputNames(), std::vector<std::string>{"DATA0001.csv"}) << "no temporary file is left";
}

// The UTF-8 series name must be written as the two bytes 0x82 0xA0, both in the SERIES line and in
// the column line.
TEST_F(CsvWriteTest, SeriesNamesAreWrittenInTheJapaneseCodePage) {
    CsvWriteRequest r = Request(1, 1);
    r.source.Series = "\xE3\x81\x82";  // HIRAGANA A
    ASSERT_EQ(WriteRecordingCsv(r).result, CsvWriteResult::Done);
    const std::string bytes = ReadBytes(dir_ / "out" / "DATA0001.csv");
    EXPECT_NE(bytes.find("\r\nSERIES,\x82\xA0\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nNUM_SAMPS,1\r\n,\x82\xA0\r\n1,0\r\n"), std::string::npos);
}

// Division: which files appear, with which header values, time lines and row numbers.
TEST_F(CsvWriteTest, DivisionIntoNumberedFiles) {
    struct FilePart {
        std::string name, timeLine, dataSet;
        int rows;
    };
    struct Case {
        const char* label;
        int numSamps, d;
        CsvDivideRule rule;
        std::vector<FilePart> files;
    };
    const std::vector<Case> cases = {
        {"card reader divides a short recording into one numbered file", 3000, 5000, CsvDivideRule::WheneverChecked,
         {{"DATA0001_0001.csv", "CSV Data,0.000sec - 2.999sec", "DATA0001_0001", 3000}}},
        {"converter leaves a recording of exactly D rows undivided", 5000, 5000, CsvDivideRule::OnlyWhenLonger,
         {{"DATA0001.csv", "CSV Data,0.000sec - 4.999sec", "DATA0001", 5000}}},
        {"converter: one row more than D gives a second file of one row", 5001, 5000, CsvDivideRule::OnlyWhenLonger,
         {{"DATA0001_0001.csv", "CSV Data,0.000sec - 4.999sec", "DATA0001_0001", 5000},
          {"DATA0001_0002.csv", "CSV Data,5.000sec - 5.000sec", "DATA0001_0002", 1}}},
        {"two full files and no empty third", 10000, 5000, CsvDivideRule::WheneverChecked,
         {{"DATA0001_0001.csv", "CSV Data,0.000sec - 4.999sec", "DATA0001_0001", 5000},
          {"DATA0001_0002.csv", "CSV Data,5.000sec - 9.999sec", "DATA0001_0002", 5000}}},
        {"the last file holds what remains", 12000, 5000, CsvDivideRule::OnlyWhenLonger,
         {{"DATA0001_0001.csv", "CSV Data,0.000sec - 4.999sec", "DATA0001_0001", 5000},
          {"DATA0001_0002.csv", "CSV Data,5.000sec - 9.999sec", "DATA0001_0002", 5000},
          {"DATA0001_0003.csv", "CSV Data,10.000sec - 11.999sec", "DATA0001_0003", 2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "out");
        CsvWriteRequest r = Request(1, c.numSamps);
        r.divided = true;
        r.divisionSize = c.d;
        r.divideRule = c.rule;
        const CsvWriteOutcome outcome = WriteRecordingCsv(r);
        ASSERT_EQ(outcome.result, CsvWriteResult::Done);
        std::vector<std::string> expectedNames;
        for (const FilePart& f : c.files) expectedNames.push_back(f.name);
        ASSERT_EQ(OutputNames(), expectedNames);
        // firstSample carries the recording's sample index across files. The expected value wraps
        // at 16 bits, so sample 5000 gives 50000, which is stored as -15536.
        int64_t firstSample = 0;
        for (const FilePart& f : c.files) {
            SCOPED_TRACE(f.name);
            const std::vector<std::string> lines = Lines(ReadBytes(dir_ / "out" / f.name));
            // Each file has 16 header lines, one column line and one line per row.
            ASSERT_EQ(lines.size(), 17u + f.rows);
            EXPECT_EQ(lines[0], f.timeLine);
            EXPECT_EQ(lines[1], "DATASET," + f.dataSet);
            EXPECT_EQ(lines[15], "NUM_SAMPS," + std::to_string(f.rows));
            EXPECT_EQ(lines[16], ",CH1");
            // Rows are numbered from 1 in every file and carry the recording's samples in order.
            EXPECT_EQ(lines[17], "1," + std::to_string(static_cast<int16_t>(firstSample * 10)));
            EXPECT_EQ(lines.back(), std::to_string(f.rows) + "," +
                                        std::to_string(static_cast<int16_t>((firstSample + f.rows - 1) * 10)));
            firstSample += f.rows;
        }
    }
}

// The time line shows the first and last sample index divided by the rate. For example, 5000/20000
// gives "0.25000". Rates in the table have a fixed number of decimals, and other rates use general
// number text, so 1999/300 gives 6.66333333333333.
TEST_F(CsvWriteTest, TimeLineFollowsTheRate) {
    struct Case {
        const char* label;
        int64_t first, last;
        int32_t rate;
        const char* expected;
    };
    const Case cases[] = {
        {"rate 1000: three decimals", 0, 1999, 1000, "CSV Data,0.000sec - 1.999sec"},
        {"rate 10: one decimal", 0, 19, 10, "CSV Data,0.0sec - 1.9sec"},
        {"rate 20000: five decimals", 5000, 9999, 20000, "CSV Data,0.25000sec - 0.49995sec"},
        {"rate 300 is not in the table: general number text", 0, 1999, 300, "CSV Data,0sec - 6.66333333333333sec"},
        {"rate 1: general text of whole seconds", 10, 19, 1, "CSV Data,10sec - 19sec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MakeCsvTimeLine(c.first, c.last, c.rate), c.expected);
    }
}

// Each value is written with a leading comma. Raw values ignore the slope. Physical values
// multiply in single precision and round to seven significant digits, so 32767 * 1.1f gives
// 36043.7, and very small results switch to exponent form such as 1E-06.
TEST(CsvValues, RawAndPhysicalTexts) {
    struct Case {
        const char* label;
        int16_t sample;
        bool physical;
        float slope;
        const char* expected;
    };
    const Case cases[] = {
        {"raw minimum", -32768, false, 1.0f, ",-32768"},
        {"raw maximum", 32767, false, 0.5f, ",32767"},
        {"raw ignores the slope", -123, false, 0.5f, ",-123"},
        {"physical half of three", 3, true, 0.5f, ",1.5"},
        {"physical half of 123", 123, true, 0.5f, ",61.5"},
        {"physical negative", -123, true, 0.5f, ",-61.5"},
        {"physical zero", 0, true, 3.25f, ",0"},
        {"physical rounded to seven digits", 1, true, 0.1f, ",0.1"},
        {"physical in single precision", 32767, true, 1.1f, ",36043.7"},
        {"physical small magnitudes in exponent form", 1, true, 1e-6f, ",1E-06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string line;
        AppendCsvValue(line, c.sample, c.physical, c.slope);
        EXPECT_EQ(line, c.expected);
    }
}

// Checks all 65536 sample values in both modes, twice each, against AppendCsvValue. The row number
// is sample + 40000, so it stays positive (7232 to 72767). The line starts as "x" so the test can
// see that appendRow appends instead of replacing.
TEST(CsvValues, RowTextsMatchTheTextOfEachValueEverywhere) {
    // The remembered texts must be the texts themselves: every sample of every channel, read
    // twice (made, then copied), in both ways, with coefficients that give -0, exponents and
    // seven-digit rounding.
    const std::vector<float> slopes = {0.5f, -2.0f, 1e-6f, 3.3333333f, 1.1f};
    for (const bool physical : {true, false}) {
        CsvRowTexts texts(physical, slopes);
        for (int pass = 0; pass < 2; ++pass) {
            for (int sample = -32768; sample <= 32767; ++sample) {
                std::vector<int16_t> row(slopes.size(), static_cast<int16_t>(sample));
                std::string expected = std::to_string(sample + 40000);
                for (const float slope : slopes) AppendCsvValue(expected, static_cast<int16_t>(sample), physical, slope);
                std::string line = "x";
                texts.appendRow(line, sample + 40000, row);
                ASSERT_EQ(line, "x" + expected) << sample << (physical ? " physical" : " raw");
            }
        }
    }
}

// Names get an underscore and a number padded to four digits, and a number with more digits is
// kept whole.
TEST(CsvValues, NumberedNamesHaveAtLeastFourDigits) {
    EXPECT_EQ(CsvNumberedName("DATA0001", 1), "DATA0001_0001.csv");
    EXPECT_EQ(CsvNumberedName("X", 12345), "X_12345.csv");
}

// Spaces around items are accepted. The count of items must equal the channel count, and an empty
// item or one that is not a number fails.
TEST(CsvValues, SlopeNeedsAnItemPerChannel) {
    std::vector<float> slopes;
    EXPECT_TRUE(ParseCsvSlopes("0.5, 2 ,-1E-3", 3, slopes));
    EXPECT_EQ(slopes, (std::vector<float>{0.5f, 2.0f, -0.001f}));
    EXPECT_FALSE(ParseCsvSlopes("1", 4, slopes)) << "one value is not taken for four channels";
    EXPECT_FALSE(ParseCsvSlopes("1,,1,1", 4, slopes));
    EXPECT_FALSE(ParseCsvSlopes("1,x,1,1", 4, slopes));
}

// A failure leaves every file finished before it and nothing of the file being written.
TEST_F(CsvWriteTest, FailuresLeaveNoCutFile) {
    struct Case {
        const char* label;
        int32_t fileError;
        std::vector<std::string> left;
        // A lambda without captures converts to this plain function pointer.
        void (*spoil)(CsvWriteRequest&, const fs::path& dir);
    };
    const Case cases[] = {
        {"one SLOPE value for four channels, raw values too", kErrTypeMismatch, {},
         [](CsvWriteRequest& r, const fs::path&) { r.source.Slope = "1"; }},
        {"data file shorter than NUM_SAMPS says", kErrInputPastEnd, {"DATA0001_0001.csv", "DATA0001_0002.csv"},
         [](CsvWriteRequest& r, const fs::path&) { r.source.NumSamps = "12001"; }},
        {"data file ends inside a row", kErrInputPastEnd, {"DATA0001_0001.csv", "DATA0001_0002.csv"},
         [](CsvWriteRequest&, const fs::path& dir) {
             std::string bytes = ReadBytes(dir / "DATA0001.dat");
             // Dropping the last byte leaves the final row half present, so the failure happens in
             // the third file.
             bytes.pop_back();
             WriteBytes(dir / "DATA0001.dat", bytes);
         }},
        {"data file missing", kErrFileNotFound, {},
         [](CsvWriteRequest& r, const fs::path&) { r.dataPath += ".gone"; }},
        {"RATE 0", kErrDivisionByZero, {}, [](CsvWriteRequest& r, const fs::path&) { r.source.Rate = "0"; }},
        {"NUM_SAMPS no number", kErrTypeMismatch, {},
         [](CsvWriteRequest& r, const fs::path&) { r.source.NumSamps = "many"; }},
        {"a name that climbs out of the target folder", kErrBadFileName, {},
         [](CsvWriteRequest& r, const fs::path&) { r.name = "../escaped"; }},
        {"target folder missing", kErrFileNotFound, {},
         [](CsvWriteRequest& r, const fs::path& dir) { r.targetFolder = (dir / "nowhere").string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "out");
        CsvWriteRequest r = Request(2, 12000);
        r.divided = true;
        c.spoil(r, dir_);
        const CsvWriteOutcome outcome = WriteRecordingCsv(r);
        EXPECT_EQ(outcome.result, CsvWriteResult::Failed);
        EXPECT_EQ(outcome.fileError, c.fileError);
        EXPECT_EQ(OutputNames(), c.left);
        // "../escaped" resolved from the output folder would be dir_/escaped.csv, so this checks
        // that nothing was written outside the output folder.
        EXPECT_FALSE(fs::exists(dir_ / "escaped.csv"));
        for (const std::string& name : c.left) {
            const std::vector<std::string> lines = Lines(ReadBytes(dir_ / "out" / name));
            EXPECT_EQ(lines.size(), 17u + 5000u) << name << " is complete";
        }
    }
}

// 12000 rows in files of 5000 give three numbered files. The No for the existing second file ends
// the writing. The first file stays whole, the old second file keeps its bytes, and no third file
// is begun.
TEST_F(CsvWriteTest, RefusedNumberedFileKeepsEarlierFilesAndTheOldOne) {
    CsvWriteRequest r = Request(1, 12000);
    r.divided = true;
    WriteBytes(dir_ / "out" / "DATA0001_0002.csv", "old");
    std::vector<std::string> asked;
    CsvWriteCallbacks cb;
    // Records each path asked about and answers No.
    cb.confirmOverwrite = [&](const std::string& path) {
        asked.push_back(path);
        return false;
    };
    const CsvWriteOutcome outcome = WriteRecordingCsv(r, cb);
    EXPECT_EQ(outcome.result, CsvWriteResult::Refused);
    EXPECT_EQ(asked, std::vector<std::string>{(dir_ / "out" / "DATA0001_0002.csv").string()});
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"DATA0001_0001.csv", "DATA0001_0002.csv"}));
    EXPECT_EQ(Lines(ReadBytes(dir_ / "out" / "DATA0001_0001.csv")).size(), 17u + 5000u);
    EXPECT_EQ(ReadBytes(dir_ / "out" / "DATA0001_0002.csv"), "old");
}

// A stop asked for while a numbered file is written takes effect once that file is in place: the
// files finished stay whole, no further file is begun. Asked after the last file, it changes nothing.
TEST_F(CsvWriteTest, AStopEndsTheWritingBetweenNumberedFiles) {
    struct Case {
        const char* label;
        int stopInFile;  // the stop comes while this file is written; 0 never
        CsvWriteResult result;
        std::vector<std::string> files;
    } cases[] = {
        {"in the first file", 1, CsvWriteResult::Stopped, {"DATA0001_0001.csv"}},
        {"in the second file", 2, CsvWriteResult::Stopped, {"DATA0001_0001.csv", "DATA0001_0002.csv"}},
        {"in the last file", 3, CsvWriteResult::Done, {"DATA0001_0001.csv", "DATA0001_0002.csv", "DATA0001_0003.csv"}},
        {"never", 0, CsvWriteResult::Done, {"DATA0001_0001.csv", "DATA0001_0002.csv", "DATA0001_0003.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "out");
        CsvWriteRequest r = Request(1, 12000);
        r.divided = true;
        bool stop = false;
        CsvWriteCallbacks cb;
        cb.progressed = [&](int32_t, const std::string& path) {
            stop = stop || (c.stopInFile > 0 && path.ends_with("_000" + std::to_string(c.stopInFile) + ".csv"));
        };
        cb.stopRequested = [&] { return stop; };
        const CsvWriteOutcome outcome = WriteRecordingCsv(r, cb);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(OutputNames(), c.files);
        ASSERT_EQ(outcome.written.size(), c.files.size());
        EXPECT_EQ(fs::path(outcome.written.back()).filename(), c.files.back());
        for (const std::string& name : c.files) {
            // 12000 rows in files of 5000 leave 2000 rows for the third file.
            const size_t rows = name.ends_with("3.csv") ? 2000 : 5000;
            EXPECT_EQ(Lines(ReadBytes(dir_ / "out" / name)).size(), 17u + rows) << name << " is whole";
        }
    }
}

// The card reader asked about NAME.csv before the writing; the converter asks for every file.
TEST_F(CsvWriteTest, WhichExistingFilesAreAsked) {
    struct Case {
        const char* label;
        bool divided;
        CsvOverwriteAsk ask;
        bool answer;
        const char* existing;
        int questions;
        CsvWriteResult result;
        bool replaced;
    };
    const Case cases[] = {
        // The card reader asked about NAME.csv itself before the transfer; its run holds the Yes.
        {"card reader, undivided: replaced without a question", false, CsvOverwriteAsk::NumberedFilesOnly, false,
         "DATA0001.csv", 0, CsvWriteResult::Done, true},
        {"converter, undivided: asked, No ends", false, CsvOverwriteAsk::EveryFile, false, "DATA0001.csv", 1,
         CsvWriteResult::Refused, false},
        {"converter, undivided: asked, Yes replaces", false, CsvOverwriteAsk::EveryFile, true, "DATA0001.csv", 1,
         CsvWriteResult::Done, true},
        {"card reader, first numbered file: asked", true, CsvOverwriteAsk::NumberedFilesOnly, false,
         "DATA0001_0001.csv", 1, CsvWriteResult::Refused, false},
        {"nothing exists: nothing asked", true, CsvOverwriteAsk::EveryFile, false, "other.csv", 0,
         CsvWriteResult::Done, false},
        // A name that differs only in letter case is the same file on a case-insensitive disk.
        {"converter, undivided, other case: asked, Yes replaces it", false, CsvOverwriteAsk::EveryFile, true,
         "data0001.CSV", 1, CsvWriteResult::Done, true},
        {"card reader, undivided, other case: replaced", false, CsvOverwriteAsk::NumberedFilesOnly, false,
         "Data0001.Csv", 0, CsvWriteResult::Done, true},
        {"card reader, first numbered file in other case: asked", true, CsvOverwriteAsk::NumberedFilesOnly, false,
         "data0001_0001.CSV", 1, CsvWriteResult::Refused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "out");
        CsvWriteRequest r = Request(1, 10);
        r.divided = c.divided;
        // With 10 rows and a division size of 5, a divided save writes two numbered files.
        r.divisionSize = 5;
        r.overwriteAsk = c.ask;
        WriteBytes(dir_ / "out" / c.existing, "old");
        SaveRun run;
        // Only the card reader's undivided case records the earlier Yes in a SaveRun and passes
        // that run along.
        if (!c.divided && c.ask == CsvOverwriteAsk::NumberedFilesOnly) {
            run.Agree((dir_ / "out" / c.existing).string());
            r.run = &run;
        }
        int questions = 0;
        CsvWriteCallbacks cb;
        cb.confirmOverwrite = [&](const std::string&) {
            ++questions;
            return c.answer;
        };
        EXPECT_EQ(WriteRecordingCsv(r, cb).result, c.result);
        EXPECT_EQ(questions, c.questions);
        // A file counts as replaced when its contents are no longer "old".
        EXPECT_EQ(ReadBytes(dir_ / "out" / c.existing) != "old", c.replaced);
        // Never a second file beside one of the same name in another case.
        const std::vector<std::string> names = OutputNames();
        // Compares neighbours in the sorted list while ignoring case, so no two output names may
        // differ only in letter case.
        for (size_t i = 1; i < names.size(); ++i) EXPECT_NE(strcasecmp(names[i - 1].c_str(), names[i].c_str()), 0);
    }
}

// A divided save into a folder of many files reads the folder once, for all its numbered files and
// for the later recordings of its run, and still asks about a numbered file that is there in
// another letter case (and replaces that very file).
TEST_F(CsvWriteTest, ADividedSaveReadsItsFolderOnceForAllItsFiles) {
    CsvWriteRequest r = Request(1, 40);
    for (int i = 0; i < 200; ++i) WriteBytes(dir_ / "out" / ("OTHER_" + std::to_string(i) + ".CSV"), "x");
    WriteBytes(dir_ / "out" / "data0001_0007.CSV", "old");
    r.divided = true;
    r.divisionSize = 2;  // 20 numbered files
    SaveRun run;
    std::vector<std::string> told;
    run.beforeRead = [&](const std::string& folder) { told.push_back(folder); };
    r.run = &run;
    std::vector<std::string> asked;
    CsvWriteCallbacks cb;
    cb.confirmOverwrite = [&](const std::string& path) {
        asked.push_back(path);
        return true;
    };
    // ReadCount is a running total, so the test measures the change from this starting value.
    const uint64_t reads = FolderNames::ReadCount();
    const CsvWriteOutcome first = WriteRecordingCsv(r, cb);
    ASSERT_EQ(first.result, CsvWriteResult::Done);
    EXPECT_EQ(first.written.size(), 20u);
    EXPECT_EQ(asked, std::vector<std::string>{(dir_ / "out" / "data0001_0007.CSV").string()});
    EXPECT_EQ(first.written[6], (dir_ / "out" / "data0001_0007.CSV").string());
    EXPECT_NE(ReadBytes(dir_ / "out" / "data0001_0007.CSV"), "old");
    // The same recording again in the run: numbered files of a name of their own, no new reading.
    const CsvWriteOutcome second = WriteRecordingCsv(r, cb);
    ASSERT_EQ(second.result, CsvWriteResult::Done);
    EXPECT_EQ(second.written[0], (dir_ / "out" / "DATA0001 (2)_0001.csv").string());
    // Both saves of the run together read the folder exactly once.
    EXPECT_EQ(FolderNames::ReadCount() - reads, 1u);
    // beforeRead receives the folder with a trailing slash.
    EXPECT_EQ(told, std::vector<std::string>{(dir_ / "out").string() + "/"});
}

// A header that claims 2^31 - 1 samples over a data file of a few bytes: the naming of its 429497
// possible numbered files makes no name; the writing makes the one name of the file it begins,
// finds the data file short and leaves nothing behind.
TEST_F(CsvWriteTest, AHeaderClaiming2To31SamplesMakesOnlyTheNamesItWrites) {
    CsvWriteRequest r = Request(1, 3);
    r.source.NumSamps = "2147483647";
    r.divided = true;
    r.divisionSize = 5000;
    SaveRun run;
    r.run = &run;
    const uint64_t made = NumberedNamesMade();
    EXPECT_EQ(CsvOutputName(r, 2147483647), "DATA0001");
    EXPECT_EQ(NumberedNamesMade(), made) << "naming makes no numbered name";
    const CsvWriteOutcome outcome = WriteRecordingCsv(r);
    EXPECT_EQ(outcome.result, CsvWriteResult::Failed);
    EXPECT_EQ(outcome.fileError, kErrInputPastEnd);
    EXPECT_TRUE(outcome.written.empty());
    EXPECT_TRUE(OutputNames().empty());
    EXPECT_EQ(NumberedNamesMade() - made, 1u) << "the name of the one file begun";
}

// 100 rows in files of 30 give four files of 30, 30, 30 and 10 rows. started is called once for
// the first file and ended once for the last. The 30, 60 and 90 steps are reported with the path
// of the file that follows the one just filled.
TEST_F(CsvWriteTest, ProgressInTenStepsAndStatusAtBothEnds) {
    CsvWriteRequest r = Request(1, 100);
    r.divided = true;
    r.divisionSize = 30;
    std::vector<std::string> events;
    CsvWriteCallbacks cb;
    cb.started = [&](const std::string& path) { events.push_back("start " + fs::path(path).filename().string()); };
    cb.progressed = [&](int32_t percent, const std::string& path) {
        events.push_back(std::to_string(percent) + " " + fs::path(path).filename().string());
    };
    cb.ended = [&](const std::string& path) { events.push_back("end " + fs::path(path).filename().string()); };
    ASSERT_EQ(WriteRecordingCsv(r, cb).result, CsvWriteResult::Done);
    // Marks are NUM_SAMPS / 10 * s - 2: 8, 18, ..., 98; a step is taken on the row after its mark,
    // after a full file has made way for the next one.
    const std::vector<std::string> expected = {
        "start DATA0001_0001.csv", "10 DATA0001_0001.csv", "20 DATA0001_0001.csv", "30 DATA0001_0002.csv",
        "40 DATA0001_0002.csv",    "50 DATA0001_0002.csv", "60 DATA0001_0003.csv", "70 DATA0001_0003.csv",
        "80 DATA0001_0003.csv",    "90 DATA0001_0004.csv", "100 DATA0001_0004.csv", "end DATA0001_0004.csv",
    };
    EXPECT_EQ(events, expected);
}

}  // namespace
