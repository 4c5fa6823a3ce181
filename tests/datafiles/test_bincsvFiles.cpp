// The PC-side CSV converter without its window: the listing of a folder's data files and the
// conversion run with its questions and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/frmBin_CSVFiles.h"
#include "platform/testing/Doubles.h"
#include "tests/core/FileTestSupport.h"

namespace fs = std::filesystem;
using platform::testing::ScriptedMessageBox;

namespace {

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

size_t LineCount(const std::string& text) {
    size_t n = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++n;
    return n;
}

// A header file as the instrument writes it.
std::string HedText(int numSeries, int numSamps, const std::string& slope) {
    std::string series, units, offsets;
    for (int c = 1; c <= numSeries; ++c) {
        series += (c > 1 ? "," : "") + std::string("CH") + std::to_string(c);
        units += c > 1 ? ",ue" : "ue";
        offsets += c > 1 ? ",0" : "0";
    }
    return "DATASET REC\r\nVERSION 1\r\nSERIES " + series + "\r\nDATE 03/15/2007\r\nTIME 14:05:30\r\nRATE 100\r\n" +
           "VERT_UNITS " + units + "\r\nHORZ_UNITS sec\r\nNUM_SERIES " + std::to_string(numSeries) +
           "\r\nSTORAGE_MODE INTERLACED\r\nFILE_TYPE INTEGER\r\nSLOPE " + slope + "\r\nX_OFFSET 0\r\nY_OFFSET " +
           offsets + "\r\nNUM_SAMPS " + std::to_string(numSamps) + "\r\n";
}

std::string Samples(const std::vector<int16_t>& values) {
    std::string bytes;
    for (int16_t v : values) {
        const auto u = static_cast<uint16_t>(v);
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

class BinCsv : public ::testing::Test {
public:  // the named cases below prepare the fixture themselves
    void SetUp() override {
        char pattern[] = "/tmp/km-bincsv-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "in");
        fs::create_directories(dir_ / "out");
        savedOffset_ = gLangOffset;
        gLangOffset = 5000;
        settings_.readFolder = (dir_ / "in").string();
        settings_.saveFolder = (dir_ / "out").string();
        progress_.begin = [this] { events_.push_back("begin"); };
        progress_.show = [this](int32_t percent, const std::string& path, const std::string& doing) {
            events_.push_back(std::to_string(percent) + " " + fs::path(path + doing).filename().string());
        };
    }
    void TearDown() override {
        gLangOffset = savedOffset_;
        fs::remove_all(dir_);
    }
    // A recording NAME.hed / NAME.dat of one channel whose sample k is k - 3.
    void Pair(const std::string& name, int rows, const std::string& slope = "1", const std::string& dat = ".dat") {
        WriteBytes(dir_ / "in" / (name + ".hed"), HedText(1, rows, slope));
        std::vector<int16_t> values;
        for (int k = 0; k < rows; ++k) values.push_back(static_cast<int16_t>(k - 3));
        WriteBytes(dir_ / "in" / (name + dat), Samples(values));
    }
    std::vector<std::string> Out() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "out")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
    int32_t savedOffset_ = 0;
    CsvConvertSettings settings_;
    CsvConvertProgress progress_;
    std::vector<std::string> events_;
};

TEST_F(BinCsv, ListingKeepsTheTwoSpellingsAndFindsHeadersOfEitherCase) {
    WriteBytes(dir_ / "in" / "A.dat", "1234");
    WriteBytes(dir_ / "in" / "A.hed", "123456");
    WriteBytes(dir_ / "in" / "B.DAT", "12");
    WriteBytes(dir_ / "in" / "B.HED", "123");
    WriteBytes(dir_ / "in" / "C.Dat", "12");
    WriteBytes(dir_ / "in" / "C.hed", "12");
    WriteBytes(dir_ / "in" / "D.dat", "");
    WriteBytes(dir_ / "in" / "E.data", "12");
    fs::create_directory(dir_ / "in" / "F.dat");
    const std::vector<DataFileEntry> rows = ListDataFiles(settings_.readFolder);
    ASSERT_EQ(rows.size(), 3u);
    struct Expect {
        const char *name, *size, *headerSize;
    };
    const Expect expected[] = {{"A.dat", "4", "6"}, {"B.DAT", "2", "3"}, {"D.dat", "0", ""}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].size, expected[i].size);
        EXPECT_EQ(rows[i].headerSize, expected[i].headerSize);
        EXPECT_EQ(rows[i].date.size(), 19u) << rows[i].date;
    }
    EXPECT_TRUE(ListDataFiles((dir_ / "none").string()).empty());
}

