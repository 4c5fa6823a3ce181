// The data file chooser's scan of a folder, its view rule and the selection it hands over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/FolderNames.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTables.h"
#include "tests/viewer/ViewerFixtures.h"
#include "viewer/mdlWaveChooser.h"

namespace {

// Fixture that runs InitTables before each test and writes recordings into its own temporary
// folder through Pair.
class Chooser : public ::testing::Test {
protected:
    void SetUp() override { InitTables(); }
    // Writes a data file of two zero bytes per sample per channel, beside a header naming s1 to sN
    // with units ue and slope 1. The header's sample count therefore matches the data size.
    void Pair(const std::string& dat, const std::string& hed, int channels = 4, int rate = 1000, int samps = 500) {
        kmtest::WriteBytes(dir / dat, std::string(static_cast<size_t>(channels * samps * 2), '\0'));
        std::string series;
        for (int c = 1; c <= channels; ++c) series += (c > 1 ? ",s" : "s") + std::to_string(c);
        std::string units, slope;
        for (int c = 1; c <= channels; ++c) {
            units += c > 1 ? ",ue" : "ue";
            slope += c > 1 ? ",1" : "1";
        }
        viewertest::WriteHed(dir / hed, "DS", channels, rate, samps, series, units, slope);
    }
    kmtest::TempFolder dir;
};

// Listed names are the data files' base names in byte order, so upper-case B and C come before a.
// C.Dat pairs with c.hed. A data file without a header, a lone header and other files are left
// out.
TEST_F(Chooser, OnlyDataFilesWithAHeaderAreListedInNameOrderWhateverTheCase) {
    Pair("B.DAT", "B.HED");
    Pair("a.dat", "a.hed");
    Pair("C.Dat", "c.hed");
    kmtest::WriteBytes(dir / "nohed.dat", "xx");
    kmtest::WriteBytes(dir / "onlyhed.hed", "DATASET x\r\n");
    kmtest::WriteBytes(dir / "notes.txt", "x");
    std::vector<std::string> names;
    ASSERT_EQ(ListWaveFileNames(dir.path(), names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "a"}));
}

// A file called just ".dat" names no recording; it must not hide the recordings beside it.
TEST_F(Chooser, AFileCalledDatAloneDoesNotHideTheOthers) {
    // An empty base name with an empty .hed beside it gives no entry, and REC is still listed.
    kmtest::WriteBytes(dir / ".dat", "");
    kmtest::WriteBytes(dir / ".hed", "");
    Pair("REC.DAT", "REC.HED");
    std::vector<std::string> names;
    ASSERT_EQ(ListWaveFileNames(dir.path(), names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"REC"});
}

// BAD.HED cannot be read, yet BAD sorts first and stays listed with empty header values and 0
// channels. The progress callback runs once per file, twice here, and returning true lets the scan
// go on. A missing folder returns nonzero.
TEST_F(Chooser, AnUnreadableHeaderKeepsTheFileListedWithEmptyValues) {
    Pair("GOOD.DAT", "GOOD.HED", 17);
    kmtest::WriteBytes(dir / "BAD.DAT", "");
    kmtest::WriteBytes(dir / "BAD.HED", "nonsense\r\n");
    std::vector<ChooserFile> files;
    int after = 0;
    ASSERT_EQ(ScanWaveFiles(dir.path(), files, [&](size_t, size_t) { return ++after > 0; }), 0);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(after, 2);
    EXPECT_EQ(files[0].entry.FilePath, dir / "BAD");
    EXPECT_EQ(files[0].header.NumSamps, "");
    EXPECT_EQ(ChooserChannelCount(files[0]), 0);
    EXPECT_EQ(ChooserChannelCount(files[1]), 17);
    EXPECT_EQ(files[1].header.Rate, "1000");
    std::vector<std::string> none;
    EXPECT_NE(ListWaveFileNames(dir / "missing", none), 0);
}

// A header that names more samples than its data file holds is reported as unreadable where the
// file is chosen, not shown with an axis of samples that are not there.
TEST_F(Chooser, AHeaderClaimingMoreSamplesThanTheDataHoldsIsNotTaken) {
    // FULL's data holds 4 × 2048 × 2 bytes, matching its header. LONG's header is then rewritten
    // to claim 2147483647 samples over the same data, so its values are dropped and it counts 0
    // channels.
    Pair("FULL.DAT", "FULL.HED", 4, 1000, 2048);
    Pair("LONG.DAT", "LONG.HED", 4, 1000, 2048);
    viewertest::WriteHed(dir / "LONG.HED", "DS", 4, 1000, 2147483647, "a,b,c,d", "ue,ue,ue,ue", "1,1,1,1");
    std::vector<ChooserFile> files;
    ASSERT_EQ(ScanWaveFiles(dir.path(), files), 0);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].header.NumSamps, "2048");
    EXPECT_EQ(files[1].header.NumSamps, "");
    EXPECT_EQ(ChooserChannelCount(files[1]), 0);
}

