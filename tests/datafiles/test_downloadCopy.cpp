// Copying a card data file block by block into a PC file that is complete or absent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/mdlCardDownload.h"
#include "datafiles/mdlCardTransfer.h"
#include "tests/core/FileTestSupport.h"
#include "tests/integration/SimFixture.h"

namespace {

namespace fs = std::filesystem;
// The same serial names the simulated meter, is written into gMeters[1] and is passed to every
// copy and to CommandsOf, so all of them must agree for the copy to reach this meter.
constexpr int kSerial = 1234567;

// Byte values depend on position so that a block written twice or in the wrong place fails the
// comparison. 65536 is a multiple of 256, so i*31 alone would make every block equal to the one
// before it. The i/251 term adds 261 or 262 between bytes one block apart, which is 5 or 6 modulo
// 256, so a repeated block differs.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 31 + i / 251) & 0xFF);
    return v;
}

// Reads the whole file as raw bytes into a string; a missing file gives an empty string because
// the stream fails and the iterator range is empty.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test starts a simulated link with one meter, registers it as entry 1 of gMeters and gets an
// empty output folder; Card, Fault and Copy then shape the meter's answers and run the copy into
// folder/TEST.dat.
class DownloadCopy : public simtest::SimLinkTest {
protected:
    void SetUp() override {
        simtest::SimLinkTest::SetUp();
        Start({simtest::Meter(kSerial)});
        // An assertion in SetUp ends the test at once, so no test runs against a link where the
        // simulated meter was not found.
        ASSERT_EQ(Km5534CountDevices(), 1);
        gMeters[1].SerialNo = kSerial;
        gMeters[1].DevIndex = 1;
        folder = DataHome() / "out";
        fs::create_directories(folder);
    }
    // Replaces the whole card with one recording, DATA0001, whose data is Pattern(datBytes). The
    // bytes are kept in data so the copied file can be compared with them. Because s.card is
    // assigned and not appended to, each loop case starts from a single recording.
    void Card(size_t datBytes) {
        data = Pattern(datBytes);
        server().Modify(handle(0), [&](kmsim::MeterState& s) {
            kmsim::Recording r;
            r.base = "DATA0001";
            r.hed = "DATASET DATA0001\r\n";
            r.dat = data;
            s.card = {r};
        });
    }
    // The fault is bound to the DAT command word before the spec is parsed. A spec that does not
    // parse stops the test and prints the parser's error.
    void Fault(const std::string& spec) {
        kmsim::Fault f;
        f.word = "DAT";
        std::string error;
        ASSERT_TRUE(kmsim::ParseFault(spec, &f, &error)) << error;
        server().InjectFault(handle(0), f);
    }
    // Only the target itself may be in the folder: no temporary file is left behind.
    std::vector<std::string> FolderNames() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }
    // Stages TEST.dat, runs the copy and records each progress value when asked to. The staged
    // file is committed only on Done, with replaceAny so an existing TEST.dat is overwritten. On
    // any other result it leaves scope uncommitted, which is what the failure tests rely on when
    // they find the old file intact.
    CopyResult Copy(const std::string& card, int64_t size, std::vector<double>* percents = nullptr) {
        StagedFile out((folder / "TEST.dat").string());
        CopyResult r = CopyMeterDataFile(kSerial, card, size, out, [&](double p) {
            if (percents) percents->push_back(p);
        });
        if (r == CopyResult::Done) {
            // EXPECT rather than ASSERT, so a failed commit is reported and the copy result is
            // still returned to the caller.
            EXPECT_EQ(out.commit({.replaceAny = true}), 0);
        }
        return r;
    }
    fs::path folder;
    std::vector<uint8_t> data;
};