// Beside names that differ only in letter case, the file listed and ticked is the file converted,
// with the header whose name matches it exactly, else the one matching it ignoring case.
TEST_F(BinCsv, TheTickedFileIsConvertedWithItsOwnHeader) {
    Pair("A", 3, "1");  // A.dat / A.hed: samples -3, -2, -1
    WriteBytes(dir_ / "in" / "A.HED", HedText(1, 2, "2"));
    WriteBytes(dir_ / "in" / "A.DAT", Samples({100, 101}));
    WriteBytes(dir_ / "in" / "REC.HED", "x");
    WriteBytes(dir_ / "in" / "REC.dat", "");
    WriteBytes(dir_ / "in" / "B.hed", "y");
    WriteBytes(dir_ / "in" / "b.HED", "z");
    WriteBytes(dir_ / "in" / "B.DAT", "");
    const std::string in = settings_.readFolder;
    struct Case {
        const char* data;
        std::string header;
    };
    const Case cases[] = {
        {"A.dat", in + "/A.hed"},
        {"A.DAT", in + "/A.HED"},
        {"REC.dat", in + "/REC.HED"},  // no exact match: the one ignoring case
        {"B.DAT", in + "/B.hed"},      // the first by name among equals
        {"none.dat", ""},
        {"../in/A.dat", ""},  // a name, never a path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(HeaderFileOf(in, c.data), c.header);
    }

    // The listing gives each data file the size of its own header.
    std::map<std::string, std::string> headerSizes;
    for (const DataFileEntry& e : ListDataFiles(in)) headerSizes[e.name] = e.headerSize;
    EXPECT_EQ(headerSizes["A.dat"], std::to_string(fs::file_size(dir_ / "in" / "A.hed")));
    EXPECT_EQ(headerSizes["A.DAT"], std::to_string(fs::file_size(dir_ / "in" / "A.HED")));

    struct Run {
        const char* ticked;
        const char* rows;
    };
    for (const Run& r : {Run{"A.DAT", ",CH1\r\n1,200\r\n2,202\r\n"}, Run{"A.dat", ",CH1\r\n1,-3\r\n2,-2\r\n3,-1\r\n"}}) {
        SCOPED_TRACE(r.ticked);
        fs::remove(dir_ / "out" / "A.csv");
        ConvertCheckedFiles({"A.DAT", "A.dat"}, {r.ticked == std::string("A.DAT"), r.ticked == std::string("A.dat")},
                            settings_, progress_);
        const std::string csv = ReadBytes(dir_ / "out" / "A.csv");
        EXPECT_TRUE(csv.ends_with(r.rows)) << csv;
    }
}

// Files whose names differ only in letter case (RUN.DAT, run.dat), ticked together: each gets CSV
// files of its own that a disk ignoring case holds too, the later one under its name with " (2)";
// the run never asks about nor replaces a file it wrote itself. A file that was there before the run
// is asked about, and No ends the run.
std::string Times(const std::string& character, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += character;
    return text;
}

