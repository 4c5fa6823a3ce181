// Saving a view as a data file and its header: exact bytes, several files in the viewer's order,
// progress steps, and the faults a plain in-place write would have.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "core/clsMakeSpecialFolder.h"
#include "core/mdlFileUtil.h"
#include "tests/core/SpecialFolderTestSupport.h"
#include "tests/viewer/ViewOverFilesFixture.h"
#include "datafiles/mdlCsvWrite.h"
#include "viewer/WaveColumnData.h"
#include "viewer/mdlWaveExport.h"

namespace {

using viewertest::Rows;

std::string Le(std::initializer_list<int16_t> values) {
    std::string s;
    for (int16_t v : values) {
        const auto u = static_cast<uint16_t>(v);
        s.push_back(static_cast<char>(u & 0xFF));
        s.push_back(static_cast<char>(u >> 8));
    }
    return s;
}

class SaveView : public viewertest::ViewOverFiles {
protected:
    void SetUp() override {
        ViewOverFiles::SetUp();
        Rows a, b;
        for (int r = 0; r < 300; ++r) {
            a.push_back({static_cast<int16_t>(r), static_cast<int16_t>(-r), static_cast<int16_t>(1000 + r),
                         static_cast<int16_t>(-32768 + r)});
            b.push_back({static_cast<int16_t>(5000 + r), static_cast<int16_t>(32767 - r)});
        }
        viewertest::WriteDat(dir / "A.DAT", a);
        viewertest::WriteHed(dir / "A.HED", "RECA", 4, 100, 300, "a1,a2,a3,a4", "ue,mV,ue,N", "1,0.5,2,1");
        viewertest::WriteDat(dir / "B.DAT", b);
        viewertest::WriteHed(dir / "B.HED", "RECB", 2, 100, 300, "b1,b2", "V,V", "3,4");
    }
    WaveViewFileInfo Selection(int first, int last, bool withB) {
        WaveViewFileInfo info = View(first, last);
        info.FilePath[0] = dir / "A";
        info.ChList[0] = "1,3,4";
        info.ChCount[0] = 4;
        if (withB) {
            info.FilePath[1] = dir / "B";
            info.ChList[1] = "2";
            info.ChCount[1] = 2;
        }
        return info;
    }
};

TEST_F(SaveView, ThreeOfFourChannelsOverSamples101To200GiveExactRowsAndHeader) {
    const auto info = Selection(101, 200, false);
    const auto outcome = SaveViewAsData(info, Header(info), dir / "out.dat");
    ASSERT_EQ(outcome.fileError, 0);
    const std::string bytes = kmtest::ReadBytes(dir / "out.dat");
    ASSERT_EQ(bytes.size(), 600u);
    EXPECT_EQ(bytes.substr(0, 6), Le({100, 1100, -32668}));
    EXPECT_EQ(bytes.substr(594), Le({199, 1199, -32569}));
    EXPECT_EQ(kmtest::ReadBytes(dir / "out.hed"),
              "DATASET out\r\nVERSION 1\r\nSERIES a1,a3,a4\r\nDATE 12-14-2026\r\nTIME 09:30:00\r\nRATE 100\r\n"
              "VERT_UNITS ue,ue,N\r\nHORZ_UNITS SEC\r\nNUM_SERIES 3\r\nSTORAGE_MODE INTERLACED\r\n"
              "FILE_TYPE INTEGER\r\nSLOPE 1,2,1\r\nX_OFFSET 0\r\nY_OFFSET 0,0,0\r\nNUM_SAMPS 100\r\n");
}

TEST_F(SaveView, RowsOfSeveralFilesFollowTheViewersChannelOrder) {
    const auto info = Selection(1, 2, true);
    ASSERT_EQ(SaveViewAsData(info, Header(info), dir / "two.dat").fileError, 0);
    EXPECT_EQ(kmtest::ReadBytes(dir / "two.dat"), Le({0, 1000, -32768, 32767, 1, 1001, -32767, 32766}));
}

TEST_F(SaveView, OverwritingALongerFileLeavesExactlyTheRowsWritten) {
    kmtest::WriteBytes(dir / "old.dat", std::string(10000, 'x'));
    const auto info = Selection(1, 10, false);
    ASSERT_EQ(SaveViewAsData(info, Header(info), dir / "old.dat").fileError, 0);
    EXPECT_EQ(kmtest::ReadBytes(dir / "old.dat").size(), 60u);
}

// A save onto the very data file the view shows must read every row before the file is replaced,
// and the header found beside the data afterwards must be the one written, whatever the letter case
// of the old pair: a viewer or chooser opening the name again sees the saved channels.
TEST_F(SaveView, SavingOntoItsOwnSourceFileKeepsTheSourceReadableAndThePairReopensAsSaved) {
    struct Case {
        const char* name;
        const char* oldHeader;  // the header of A as it lies in the folder before the save
        const char* chosen;     // the name chosen in the save dialog
        const char* written;    // the data file that must hold the saved rows
    } cases[] = {
        {"upper-case pair, upper-case name", "A.HED", "A.DAT", "A.DAT"},
        {"upper-case pair, lower-case name", "A.HED", "a.dat", "A.DAT"},
        {"lower-case header, upper-case name", "A.hed", "A.DAT", "A.DAT"},
        {"mixed-case header", "A.Hed", "A.DAT", "A.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::TempFolder own;
        std::filesystem::copy_file(dir / "A.DAT", own / "A.DAT");
        std::filesystem::copy_file(dir / "A.HED", own / c.oldHeader);
        auto info = Selection(1, 300, false);
        info.FilePath[0] = own / "A";
        const std::string before = kmtest::ReadBytes(own / "A.DAT");
        ASSERT_EQ(SaveViewAsData(info, Header(info), own / c.chosen).fileError, 0);
        const std::string after = kmtest::ReadBytes(own / c.written);
        ASSERT_EQ(after.size(), 300u * 6);
        for (int r = 0; r < 300; ++r) {
            ASSERT_EQ(after.substr(static_cast<size_t>(r) * 6, 2), before.substr(static_cast<size_t>(r) * 8, 2)) << r;
        }
        int files = 0;
        for (auto& e : std::filesystem::directory_iterator(own.path())) files += e.is_regular_file();
        EXPECT_EQ(files, 2) << "one data file and one header: no second header beside the old one";

        // Opened again, the name shows the three saved channels over the saved rows.
        WaveViewFileInfo again = View(1, 300);
        again.FilePath[0] = own / "A";
        again.ChList[0] = "1,2,3";
        again.ChCount[0] = 3;
        const HedInfo reopened = Header(again);
        EXPECT_EQ(reopened.NumSeries, "3");
        EXPECT_EQ(reopened.Series, "a1,a3,a4");
        EXPECT_EQ(reopened.Slope, "1,2,1");
        EXPECT_EQ(GetKeyValue(kmtest::ReadBytes(HeaderFilePath(own / "A")), "NUM_SAMPS"), "300");
        std::vector<WaveColumnData> columns;
        ASSERT_TRUE(ReadWaveColumns(again, 10, false, columns, {}));
        ASSERT_EQ(columns.size(), 3u);
        EXPECT_EQ(columns[2].FstDat[0], -32768) << "channel 4 of the source is the saved third channel";
        EXPECT_EQ(columns[1].LastDat, 1299);
    }
}

// The pair a save onto a name writes beside recordings whose names differ only in letter case: the
// exact names win, and another recording's pair is never written into.
TEST(SavedPairPaths, NeverWritesIntoAnotherRecordingsPair) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char *data, *header;  // what a save onto run.dat writes
    } cases[] = {
        {"both pairs there", {"RUN.DAT", "RUN.HED", "run.dat", "run.hed"}, "run.dat", "run.hed"},
        {"run.dat without its header beside the RUN pair", {"RUN.DAT", "RUN.HED", "run.dat"}, "run.dat", "run.hed"},
        {"run.hed without its data beside the RUN pair", {"RUN.DAT", "RUN.HED", "run.hed"}, "run.dat", "run.hed"},
        {"only the RUN pair: the same name in another case", {"RUN.DAT", "RUN.HED"}, "RUN.DAT", "RUN.HED"},
        {"a header of another case without data of its own", {"run.dat", "RUN.HED"}, "run.dat", "RUN.HED"},
        {"nothing there", {}, "run.dat", "run.hed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::TempFolder folder;
        for (const std::string& f : c.files) kmtest::WriteBytes(folder / f, f);
        const SavedPair pair = SavedPairPaths(folder / "run.dat");
        EXPECT_EQ(pair.data, folder / c.data);
        EXPECT_EQ(pair.header, folder / c.header);
    }
}

TEST_F(SaveView, AFailedSaveLeavesNoFileBehindAndKeepsTheOldPair) {
    struct Case {
        const char* name;
        int first, last;
        bool removeSource;
        int32_t error;
        const char* failed;  // the file the failure names
    } cases[] = {
        {"range past the end of the data file", 250, 400, false, kErrInputPastEnd, "A.DAT"},
        {"missing source data file", 1, 10, true, kErrFileNotFound, "GONE.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::WriteBytes(dir / "keep.dat", "old data");
        kmtest::WriteBytes(dir / "keep.hed", "old header");
        auto info = Selection(c.first, c.last, false);
        const HedInfo header = Header(info);
        if (c.removeSource) info.FilePath[0] = dir / "GONE";
        const auto outcome = SaveViewAsData(info, header, dir / "keep.dat");
        EXPECT_EQ(outcome.fileError, c.error);
        EXPECT_EQ(outcome.failedPath, dir / c.failed);
        EXPECT_EQ(kmtest::ReadBytes(dir / "keep.dat"), "old data");
        EXPECT_EQ(kmtest::ReadBytes(dir / "keep.hed"), "old header");
        EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) == std::filesystem::directory_iterator(), false);
        int files = 0;
        for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
        EXPECT_EQ(files, 6);  // A and B pairs, keep.dat, keep.hed: no temporary left
    }
}

