// CSV export of a view: exact text of an undivided file, numbered files with their own header
// values and row numbers, coefficients, the one overwrite question, and failures.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "tests/viewer/ViewOverFilesFixture.h"
#include "datafiles/mdlCsvWrite.h"
#include "viewer/CsvPreviewRows.h"
#include "viewer/mdlWaveExport.h"

namespace {

using viewertest::Rows;

class CsvExport : public viewertest::ViewOverFiles {
protected:
    void SetUp() override {
        ViewOverFiles::SetUp();
        Rows rows;
        for (int r = 0; r < 12000; ++r) rows.push_back({static_cast<int16_t>(r % 300 - 123), static_cast<int16_t>(r)});
        viewertest::WriteDat(dir / "REC.DAT", rows);
        viewertest::WriteHed(dir / "REC.HED", "REC01", 2, 100, 12000, "ch1,ch2", "ue,mV", "0.5,2");
    }
    WaveViewFileInfo Selection(int first, int last, const std::string& ch = "1,2") {
        WaveViewFileInfo info = View(first, last);
        info.FilePath[0] = dir / "REC";
        info.ChList[0] = ch;
        info.ChCount[0] = 2;
        return info;
    }
};

TEST_F(CsvExport, UndividedRawExportOfThreeSamplesIsExact) {
    const auto info = Selection(1, 3, "1");
    ViewCsvRequest req{dir / "out.csv", false, 0, false};
    ASSERT_EQ(ExportViewCsv(info, Header(info), req).fileError, 0);
    EXPECT_EQ(kmtest::ReadBytes(dir / "out.csv"),
              "CSV Data,0.00sec - 0.02sec\r\nDATASET,REC01\r\nVERSION,1\r\nSERIES,ch1\r\nDATE,12-14-2026\r\n"
              "TIME,09:30:00\r\nRATE,100\r\nVERT_UNITS,ue\r\nHORZ_UNITS,SEC\r\nNUM_SERIES,1\r\n"
              "STORAGE_MODE,INTERLACED\r\nFILE_TYPE,INTEGER\r\nSLOPE,0.5\r\nX_OFFSET,0\r\nY_OFFSET,0\r\n"
              "NUM_SAMPS,3\r\n,ch1\r\n1,-123\r\n2,-122\r\n3,-121\r\n");
}

TEST_F(CsvExport, TimesCountFromTheFirstSampleOfTheSourceAndCoefficientsApply) {
    const auto info = Selection(101, 200);
    ViewCsvRequest req{dir / "c.csv", false, 0, true};
    ASSERT_EQ(ExportViewCsv(info, Header(info), req).fileError, 0);
    const std::string text = kmtest::ReadBytes(dir / "c.csv");
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "CSV Data,1.00sec - 1.99sec");
    // Row 100 of the source is -23 raw: times 0.5 is -11.5; channel 2 holds 100, times 2.
    EXPECT_NE(text.find("\r\n,ch1,ch2\r\n1,-11.5,200\r\n"), std::string::npos);
}