// Inputs whose names differ only in letter case (beyond ASCII too), and names at the limit of what
// the disk stores in a file name (255 bytes): every input is converted whole into files of its own,
// a name that " (2)" or the numbered files would take past the limit shortened (whole characters
// only), or the run refuses before converting.
TEST_F(BinCsv, InputsNamedAlikeButForCaseGetCsvFilesOfTheirOwnInOneRun) {
    const std::string longName(200, 'L');
    const std::string longLower(200, 'l');
    const std::string upper251(251, 'A'), lower251(251, 'a');
    const std::string wideUpper = Times("Ｌ", 83), wideLower = Times("ｌ", 83);  // 249 bytes, 166 in CP932
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> inputs;  // base name with its data extension, rows
        bool divided;
        std::vector<std::string> present;  // in the save folder before the run
        std::vector<int> answers;
        std::vector<std::pair<std::string, int>> written;  // CSV file, rows of the input it holds
    } cases[] = {
        {"upper then lower", {{"RUN.DAT", 3}, {"run.dat", 2}}, false, {}, {}, {{"RUN.csv", 3}, {"run (2).csv", 2}}},
        {"three spellings", {{"RUN.DAT", 3}, {"Run.dat", 1}, {"run.dat", 2}}, false, {}, {},
         {{"RUN.csv", 3}, {"Run (2).csv", 1}, {"run (3).csv", 2}}},
        {"long names", {{longName + ".DAT", 3}, {longLower + ".dat", 2}}, false, {}, {},
         {{longName + ".csv", 3}, {longLower + " (2).csv", 2}}},
        {"names with a dot", {{"v1.2.DAT", 3}, {"V1.2.dat", 2}}, false, {}, {},
         {{"v1.2.csv", 3}, {"V1.2 (2).csv", 2}}},
        {"divided", {{"RUN.DAT", 3}, {"run.dat", 3}}, true, {}, {},
         {{"RUN_0001.csv", 2}, {"RUN_0002.csv", 1}, {"run (2)_0001.csv", 2}, {"run (2)_0002.csv", 1}}},
        // The shorter second recording's numbered files are all among the first's: the run knows it
        // wrote them, asks nothing and replaces none of them.
        {"divided, the second shorter", {{"RUN.DAT", 5}, {"run.dat", 3}}, true, {}, {},
         {{"RUN_0001.csv", 2},
          {"RUN_0002.csv", 2},
          {"RUN_0003.csv", 1},
          {"run (2)_0001.csv", 2},
          {"run (2)_0002.csv", 1}}},
        {"an old file in mixed case, Yes", {{"RUN.DAT", 3}, {"run.dat", 2}}, false, {"Run.Csv"}, {platform::kYes},
         {{"Run.Csv", 3}, {"run (2).csv", 2}}},
        {"an old file in mixed case, No", {{"RUN.DAT", 3}, {"run.dat", 2}}, false, {"Run.Csv"}, {platform::kNo}, {}},
        {"an old file of the second name's numbered name, Yes", {{"RUN.DAT", 3}, {"run.dat", 2}}, false,
         {"RUN (2).csv"}, {platform::kYes}, {{"RUN.csv", 3}, {"RUN (2).csv", 2}}},
        {"full-width letters", {{"ＲＵＮ.DAT", 3}, {"ｒｕｎ.dat", 2}}, false, {}, {},
         {{"ＲＵＮ.csv", 3}, {"ｒｕｎ (2).csv", 2}}},
        {"Greek and Cyrillic", {{"ΟΔΟΣ.DAT", 3}, {"οδος.dat", 2}, {"ДАННЫЕ.DAT", 1}, {"данные.dat", 4}}, false, {},
         {}, {{"ΟΔΟΣ.csv", 3}, {"οδος (2).csv", 2}, {"ДАННЫЕ.csv", 1}, {"данные (2).csv", 4}}},
        {"251 bytes, alike but for case", {{upper251 + ".DAT", 3}, {lower251 + ".dat", 2}}, false, {}, {},
         {{upper251 + ".csv", 3}, {std::string(247, 'a') + " (2).csv", 2}}},
        {"251 bytes, divided", {{upper251 + ".DAT", 3}, {lower251 + ".dat", 3}}, true, {}, {},
         {{std::string(246, 'A') + "_0001.csv", 2},
          {std::string(246, 'A') + "_0002.csv", 1},
          {std::string(242, 'a') + " (2)_0001.csv", 2},
          {std::string(242, 'a') + " (2)_0002.csv", 1}}},
        {"full-width letters at the limit, alike but for case", {{wideUpper + ".DAT", 3}, {wideLower + ".dat", 2}},
         false, {}, {}, {{wideUpper + ".csv", 3}, {Times("ｌ", 82) + " (2).csv", 2}}},
        {"full-width letters at the limit, divided", {{wideUpper + ".DAT", 3}}, true, {}, {},
         {{Times("Ｌ", 82) + "_0001.csv", 2}, {Times("Ｌ", 82) + "_0002.csv", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* sub : {"in", "out"}) {
            fs::remove_all(dir_ / sub);
            fs::create_directories(dir_ / sub);
        }
        std::vector<std::string> rows;
        for (const auto& [file, count] : c.inputs) {
            const std::string base = file.substr(0, file.size() - 4);
            Pair(base, count, "1", file.substr(file.size() - 4));
            fs::rename(dir_ / "in" / (base + ".hed"), dir_ / "in" / (base + (file.ends_with("DAT") ? ".HED" : ".hed")));
            rows.push_back(file);
        }
        for (const std::string& f : c.present) WriteBytes(dir_ / "out" / f, "old");
        settings_.division = c.divided;
        settings_.divisionSize = 2;
        ScriptedMessageBox box;
        for (int answer : c.answers) box.queue(answer);
        ConvertCheckedFiles(rows, std::vector<bool>(rows.size(), true), settings_, progress_);
        ASSERT_EQ(box.shown.size(), c.answers.size()) << (box.shown.empty() ? "" : box.shown[0].text);
        for (const auto& shown : box.shown) {
            EXPECT_EQ(shown.text, (dir_ / "out" / c.present[0]).string() + "\r\n" + GetText(664));
        }
        std::vector<std::string> expected = c.answers == std::vector<int>{platform::kNo} ? c.present : std::vector<std::string>{};
        for (const auto& [file, count] : c.written) {
            SCOPED_TRACE(file);
            expected.push_back(file);
            const std::string csv = ReadBytes(dir_ / "out" / file);
            EXPECT_NE(csv.find("\r\nNUM_SAMPS," + std::to_string(count) + "\r\n"), std::string::npos) << csv;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Out(), expected);
        if (!c.present.empty() && c.written.empty()) EXPECT_EQ(ReadBytes(dir_ / "out" / c.present[0]), "old");
    }
}

// Another program (a second copy of this one, say) converting into the same folder puts a file
// under a name this run found free: the run never replaces it unasked. The question comes as the
// file would take the name; No ends the run as a No before does (the files finished before stay),
// Yes replaces it and the run goes on.
TEST_F(BinCsv, AFileThatTakesAnOutputsNameDuringTheRunIsAskedAbout) {
    struct Case {
        const char* name;
        bool divided;
        const char* taken;
        int answer;
        std::vector<std::string> out;  // the folder afterwards
    } cases[] = {
        {"undivided, No", false, "REC.csv", platform::kNo, {"REC.csv"}},
        {"undivided, Yes", false, "REC.csv", platform::kYes, {"REC.csv", "TWO.csv"}},
        {"the second numbered file, No", true, "REC_0002.csv", platform::kNo,
         {"REC_0001.csv", "REC_0002.csv"}},
        {"the second numbered file, Yes", true, "REC_0002.csv", platform::kYes,
         {"REC_0001.csv", "REC_0002.csv", "TWO.csv"}},
    };
    Pair("REC", 3);
    Pair("TWO", 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        settings_.division = c.divided;
        settings_.divisionSize = 2;
        ScriptedMessageBox box;
        box.queue(c.answer);
        kmtest::NameTakenMeanwhile other(c.taken, "another program's");
        ConvertCheckedFiles({"REC.dat", "TWO.dat"}, {true, true}, settings_, progress_);
        EXPECT_TRUE(other.taken);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, (dir_ / "out" / c.taken).string() + "\r\n" + GetText(664));
        EXPECT_EQ(Out(), c.out);
        const std::string left = ReadBytes(dir_ / "out" / c.taken);
        if (c.answer == platform::kNo) EXPECT_EQ(left, "another program's");
        else EXPECT_TRUE(left.starts_with("CSV Data,")) << left.substr(0, 40);
        if (c.divided) EXPECT_TRUE(ReadBytes(dir_ / "out" / "REC_0001.csv").starts_with("CSV Data,"));
    }
}