// Only a pair the program opens again is written: a header of more than 64 channels, or one whose
// rate is not a whole number of at least 1, writes nothing (and leaves an old pair as it was).
TEST_F(SaveView, AHeaderNoReaderTakesWritesNothing) {
    struct Case {
        const char* name;
        int channels;
        std::string rate;
        bool written;
    } cases[] = {
        {"64 channels", 64, "100", true},
        {"65 channels", 65, "100", false},
        {"rate 0", 1, "0", false},
        {"rate -5", 1, "-5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::WriteBytes(dir / "wide.dat", "old data");
        kmtest::WriteBytes(dir / "wide.hed", "old header");
        // Channel 1 of A as often as asked: the combined header of such a view.
        WaveViewFileInfo info = Selection(1, 20, false);
        info.ChList[0] = "1";
        for (int i = 1; i < c.channels; ++i) info.ChList[0] += ",1";
        HedInfo header = Header(info);
        header.Rate = c.rate;
        EXPECT_EQ(SavedHeaderReadsBack(header), c.written);
        const auto outcome = SaveViewAsData(info, header, dir / "wide.dat");
        EXPECT_EQ(outcome.headerRefused, !c.written);
        EXPECT_EQ(outcome.fileError, 0);
        if (!c.written) {
            EXPECT_EQ(kmtest::ReadBytes(dir / "wide.dat"), "old data");
            EXPECT_EQ(kmtest::ReadBytes(dir / "wide.hed"), "old header");
            continue;
        }
        // Read back: the header passes every reader's check and the rows are those of the view.
        const std::string text = kmtest::ReadBytes(dir / "wide.hed");
        EXPECT_EQ(CheckHedText(text), 0);
        EXPECT_EQ(GetKeyValue(text, "NUM_SERIES"), "64");
        EXPECT_EQ(kmtest::ReadBytes(dir / "wide.dat").size(), 20u * 64 * 2);
        EXPECT_EQ(kmtest::ReadBytes(dir / "wide.dat").substr(19 * 128, 2), Le({19}));
    }
}

// A save cut short by the program ending (killed, or stopped by a fault) leaves nothing in the
// user's folder: the data being written has no name there until the save is complete.
TEST_F(SaveView, ASaveCutShortByTheProgramEndingLeavesNoFileBehind) {
    const auto info = Selection(1, 300, false);
    const HedInfo header = Header(info);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ViewSaveCallbacks cb;
        cb.progressed = [](int32_t step) {
            if (step == 50) ::_exit(3);
        };
        SaveViewAsData(info, header, dir / "dying.dat", cb);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3) << "the save ended half-way";
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.DAT", "A.HED", "B.DAT", "B.HED"}));
}