TEST_F(DownloadCopy, CopiesTheFileByteForByteWhateverItsSize) {
    struct Case {
        const char* name;
        size_t bytes;
        // Progress is reported once per whole 65536-byte block and not for a short tail read:
        // 196608 bytes give 3 calls, 65537 give 1, and 1000 give 0.
        size_t expectedProgress;
    } cases[] = {
        {"three whole blocks and no last read", 65536 * 3, 3},
        {"1000 bytes in one read of 1024", 1000, 0},
        {"one block and a rest of 64 multiples", 65536 + 128, 1},
        {"one block and an odd rest", 65536 + 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Card(c.bytes);
        std::vector<double> percents;
        // ASSERT so a failed copy stops this case before the file is compared.
        ASSERT_EQ(Copy("DATA0001.DAT", static_cast<int64_t>(c.bytes), &percents), CopyResult::Done);
        EXPECT_EQ(ReadAll(folder / "TEST.dat"), std::string(data.begin(), data.end()));
        EXPECT_EQ(percents.size(), c.expectedProgress);
        // Only the target is left: no staging file remains beside it.
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"TEST.dat"});
        // A successful copy shows no message box.
        EXPECT_TRUE(box.shown.empty());
    }
}

TEST_F(DownloadCopy, ProgressFollowsTheBlocksDone) {
    Card(65536 * 4);
    std::vector<double> percents;
    ASSERT_EQ(Copy("DATA0001.DAT", 65536 * 4, &percents), CopyResult::Done);
    // Each value is the share already copied when a block starts. With four blocks, the third
    // starts at 131072 of 262144 bytes, which gives 50.
    EXPECT_EQ(percents, (std::vector<double>{0, 25, 50, 75}));
}

TEST_F(DownloadCopy, ReplacingALongerFileLeavesExactlyTheNewBytes) {
    { std::ofstream(folder / "TEST.dat", std::ios::binary) << std::string(300000, 'o'); }
    Card(1000);
    ASSERT_EQ(Copy("DATA0001.DAT", 1000), CopyResult::Done);
    EXPECT_EQ(ReadAll(folder / "TEST.dat"), std::string(data.begin(), data.end()));
}

TEST_F(DownloadCopy, AFailedTransferLeavesNoPartialFileAndTheOldFileUntouched) {
    struct Case {
        const char* name;
        const char* fault;  // on DAT; "" none
        const char* card;
        size_t cardBytes;
        // askedBytes can exceed cardBytes. Asking 1100 of a 1000-byte file makes the last block
        // end early.
        int64_t askedBytes;
        int boxes;
    } cases[] = {
        {"a short first block", "shortblock", "DATA0001.DAT", 65536 * 2, 65536 * 2, 0},
        {"the last block ends early", "", "DATA0001.DAT", 1000, 1100, 0},
        {"an unknown name answers ERR", "", "NOPE.DAT", 1000, 1000, 1},
        {"no answer", "noreply", "DATA0001.DAT", 1000, 1000, 0},
        {"the line dies in the middle (last: the instrument is gone)", "unplugmid=60000", "DATA0001.DAT", 65536 * 2,
         65536 * 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Message boxes from the previous case are cleared so that the count below belongs to this
        // case.
        box.shown.clear();
        { std::ofstream(folder / "TEST.dat", std::ios::binary) << "old"; }
        Card(c.cardBytes);
        // An empty fault string means no fault; *c.fault tests only its first character.
        if (*c.fault) Fault(c.fault);
        EXPECT_EQ(Copy(c.card, c.askedBytes), CopyResult::ReadFailed);
        EXPECT_EQ(ReadAll(folder / "TEST.dat"), "old");
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"TEST.dat"});
        // Only the unknown-name case, where the meter answers ERR, shows a box, and that box holds
        // GetMeterErrorText(20).
        ASSERT_EQ(static_cast<int>(box.shown.size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(box.shown[0].text, GetMeterErrorText(20));
        }
        // The fault is removed so the next case runs on a working link.
        server().ClearFaults(handle(0));
    }
}

TEST_F(DownloadCopy, AFolderThatCannotBeWrittenFailsBeforeAnythingIsSent) {
    Card(1000);
    // The subfolder "missing" is never created, so the target cannot be written.
    StagedFile out((folder / "missing" / "TEST.dat").string());
    int32_t fileError = 0;
    // No progress callback is passed. fileError receives the file system code behind the
    // WriteFailed result.
    EXPECT_EQ(CopyMeterDataFile(kSerial, "DATA0001.DAT", 1000, out, {}, &fileError), CopyResult::WriteFailed);
    EXPECT_EQ(fileError, kErrFileNotFound);
    // Nothing was sent to the meter: the write failure is found before the transfer begins.
    EXPECT_TRUE(CommandsOf(kSerial).empty());
}