// Recordings whose names differ only in letter case, one lookup at a time against one listing: the
// chooser must find each recording's files as the one case-ignoring lookup does, file by file.
TEST_F(Chooser, OneListingFindsTheFilesTheCaseIgnoringLookupFinds) {
    // hed writes a header whose DATASET shows which header was taken, and dat writes 4 × samps × 2
    // zero bytes.
    auto hed = [&](const std::string& name, const std::string& dataSet, int samps = 500) {
        viewertest::WriteHed(dir / name, dataSet, 4, 1000, samps, "a,b,c,d", "ue,ue,ue,ue", "1,1,1,1");
    };
    auto dat = [&](const std::string& name, int samps = 500) {
        kmtest::WriteBytes(dir / name, std::string(static_cast<size_t>(4 * samps * 2), '\0'));
    };
    dat("saved.dat"), hed("saved.hed", "saved");                   // program-saved, lower case
    dat("CARD.DAT"), hed("CARD.HED", "CARD");                      // from the instrument
    dat("Mixed.Dat"), hed("mIXED.hEd", "mIXED");                   // header only equal but for case
    dat("run.dat"), hed("run.hed", "run-lower");                   // two recordings equal but for case:
    dat("RUN.DAT"), hed("RUN.HED", "RUN-upper");                   // each keeps its own header
    dat("P.dat"), dat("p.dat"), hed("p.hed", "p");                 // p.hed is p.dat's, never P.dat's
    dat("Both.dat"), dat("Both.DAT", 7), hed("both.HED", "both");  // one base name, two extensions
    dat("Ext.dat"), hed("EXT.HED", "EXT"), hed("Ext.hed", "Ext");  // own base first, not byte order
    dat("short.dat", 10), hed("SHORT.hed", "short");               // data holds fewer samples
    dat("lonely.dat");                                             // no header at all
    hed("headless.hed", "headless");                               // no data file
    dat(".dat"), hed(".hed", "dot");
    // A directory named folder.dat is not a regular file, so neither the oracle nor the scan takes
    // it, even with folder.hed beside it.
    std::filesystem::create_directory(dir / "folder.dat");
    hed("folder.hed", "folder");

    // The brute-force answer: every ".dat" file of the folder, each of its files looked up alone.
    struct Expected {
        std::string dataSet;
        bool dataShort;
    };
    std::map<std::string, Expected> expected;
    // The oracle walks the folder once. It skips entries that are not regular files, do not end in
    // .dat in any case, or are named just .dat. It then looks up each stem's header and data file
    // on its own with FindFileIgnoringCase.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext != ".dat" || name.size() == 4 || !e.is_regular_file()) continue;
        const std::string stem = name.substr(0, name.size() - 4);
        const std::string header = FindFileIgnoringCase(dir.path(), stem + ".HED");
        if (header.empty()) continue;
        std::string text;
        HedInfo h;
        ASSERT_EQ(ReadTextFile(header, text), 0);
        ASSERT_EQ(ReadHedText(text, h), 0);
        const auto bytes = std::filesystem::file_size(FindFileIgnoringCase(dir.path(), stem + ".DAT"));
        expected[stem] = {h.DataSet, !DataHoldsSamples(h, static_cast<int64_t>(bytes))};
    }
    ASSERT_EQ(expected.size(), 9u) << "the fixture keeps its awkward cases";

    std::vector<std::string> names;
    ASSERT_EQ(ListWaveFileNames(dir.path(), names), 0);
    std::vector<ChooserFile> files;
    ASSERT_EQ(ScanWaveFiles(dir.path(), files), 0);
    ASSERT_EQ(names.size(), expected.size());
    ASSERT_EQ(files.size(), expected.size());
    size_t i = 0;
    // std::map orders stems byte by byte, the order the listing and the scan must also follow. A
    // recording whose data is too short keeps its place but shows an empty DATASET.
    for (const auto& [stem, want] : expected) {
        SCOPED_TRACE(stem);
        EXPECT_EQ(names[i], stem);
        EXPECT_EQ(files[i].entry.FilePath, dir / stem);
        EXPECT_EQ(files[i].dataShort, want.dataShort);
        EXPECT_EQ(files[i].header.DataSet, want.dataShort ? "" : want.dataSet);
        ++i;
    }
}

// A folder of program-saved recordings (name.dat beside name.hed, never there as name.HED) is read
// once for the whole scan, not once more for every recording.
TEST_F(Chooser, TheFolderIsReadOnceWhateverItHolds) {
    // Twenty all-lower-case pairs and twenty whose data file is upper case beside a lower-case
    // header. One scan reads the folder once, and one listing reads it once more.
    for (int i = 0; i < 20; ++i) {
        const std::string name = "rec" + std::to_string(i);
        Pair(name + ".dat", name + ".hed");
        Pair("OTHER" + std::to_string(i) + ".DAT", "other" + std::to_string(i) + ".hed");
    }
    const uint64_t before = FolderNames::ReadCount();
    std::vector<ChooserFile> files;
    ASSERT_EQ(ScanWaveFiles(dir.path(), files), 0);
    EXPECT_EQ(files.size(), 40u);
    EXPECT_EQ(FolderNames::ReadCount() - before, 1u);
    std::vector<std::string> names;
    ASSERT_EQ(ListWaveFileNames(dir.path(), names), 0);
    EXPECT_EQ(FolderNames::ReadCount() - before, 2u);
}