// The header goes beside the data under the data file's name with its own extension replaced:
// short names, names without extension and folders with dots never move it out of the chosen
// folder, and files of the folders around are left as they were.
TEST_F(SaveView, TheHeaderIsWrittenBesideTheDataWhateverTheName) {
    const std::string longName(120, 'L');
    struct Case {
        std::string folder, name, header;
    } cases[] = {
        {"", "abc", "abc.hed"},
        {"", "ab", "ab.hed"},
        {"", "x", "x.hed"},
        {"", "xy.dat", "xy.hed"},
        {"", "Run.DaT", "Run.hed"},
        {"", "a.b.dat", "a.b.hed"},
        {"vic", "xy", "xy.hed"},
        {"ab2", "ab", "ab.hed"},
        {"v1.2", "xy", "xy.hed"},
        {"data.dat", "run", "run.hed"},
        {"data.dat", "r.dat", "r.hed"},
        {"", longName + ".dat", longName + ".hed"},
    };
    // What a cut through the whole path would hit.
    for (const char* decoy : {"viched", "ab2hed", "v1.hed", "data.hed", "hed"}) {
        kmtest::WriteBytes(dir / decoy, decoy);
    }
    const auto info = Selection(1, 5, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + "/" + c.name);
        const std::string folder = c.folder.empty() ? dir.path() : dir / c.folder;
        std::filesystem::create_directories(folder);
        const std::string data = folder + "/" + c.name;
        EXPECT_EQ(SavedPairPaths(data).header, folder + "/" + c.header);
        const auto outcome = SaveViewAsData(info, Header(info), data);
        ASSERT_EQ(outcome.fileError, 0);
        EXPECT_EQ(outcome.written, (std::vector<std::string>{data, folder + "/" + c.header}));
        EXPECT_EQ(kmtest::ReadBytes(data).size(), 30u);
        EXPECT_EQ(GetKeyValue(kmtest::ReadBytes(folder + "/" + c.header), "NUM_SAMPS"), "5");
        EXPECT_EQ(GetKeyValue(kmtest::ReadBytes(folder + "/" + c.header), "DATASET"),
                  CutFileExtension(c.header));
    }
    for (const char* decoy : {"viched", "ab2hed", "v1.hed", "data.hed", "hed"}) {
        EXPECT_EQ(kmtest::ReadBytes(dir / decoy), decoy);
    }
}