TEST_F(BinCsv, ConvertedFileHasExactBytesAndTheRunReportsItsProgress) {
    Pair("REC", 3, "0.5");
    ConvertCheckedFiles({"REC.dat"}, {true}, settings_, progress_);
    EXPECT_EQ(ReadBytes(dir_ / "out" / "REC.csv"),
              "CSV Data,0.00sec - 0.02sec\r\n"
              "DATASET,REC\r\nVERSION,1\r\nSERIES,CH1\r\nDATE,03/15/2007\r\nTIME,14:05:30\r\nRATE,100\r\n"
              "VERT_UNITS,ue\r\nHORZ_UNITS,sec\r\nNUM_SERIES,1\r\nSTORAGE_MODE,INTERLACED\r\nFILE_TYPE,INTEGER\r\n"
              "SLOPE,0.5\r\nX_OFFSET,0\r\nY_OFFSET,0\r\nNUM_SAMPS,3\r\n"
              ",CH1\r\n"
              "1,-1.5\r\n2,-1\r\n3,-0.5\r\n");
    const std::vector<std::string> expected = {
        "begin",
        "0 " + GetText(kTextReadingFolder),  // after the save folder's path: read once for the run
        "0 REC.csv  is being converted...",
        "10 REC.csv  is being converted...",  // marks of three rows lie below zero: one step per row
        "20 REC.csv  is being converted...",
        "30 REC.csv  is being converted...",
        "0 REC.csv  conversion ended.",
    };
    EXPECT_EQ(events_, expected);
}