// A copy that stops in the middle of the file (the data comes too late, the PC's disk is full)
// leaves nothing of it on the link: the next row's header read and copy get their own bytes.
TEST_F(DownloadCopy, ACopyThatStopsEarlyLeavesTheLinkCleanForTheNextRow) {
    struct Case {
        const char* name;
        const char* fault;    // on DAT; "" none
        rlim_t fileLimit;     // largest file the PC may write; RLIM_INFINITY no limit
        CopyResult result;
    } cases[] = {
        {"the data comes after the time-out", "late=1500", RLIM_INFINITY, CopyResult::ReadFailed},
        {"the disk fills up after the first block", "", 65536 + 100, CopyResult::WriteFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is three whole blocks plus 10 bytes, so each fault stops the copy with data
        // still to come.
        Card(65536 * 3 + 10);
        // A 300-byte header of 'h' bytes: if leftover data bytes were read as the header, the
        // comparison below would fail.
        server().Modify(handle(0), [](kmsim::MeterState& s) { s.card[0].hed = std::string(300, 'h'); });
        if (*c.fault) Fault(c.fault);
        {
            // The size limit holds only inside this block. 65536 + 100 bytes lets the first block
            // be written but not the second; the second copy below runs without the limit.
            kmtest::FileSizeLimit limit(c.fileLimit);
            EXPECT_EQ(Copy("DATA0001.DAT", 65536 * 3 + 10), c.result);
        }
        std::string text;
        // Only the first 300 characters are compared with the header set above.
        ASSERT_EQ(ReadHedFromMeter(kSerial, "DATA0001", 300, text), 0);
        EXPECT_EQ(text.substr(0, 300), std::string(300, 'h'));
        // The next copy on the same link must get the full file byte for byte.
        ASSERT_EQ(Copy("DATA0001.DAT", 65536 * 3 + 10), CopyResult::Done);
        EXPECT_EQ(ReadAll(folder / "TEST.dat"), std::string(data.begin(), data.end()));
        server().ClearFaults(handle(0));
    }
}

// A pair goes in whole or not at all: when the second file cannot take its name (another program
// took it after both names were settled, and the user keeps that file; or the file cannot be
// placed), the first name is left as it was before the pair: free, or holding the file the user
// had agreed to replace. Only the file placed leaves it: one that took its name since stays.
// Nothing else is left in the folder.
TEST(CommitPair, ASecondFileNotPlacedTakesTheFirstBack) {
    // TakenNo: another program takes the header name and the user answers No when asked again.
    // TakenYes: the same, but the user answers Yes. BothTakenNo: both names are taken, and the
    // answer is No. Unopened: the second file is never opened, so it cannot be placed.
    enum class Second { TakenNo, TakenYes, BothTakenNo, Unopened };
    struct Case {
        const char* name;
        bool pairBefore;
        Second second;
        int32_t result;
        std::vector<std::string> left;  // name: bytes, in name order
    } cases[] = {
        {"free names, the second taken meanwhile, No", false, Second::TakenNo, kPlaceRefused,
         {"run.hed: another program's"}},
        {"the pair agreed to, the second taken meanwhile, No", true, Second::TakenNo, kPlaceRefused,
         {"run.dat: old data", "run.hed: another program's"}},
        {"the pair agreed to, the second taken meanwhile, Yes", true, Second::TakenYes, 0,
         {"run.dat: new data", "run.hed: new header"}},
        {"free names, both taken meanwhile, No", false, Second::BothTakenNo, kPlaceRefused,
         {"run.dat: another program's data", "run.hed: another program's"}},
        {"the pair agreed to, both taken meanwhile, No", true, Second::BothTakenNo, kPlaceRefused,
         {"run.dat: another program's data", "run.hed: another program's"}},
        {"free names, the second cannot be placed", false, Second::Unopened, kErrBadFileName, {}},
        {"the pair agreed to, the second cannot be placed", true, Second::Unopened, kErrBadFileName,
         {"run.dat: old data", "run.hed: old header"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::TempFolder folder;
        const std::string data = folder / "run.dat", header = folder / "run.hed";
        if (c.pairBefore) {
            kmtest::WriteBytes(data, "old data");
            kmtest::WriteBytes(header, "old header");
        }
        int asked = 0;
        // agreed records what HolderOf reports for the name at the time the rule is built, before
        // any name is taken. askAgain counts its calls and answers Yes only in the TakenYes case.
        auto rule = [&](const std::string& path) {
            PlaceRule r;
            r.agreed = HolderOf(path);
            // The comma operator counts the question first and then returns the answer.
            r.askAgain = [&](const std::string&) { return ++asked, c.second == Second::TakenYes; };
            return r;
        };
        StagedFile first(data), second(header);
        ASSERT_EQ(first.open(), 0);
        ASSERT_EQ(first.write("new data"), 0);
        // In the Unopened case the second file stays unopened, and CommitPair then fails with
        // kErrBadFileName.
        if (c.second != Second::Unopened) {
            ASSERT_EQ(second.open(), 0);
            ASSERT_EQ(second.write("new header"), 0);
        }
        // Once the first file is in, as the second is about to be placed.
        auto takeName = [](const std::string& path, const std::string& bytes) {
            fs::remove(path);
            kmtest::WriteBytes(path, bytes);
        };
        // The hook runs before each file is put in place. It acts only for the header, so the data
        // file is already placed when the names are taken. For example, with the pair agreed to
        // and TakenNo, run.dat must go back to "old data" while run.hed keeps the other program's
        // bytes.
        gBeforePutInPlace = [&](const std::string& target) {
            if (target != header) return;
            takeName(header, "another program's");
            if (c.second == Second::BothTakenNo) takeName(data, "another program's data");
        };
        // firstFailed starts true so that the check below shows CommitPair setting it to false.
        bool firstFailed = true;
        EXPECT_EQ(CommitPair(first, rule(data), second, rule(header), &firstFailed), c.result);
        // The hook is cleared before the checks so that it cannot act on any later commit.
        gBeforePutInPlace = nullptr;
        EXPECT_FALSE(firstFailed);
        // The user is asked exactly once whenever the second file was opened, and never in the
        // Unopened case.
        EXPECT_EQ(asked, c.second == Second::Unopened ? 0 : 1);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(folder.path()))
            left.push_back(e.path().filename().string() + ": " + kmtest::ReadBytes(e.path().string()));
        // Directory order is not defined, so the names are sorted before they are compared.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
    }
}

// A saved file that replaces one keeps that file's permissions, as every other file the program
// writes does: a private file stays private. A new file gets what the umask leaves.
TEST(StagedFile, KeepsThePermissionsOfTheFileItReplaces) {
    // A umask of 022 makes a new file 0644. The old mask is kept so it can be set back after the
    // loop.
    const mode_t mask = ::umask(022);
    struct Case {
        const char* name;
        int before;  // mode of the file there before; -1: none
        mode_t after;
    } cases[] = {
        {"a private file", 0600, 0600},
        {"a file others may read", 0644, 0644},
        {"no file", -1, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::TempFolder folder;
        const std::string path = folder / "run.csv";
        if (c.before >= 0) {
            kmtest::WriteBytes(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
        }
        StagedFile out(path);
        ASSERT_EQ(out.open(), 0);
        ASSERT_EQ(out.write("new"), 0);
        ASSERT_EQ(out.commit(PlaceRule{true, {}, {}}), 0);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // 07777 keeps the permission bits, including setuid, setgid and sticky, and drops the file
        // type bits.
        EXPECT_EQ(info.st_mode & 07777, c.after);
    }
    ::umask(mask);
}

// Backslashes and names that only begin with dots are accepted. The empty name, "." and "..", and
// any name with a slash are refused.
TEST(IsPlainFileName, RefusesNamesThatWouldLeaveTheFolder) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"DATA0001", true}, {"..A", true}, {"A\\B", true}, {"", false}, {".", false},
        {"..", false},      {"../x", false}, {"a/b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPlainFileName(c.name), c.plain);
    }
    // The length is given so that the string keeps its embedded NUL; a C string literal would stop
    // at it and test only "a".
    EXPECT_FALSE(IsPlainFileName(std::string("a\0b", 3)));
}

}  // namespace