TEST_F(Chooser, AScanStoppedByItsProgressListsNothing) {
    // The callback gets the count read so far and the total of 5. Returning false at the third
    // stops the scan with kScanStopped and leaves files empty rather than partly filled.
    for (int i = 0; i < 5; ++i) Pair("r" + std::to_string(i) + ".dat", "r" + std::to_string(i) + ".hed");
    std::vector<std::pair<size_t, size_t>> told;
    std::vector<ChooserFile> files;
    EXPECT_EQ(ScanWaveFiles(dir.path(), files,
                            [&](size_t read, size_t total) {
                                told.emplace_back(read, total);
                                return read < 3;
                            }),
              kScanStopped);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(told, (std::vector<std::pair<size_t, size_t>>{{1, 5}, {2, 5}, {3, 5}}));
}

TEST_F(Chooser, TheViewRuleNeedsTickedChannelsOfOneRateTextAndOneLength) {
    // Rates are compared as text, so 01000 differs from 1000, while lengths compare as numbers, so
    // 0500 equals 500. Files with nothing ticked take no part, and at least one ticked file is
    // needed.
    auto file = [](const char* rate, const char* samps, const char* ch) {
        ChooserFile f;
        f.header.Rate = rate;
        f.header.NumSamps = samps;
        f.entry.ChList = ch;
        return f;
    };
    struct Case {
        const char* name;
        std::vector<ChooserFile> files;
        bool usable;
    } cases[] = {
        {"nothing ticked", {file("1000", "500", ""), file("1000", "500", "")}, false},
        {"one file", {file("1000", "500", "1")}, true},
        {"rates differ by a leading zero", {file("1000", "500", "1"), file("01000", "500", "2")}, false},
        {"lengths differ by a leading zero", {file("1000", "500", "1"), file("1000", "0500", "2")}, true},
        {"unticked file of another rate", {file("1000", "500", "1"), file("200", "9", "")}, true},
        {"different lengths", {file("1000", "500", "1"), file("1000", "501", "2")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ViewSelectionUsable(c.files), c.usable);
    }
}

TEST_F(Chooser, TheSelectionHoldsTheTickedFilesInListOrder) {
    // F1 has an empty channel list, so the selection holds F0 and then F2 in slot 1, with ChCount
    // 4 as many as its names a,b,c,d. DateTime joins the first ticked file's DATE and TIME with a
    // comma, and its rate text becomes SampleRate 1000.
    std::vector<ChooserFile> files(3);
    const char* lists[] = {"1,2,3,4", "", "1,3"};
    for (int i = 0; i < 3; ++i) {
        files[static_cast<size_t>(i)].entry = {"/d/F" + std::to_string(i), "a,b,c,d", lists[i]};
        files[static_cast<size_t>(i)].header.Rate = "1000";
        files[static_cast<size_t>(i)].header.Date = "12-0" + std::to_string(i) + "-2026";
        files[static_cast<size_t>(i)].header.Time = "09:30:00";
    }
    WaveViewFileInfo info;
    ASSERT_TRUE(MakeChooserSelection(files, 10, 600, info));
    EXPECT_EQ(info.FilePath[0], "/d/F0");
    EXPECT_EQ(info.ChList[0], "1,2,3,4");
    EXPECT_EQ(info.FilePath[1], "/d/F2");
    EXPECT_EQ(info.ChList[1], "1,3");
    EXPECT_EQ(info.ChCount[1], 4);
    EXPECT_EQ(info.FilePath[2], "");
    EXPECT_EQ(info.DateTime, "12-00-2026,09:30:00");
    EXPECT_EQ(info.FstDatNum, 10);
    EXPECT_EQ(info.LstDatNum, 600);
    EXPECT_EQ(info.SampleRate, 1000);

    // More ticked files than there are kWaveViewFiles slots are refused without changing info.
    std::vector<ChooserFile> many(kWaveViewFiles + 1);
    for (auto& f : many) f.entry.ChList = "1";
    EXPECT_FALSE(MakeChooserSelection(many, 1, 2, info));
    EXPECT_EQ(info.FilePath[0], "/d/F0") << "a refused selection leaves the record as it was";
    EXPECT_EQ(info.FilePath[kWaveViewFiles - 1], "");
    EXPECT_EQ(info.FstDatNum, 10);
}

// Sample numbers count from 1, so number n is (n - 1) / rate seconds: 100 at 1000 Hz is 0.099, and
// 3 at 200000 Hz is 0.00001. A rate of 0 gives an empty text.
TEST_F(Chooser, DataNumbersAsSeconds) {
    EXPECT_EQ(DatNumSeconds(100, 1000), "0.099");
    EXPECT_EQ(DatNumSeconds(1, 1000), "0");
    EXPECT_EQ(DatNumSeconds(3, 200000), "0.00001");
    EXPECT_EQ(DatNumSeconds(5, 0), "");
}

}  // namespace