TEST_F(BinCsv, RawValuesAndDivisionOnlyWhenLonger) {
    struct Case {
        const char* label;
        int rows;
        bool division, raw;
        std::vector<std::string> files;
        const char* firstRow;
    };
    const Case cases[] = {
        {"physical values with SLOPE 0.5", 5000, true, false, {"REC.csv"}, "1,-1.5"},
        {"raw values", 5000, true, true, {"REC.csv"}, "1,-3"},
        {"one row more than D", 5001, true, true, {"REC_0001.csv", "REC_0002.csv"}, "1,-3"},
        {"division not checked", 5001, false, true, {"REC.csv"}, "1,-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "out");
        fs::create_directory(dir_ / "out");
        Pair("REC", c.rows, "0.5");
        settings_.division = c.division;
        settings_.raw = c.raw;
        ConvertCheckedFiles({"REC.dat"}, {true}, settings_, progress_);
        EXPECT_EQ(Out(), c.files);
        const std::string first = ReadBytes(dir_ / "out" / c.files[0]);
        EXPECT_NE(first.find(",CH1\r\n" + std::string(c.firstRow) + "\r\n"), std::string::npos);
        if (c.files.size() == 2) {
            const std::string second = ReadBytes(dir_ / "out" / c.files[1]);
            EXPECT_EQ(LineCount(second), 18u);
            EXPECT_EQ(second.substr(0, second.find("\r\n")), "CSV Data,50.00sec - 50.00sec");
            EXPECT_NE(second.find("DATASET,REC_0002\r\n"), std::string::npos);
            EXPECT_NE(second.find("NUM_SAMPS,1\r\n,CH1\r\n1,4997\r\n"), std::string::npos);
        }
    }
}

// How a run ends early: which message, what stays written.
TEST_F(BinCsv, EarlyEndsOfARun) {
    struct Case {
        const char* label;
        std::function<void(BinCsv&)> prepare;
        std::vector<std::string> rows;
        std::vector<bool> checked;
        std::vector<int> answers;  // to the overwrite questions
        std::vector<std::string> messages;
        std::vector<std::string> files;
        bool begun;
        const char* keptOld = "";  // a file the run must leave as it was
    };
    const std::string exists = "This file name is already in use.Overwrite?";
    const Case cases[] = {
        {"nothing checked", [](BinCsv& t) { t.Pair("A", 3); }, {"A.dat"}, {false}, {}, {}, {}, false},
        {"save folder missing",
         [](BinCsv& t) {
             t.Pair("A", 3);
             t.settings_.saveFolder = (t.dir_ / "gone").string();
         },
         {"A.dat"}, {true}, {}, {"Folder does not exist.|File Error"}, {}, false},
        {"read folder missing",
         [](BinCsv& t) { t.settings_.readFolder = (t.dir_ / "gone").string(); },
         {"A.dat"}, {true}, {}, {"The contents of header file are not right.|Header File Error"}, {}, true},
        {"second header invalid: the first is complete",
         [](BinCsv& t) {
             t.Pair("A", 3);
             t.Pair("B", 3);
             WriteBytes(t.dir_ / "in" / "B.hed", "DATASET B\r\n");
             t.Pair("C", 3);
         },
         {"A.dat", "B.dat", "C.dat"}, {true, true, true}, {},
         {"The contents of header file are not right.|Header File Error"}, {"A.csv"}, true},
        {"SLOPE lacks an item, raw values alike",
         [](BinCsv& t) {
             WriteBytes(t.dir_ / "in" / "A.hed", HedText(2, 3, "1"));
             WriteBytes(t.dir_ / "in" / "A.dat", std::string(12, '\0'));
             t.settings_.raw = true;
         },
         {"A.dat"}, {true}, {}, {"A\r\nError has occurred.|File Error"}, {}, true},
        {"data file missing",
         [](BinCsv& t) { WriteBytes(t.dir_ / "in" / "A.hed", HedText(1, 3, "1")); },
         {"A.dat"}, {true}, {}, {"A\r\nFile does not exist.|File Error"}, {}, true},
        {"data file shorter than its header says",
         [](BinCsv& t) {
             t.Pair("A", 3);
             WriteBytes(t.dir_ / "in" / "A.hed", HedText(1, 4, "1"));
         },
         {"A.dat"}, {true}, {}, {"A\r\nCannot read Data file.|File Error"}, {}, true},
        {"No to overwriting the second numbered file",
         [](BinCsv& t) {
             t.Pair("A", 5001);
             t.Pair("B", 3);
             t.settings_.division = true;
             WriteBytes(t.dir_ / "out" / "A_0002.csv", "old");
         },
         {"A.dat", "B.dat"}, {true, true}, {platform::kNo}, {"A_0002.csv\r\n" + exists + "|File Process"},
         {"A_0001.csv", "A_0002.csv"}, true, "A_0002.csv"},
        {"Yes to overwriting the undivided file",
         [](BinCsv& t) {
             t.Pair("A", 3);
             WriteBytes(t.dir_ / "out" / "A.csv", "old");
         },
         {"A.dat"}, {true}, {platform::kYes}, {"A.csv\r\n" + exists + "|File Process"}, {"A.csv"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "in");
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "in");
        fs::create_directories(dir_ / "out");
        settings_ = CsvConvertSettings{(dir_ / "in").string(), (dir_ / "out").string()};
        events_.clear();
        c.prepare(*this);
        ScriptedMessageBox boxes;
        for (int answer : c.answers) boxes.queue(answer);
        ConvertCheckedFiles(c.rows, c.checked, settings_, progress_);
        std::vector<std::string> shown;
        for (const auto& box : boxes.shown) {
            // Overwrite questions name the full path; compare from the file name on.
            const auto slash = box.text.rfind('/', box.text.find("\r\n"));
            shown.push_back((slash == std::string::npos ? box.text : box.text.substr(slash + 1)) + "|" + box.title);
        }
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(Out(), c.files);
        for (const std::string& file : c.files) {
            const std::string text = ReadBytes(dir_ / "out" / file);
            if (file == c.keptOld) {
                EXPECT_EQ(text, "old");
                continue;
            }
            EXPECT_EQ(LineCount(text), 17u + (file == "A_0001.csv" ? 5000u : 3u));
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << file << " is complete";
        }
        EXPECT_EQ(!events_.empty() && events_[0] == "begin", c.begun);
        // A run that ended early shows no file as still being converted: the bar is back at 0.
        if (c.begun && !c.messages.empty() && c.answers.empty()) EXPECT_EQ(events_.back(), "0 canceled.");
        if (c.begun && !c.answers.empty() && c.answers.back() == platform::kNo)
            EXPECT_EQ(events_.back(), "0 canceled.");
    }
}

}  // namespace