TEST_F(CsvExport, DividedExportWritesNumberedFilesWithTheirOwnHeaderValues) {
    struct Case {
        const char* name;
        int rows;
        std::vector<int> fileRows;
    } cases[] = {
        {"12000 rows by 5000", 12000, {5000, 5000, 2000}},
        {"10000 rows by 5000", 10000, {5000, 5000}},
        {"3000 rows by 5000", 3000, {3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::TempFolder out;
        const auto info = Selection(1, c.rows);
        ViewCsvRequest req{out / "base.csv", true, 5000, false};
        const auto outcome = ExportViewCsv(info, Header(info), req);
        ASSERT_EQ(outcome.fileError, 0);
        ASSERT_EQ(outcome.written.size(), c.fileRows.size());
        for (size_t f = 0; f < c.fileRows.size(); ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "base_%04zu", f + 1);
            const std::string text = kmtest::ReadBytes(out / (std::string(name) + ".csv"));
            EXPECT_EQ(GetKeyValue(text, "DATASET,"), name);
            EXPECT_EQ(GetKeyValue(text, "NUM_SAMPS,"), std::to_string(c.fileRows[f]));
            const size_t first = f * 5000, last = first + c.fileRows[f] - 1;
            char timeLine[64];
            std::snprintf(timeLine, sizeof timeLine, "CSV Data,%.2fsec - %.2fsec", first / 100.0, last / 100.0);
            EXPECT_EQ(text.substr(0, text.find("\r\n")), timeLine);
            // Rows are numbered from 1 in every file; the last line is the file's last row.
            EXPECT_NE(text.find(",ch1,ch2\r\n1,"), std::string::npos);
            const std::string tail = "\r\n" + std::to_string(c.fileRows[f]) + "," +
                                     std::to_string(static_cast<int>(last % 300) - 123) + "," + std::to_string(last) + "\r\n";
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        }
    }
    EXPECT_EQ(ViewCsvFileCount(12000, 5000), 3);
    EXPECT_EQ(ViewCsvFileName("/x/base.csv", 3), "/x/base_0003.csv");
}

// The numbered files are the chosen name without its own extension: whatever the name, they are
// written into the chosen folder, with the DATASET of their own name, and the question names them
// there too.
TEST_F(CsvExport, NumberedFilesStayInTheChosenFolderWhateverTheName) {
    const std::string longName(120, 'L');
    struct Case {
        std::string folder, name, base;
    } cases[] = {
        {"vic", "ab", "ab"},
        {"vic", "ab.csv", "ab"},
        {"", "x", "x"},
        {"", "xy.CSV", "xy"},
        {"", "a.b.csv", "a.b"},
        {"v1.2", "xy", "xy"},
        {"data.csv", "run", "run"},
        {"", longName + ".csv", longName},
    };
    const auto info = Selection(1, 12000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + "/" + c.name);
        const std::string folder = c.folder.empty() ? dir.path() : dir / c.folder;
        std::filesystem::create_directories(folder);
        const std::string base = folder + "/" + c.base;
        const std::vector<std::string> names = {base + "_0001.csv", base + "_0002.csv", base + "_0003.csv"};
        ASSERT_EQ(ViewCsvFileCount(12000, 5000), 3);
        for (int64_t f = 1; f <= 3; ++f) EXPECT_EQ(ViewCsvFileName(folder + "/" + c.name, f), names[f - 1]);
        kmtest::WriteBytes(names[1], "old");
        std::vector<std::string> asked;
        ViewCsvCallbacks cb;
        cb.confirmOverwrite = [&](const std::string& p) {
            asked.push_back(p);
            return true;
        };
        const auto outcome =
            ExportViewCsv(info, Header(info), ViewCsvRequest{folder + "/" + c.name, true, 5000, false}, cb);
        ASSERT_EQ(outcome.fileError, 0);
        EXPECT_EQ(asked, std::vector<std::string>{base + "_****.csv"});
        EXPECT_EQ(outcome.written, names);
        EXPECT_NE(kmtest::ReadBytes(names[2]).find("DATASET," + c.base + "_0003\r\n"), std::string::npos);
    }
    // Nothing reached the folder above the chosen ones.
    for (const char* stray : {"vi_0001.csv", "_0001.csv", "v1._0001.csv", "data._0001.csv"}) {
        EXPECT_EQ(IsFileMissing(dir / stray), 1) << stray;
    }
}

TEST_F(CsvExport, OneQuestionCoversEveryNumberedFileAndNoWritesNothing) {
    kmtest::WriteBytes(dir / "n_0002.csv", "old");
    const auto info = Selection(1, 12000);
    ViewCsvRequest req{dir / "n.csv", true, 5000, false};
    std::vector<std::string> asked;
    ViewCsvCallbacks cb;
    cb.confirmOverwrite = [&](const std::string& p) {
        asked.push_back(p);
        return false;
    };
    const auto refused = ExportViewCsv(info, Header(info), req, cb);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(asked, std::vector<std::string>{dir / "n_****.csv"});
    EXPECT_EQ(kmtest::ReadBytes(dir / "n_0002.csv"), "old");
    EXPECT_EQ(IsFileMissing(dir / "n_0001.csv"), 1);

    cb.confirmOverwrite = [&](const std::string& p) {
        asked.push_back(p);
        return true;
    };
    EXPECT_EQ(ExportViewCsv(info, Header(info), req, cb).written.size(), 3u);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_NE(kmtest::ReadBytes(dir / "n_0002.csv"), "old");
}