// A data name with the header's extension in any letter case is refused before anything is
// written: xy.HED beside its header xy.hed would be two names the chooser cannot pair, and one file
// on a disk that ignores case. Names that only hold "hed" elsewhere are data names like any other.
TEST_F(SaveView, ADataNameWithTheHeadersExtensionInAnyCaseIsRefused) {
    struct Case {
        const char* name;
        bool refused;
    } cases[] = {
        {"xy.hed", true},       {"xy.HED", true},     {"xy.Hed", true},    {"x.hEd", true},
        {"a.b.HED", true},      {"xy.hed.dat", false}, {"hed", false},     {"xy.hedx", false},
        {"xyhed", false},       {"xy.HE", false},
    };
    const auto info = Selection(1, 5, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::TempFolder own;
        const auto outcome = SaveViewAsData(info, Header(info), own / c.name);
        EXPECT_EQ(IsHeaderFileName(own / c.name), c.refused);
        EXPECT_EQ(outcome.fileError, c.refused ? kErrBadFileName : 0);
        int files = 0;
        for (auto& e : std::filesystem::directory_iterator(own.path())) files += e.is_regular_file();
        EXPECT_EQ(files, c.refused ? 0 : 2);
    }
}

// The card reader lists what it downloads into the program's temporary folder, and the exit deletes
// what it listed. A view saved over one of those files, with Yes to the question, is the user's file
// from then on: the exit leaves it, and deletes the files the program still owns.
TEST_F(SaveView, AViewSavedOverAListedTemporaryFileOutlivesTheExit) {
    struct Case {
        const char* name;
        const char* chosen;  // the name given to the save, in the temporary folder
        bool dataSaved, headerSaved;
    } cases[] = {
        {"exact name of the listed data file", "2026_12_14_09_30_00.dat", true, true},
        {"the listed name in upper case", "2026_12_14_09_30_00.DAT", true, true},
        {"another name beside them", "mine.dat", false, false},
    };
    const auto info = Selection(1, 5, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::DataHomeScope scope;
        const std::string tmp = clsMakeSpecialFolder().GetCommonAppDataPath_WithZendal("Zendal") + "tmp/";
        const std::string data = tmp + "2026_12_14_09_30_00.dat";
        const std::string header = tmp + "2026_12_14_09_30_00.hed";
        kmtest::WriteBytes(data, "downloaded");
        kmtest::WriteBytes(header, "downloaded header");
        const std::string listed = TempFileListLine(data) + "\n" + TempFileListLine(header) + "\n";

        ASSERT_EQ(SaveViewAsData(info, Header(info), tmp + c.chosen).fileError, 0);
        DeleteTempFiles(listed);
        EXPECT_EQ(std::filesystem::exists(data), c.dataSaved);
        EXPECT_EQ(std::filesystem::exists(header), c.headerSaved);
        if (c.dataSaved) EXPECT_EQ(kmtest::ReadBytes(data).size(), 30u) << "the saved rows, not the download";
        if (!c.dataSaved) EXPECT_TRUE(std::filesystem::exists(SavedPairPaths(tmp + c.chosen).header));
    }
}

TEST_F(SaveView, ProgressRisesOneStepPerRowAtMostAndNeverShows100) {
    struct Case {
        int rows, lastStep;
    } cases[] = {{50, 50}, {60, 59}, {100, 99}, {300, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const auto info = Selection(1, c.rows, false);
        std::vector<int32_t> steps;
        ViewSaveCallbacks cb;
        cb.progressed = [&](int32_t s) { steps.push_back(s); };
        ASSERT_EQ(SaveViewAsData(info, Header(info), dir / "p.dat", cb).fileError, 0);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), c.lastStep);
        for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], static_cast<int32_t>(i) + 1);
    }
}

}  // namespace