// A file of the chosen name in another letter case is the file asked about and replaced: on a
// case-insensitive disk it is the same file, and no twin differing only in case is written beside it.
TEST_F(CsvExport, AFileOfTheNameInAnotherCaseIsAskedAboutAndReplaced) {
    const auto info = Selection(1, 12000);
    struct Case {
        const char* label;
        bool divided;
        std::string existing;
        std::vector<std::string> written;
    } cases[] = {
        {"one file", false, "RUN.CSV", {"RUN.CSV"}},
        {"numbered files", true, "Run_0002.Csv", {"run_0001.csv", "Run_0002.Csv", "run_0003.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = dir / c.label;
        std::filesystem::create_directories(folder);
        kmtest::WriteBytes(folder + "/" + c.existing, "old");
        int questions = 0;
        ViewCsvCallbacks cb;
        cb.confirmOverwrite = [&](const std::string&) { return ++questions, true; };
        const auto outcome = ExportViewCsv(info, Header(info), ViewCsvRequest{folder + "/run.csv", c.divided, 5000, false}, cb);
        ASSERT_EQ(outcome.fileError, 0);
        EXPECT_EQ(questions, 1);
        std::vector<std::string> expected;
        for (const std::string& n : c.written) expected.push_back(folder + "/" + n);
        EXPECT_EQ(outcome.written, expected);
        EXPECT_NE(kmtest::ReadBytes(folder + "/" + c.existing), "old");
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
        EXPECT_EQ(files, c.written.size());
    }
}

TEST_F(CsvExport, AFailureRemovesTheFileBeingWrittenAndKeepsFinishedOnes) {
    // The data file ends at row 12000: a view past it fails in the third numbered file.
    const auto info = Selection(1, 12500);
    ViewCsvRequest req{dir / "f.csv", true, 5000, false};
    const auto outcome = ExportViewCsv(info, Header(info), req);
    EXPECT_EQ(outcome.fileError, kErrInputPastEnd);
    EXPECT_EQ(outcome.failedPath, dir / "REC.DAT") << "the failure names the file that could not be read";
    EXPECT_EQ(FileFailureText(outcome.failedPath, outcome.fileError), (dir / "REC.DAT") + "\r\n" + GetText(250));
    EXPECT_EQ(outcome.written.size(), 2u);
    EXPECT_EQ(IsFileMissing(dir / "f_0002.csv"), 0);
    EXPECT_EQ(IsFileMissing(dir / "f_0003.csv"), 1);

    // Coefficients asked for with a SLOPE list shorter than the channels.
    HedInfo shortSlope = Header(Selection(1, 3));
    shortSlope.Slope = "0.5";
    const auto bad = ExportViewCsv(Selection(1, 3), shortSlope, ViewCsvRequest{dir / "s.csv", false, 0, true});
    EXPECT_EQ(bad.fileError, 13);
    EXPECT_EQ(IsFileMissing(dir / "s.csv"), 1);

    // An output file that cannot be made is the file named.
    const auto unwritable = ExportViewCsv(Selection(1, 3), Header(Selection(1, 3)),
                                          ViewCsvRequest{dir / "no-such-folder/o.csv", false, 0, false});
    EXPECT_EQ(unwritable.fileError, kErrFileNotFound);
    EXPECT_EQ(unwritable.failedPath, dir / "no-such-folder/o.csv");
}

// A selection whose last sample comes before its first has no row: nothing is written, divided or
// not, and the export says so.
TEST_F(CsvExport, ASelectionWithoutRowsWritesNothing) {
    const auto info = Selection(5, 4);
    for (const bool divided : {false, true}) {
        SCOPED_TRACE(divided);
        const auto outcome = ExportViewCsv(info, Header(Selection(1, 3)), ViewCsvRequest{dir / "e.csv", divided, 5000, false});
        EXPECT_NE(outcome.fileError, 0);
        EXPECT_TRUE(outcome.written.empty());
        EXPECT_EQ(IsFileMissing(dir / "e.csv"), 1);
        EXPECT_EQ(IsFileMissing(dir / "e_0001.csv"), 1);
    }
}

}  // namespace

namespace {

// A divided export into a folder of many files reads the folder once: for the one question and for
// every numbered file it writes, the one there in another letter case included.
TEST_F(CsvExport, ADividedExportReadsItsFolderOnce) {
    kmtest::TempFolder out;
    for (int i = 0; i < 200; ++i) kmtest::WriteBytes(out / ("OTHER_" + std::to_string(i) + ".CSV"), "x");
    kmtest::WriteBytes(out / "BASE_0002.CSV", "old");
    const auto info = Selection(1, 12000);
    std::vector<std::string> asked, told;
    ViewCsvCallbacks cb;
    cb.confirmOverwrite = [&](const std::string& p) {
        asked.push_back(p);
        return true;
    };
    cb.readingFolder = [&](const std::string& folder) { told.push_back(folder); };
    const uint64_t reads = FolderNames::ReadCount();
    const auto outcome = ExportViewCsv(info, Header(info), ViewCsvRequest{out / "base.csv", true, 1000, false}, cb);
    ASSERT_EQ(outcome.fileError, 0);
    EXPECT_EQ(FolderNames::ReadCount() - reads, 1u);
    EXPECT_EQ(told, std::vector<std::string>{out.path() + "/"});
    EXPECT_EQ(asked, std::vector<std::string>{out / "base_****.csv"});
    ASSERT_EQ(outcome.written.size(), 12u);
    EXPECT_EQ(outcome.written[1], out / "BASE_0002.CSV");
    EXPECT_EQ(outcome.written[11], out / "base_0012.csv");
    EXPECT_NE(kmtest::ReadBytes(out / "BASE_0002.CSV").find("DATASET,BASE_0002\r\n"), std::string::npos);
}

// A view of 2^31 - 1 rows over a data file of 12000 rows: the export makes the names of the three
// files it begins, not the 429497 names of every file it might write; the two finished files stay
// and the third, cut short, is removed.
TEST_F(CsvExport, AViewOf2To31RowsMakesOnlyTheNamesItWrites) {
    kmtest::TempFolder out;
    auto info = Selection(1, 12000);
    info.LstDatNum = 2147483647;
    const uint64_t made = NumberedNamesMade();
    const auto outcome = ExportViewCsv(info, Header(info), ViewCsvRequest{out / "big.csv", true, 5000, false});
    EXPECT_EQ(outcome.fileError, kErrInputPastEnd);
    EXPECT_EQ(outcome.written, (std::vector<std::string>{out / "big_0001.csv", out / "big_0002.csv"}));
    EXPECT_EQ(NumberedNamesMade() - made, 3u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 2);
}

// The preview's rows, made when asked for: the last rows of long lists are right, and the widest row
// is the one a brute-force measure of every row's text finds, whatever the widths of the digits.
TEST(CsvPreviewRows, TextsOfTheLastRowsOfLongListsAndTheWidestRow) {
    struct Case {
        const char* name;
        CsvPreviewRows rows;
        int64_t count;
        std::string lastName, lastSize;
    } cases[] = {
        {"one file", CsvPreviewRows::Single("/m/run.csv", 101, 200), 1, "/m/run.csv", "101 - 200Data"},
        {"three files", CsvPreviewRows::Divided("/m/run.csv", 12000, 5000), 3, "/m/run_0003.csv", "10001 - 12000Data"},
        {"exactly two files", CsvPreviewRows::Divided("/m/run.csv", 10000, 5000), 2, "/m/run_0002.csv",
         "5001 - 10000Data"},
        {"16.74 million rows", CsvPreviewRows::Divided("/m/run.csv", 16740000, 5000), 3348, "/m/run_3348.csv",
         "16735001 - 16740000Data"},
        {"the largest view", CsvPreviewRows::Divided("/m/run.csv", 2147483647, 5000), 429497, "/m/run_429497.csv",
         "2147480001 - 2147483647Data"},
        {"no file chosen yet", CsvPreviewRows::Divided("", 12000, 5000), 3, "", "10001 - 12000Data"},
    };
    // Digits of unequal widths: "1" narrow, "0" and "8" wide.
    const std::array<double, 10> digits = {9, 3, 7, 7, 7.5, 7, 7, 6, 9, 7};
    auto width = [&](const std::string& text) {
        double w = 0;
        for (const char c : text) w += (c >= '0' && c <= '9') ? digits[static_cast<size_t>(c - '0')] : 5;
        return w;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.rows.count(), c.count);
        EXPECT_EQ(c.rows.name(c.count - 1), c.lastName);
        EXPECT_EQ(c.rows.size(c.count - 1), c.lastSize);
        if (c.count > 5000) continue;  // the oracle measures every text
        int64_t widestSize = 0, widestName = 0;
        for (int64_t r = 0; r < c.count; ++r) {
            if (width(c.rows.size(r)) > width(c.rows.size(widestSize))) widestSize = r;
            if (width(c.rows.name(r)) > width(c.rows.name(widestName))) widestName = r;
        }
        EXPECT_EQ(c.rows.widestSizeRow(digits), widestSize);
        EXPECT_EQ(c.rows.widestNameRow(digits), widestName);
    }
    // Among rows of the same digit count the widest is not the last when its digits are narrower.
    const CsvPreviewRows rows = CsvPreviewRows::Divided("/m/r.csv", 95000, 5000);  // up to "90001 - 95000Data"
    EXPECT_EQ(rows.size(rows.widestSizeRow(digits)), "80001 - 85000Data");
}

}  // namespace
