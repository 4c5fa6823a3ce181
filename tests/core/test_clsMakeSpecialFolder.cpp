/*
 * Tests clsMakeSpecialFolder and DeleteTempFiles, with each test's data home set by DataHomeScope.
 * GetCommonAppDataPath_WithZendal creates "<data home>/<name>/<gAppExeName>/" and its tmp
 * subfolder, and returns that path with a trailing slash. ExistsCommonAppDataPath_WithZendal gives
 * 0 before the folder exists and -1 after. DeleteTempFiles takes lines made by TempFileListLine
 * and deletes only listed files lying directly in that tmp folder that are unchanged since they
 * were listed. It stops at the first file it will not delete.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "core/clsMakeSpecialFolder.h"
#include "core/mdlFileUtil.h"
#include "tests/core/FileTestSupport.h"
#include "tests/core/SpecialFolderTestSupport.h"

namespace {

namespace fs = std::filesystem;
using kmtest::DataHomeScope;
using kmtest::WriteBytes;

TEST(SpecialFolder, ProgramFolderIsCreatedOnceBelowTheDataHome) {
    DataHomeScope scope("KM5568");
    clsMakeSpecialFolder folders;
    // Asking whether the folder exists creates nothing; the next check confirms the folder is
    // still absent.
    EXPECT_EQ(folders.ExistsCommonAppDataPath_WithZendal("Zendal"), 0);
    EXPECT_FALSE(fs::exists(scope.dataHome() + "/Zendal"));

    const std::string path = folders.GetCommonAppDataPath_WithZendal("Zendal");
    EXPECT_EQ(path, scope.programFolder());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_directory(path + "tmp"));
    EXPECT_EQ(folders.ExistsCommonAppDataPath_WithZendal("Zendal"), -1);

    WriteBytes(path + "tmp/keep.dat", "x");
    // A second call finds the folder already there, returns the same path and keeps what tmp
    // holds.
    EXPECT_EQ(folders.GetCommonAppDataPath_WithZendal("Zendal"), path);
    EXPECT_EQ(kmtest::ReadBytes(path + "tmp/keep.dat"), "x");
}

TEST(SpecialFolder, EachEditionHasItsOwnFolder) {
    DataHomeScope scope("KM5568");
    clsMakeSpecialFolder folders;
    const std::string japanese = folders.GetCommonAppDataPath_WithZendal("Zendal");
    // Only the last part of the path follows gAppExeName, so the other edition starts with no
    // folder of its own.
    gAppExeName = "KM5568Eng";
    EXPECT_EQ(folders.ExistsCommonAppDataPath_WithZendal("Zendal"), 0);
    const std::string english = folders.GetCommonAppDataPath_WithZendal("Zendal");
    EXPECT_NE(japanese, english);
    EXPECT_EQ(english, scope.dataHome() + "/Zendal/KM5568Eng/");
}

TEST(SpecialFolder, MissingDataHomeIsCreated) {
    DataHomeScope scope;
    const std::string deeper = scope.dataHome() + "/a/b";
    ::setenv("XDG_DATA_HOME", deeper.c_str(), 1);
    clsMakeSpecialFolder folders;
    EXPECT_EQ(folders.GetCommonAppDataPath_WithZendal("Zendal"), deeper + "/Zendal/KM5568/");
    EXPECT_TRUE(fs::is_directory(deeper + "/Zendal/KM5568/tmp"));
}

TEST(SpecialFolder, ExecutableNameDefaultsToTheRunningFile) {
    DataHomeScope scope;
    EXPECT_FALSE(gAppExeName.empty());
}

// The program's temporary folder sits beside the configuration file, where a folder chooser can
// reach it; whatever the user saved there must outlive the exit.
TEST(DeleteTempFiles, DeletesOnlyTheListedFilesOfTheTemporaryFolder) {
    DataHomeScope scope;
    const std::string tmp = clsMakeSpecialFolder().GetCommonAppDataPath_WithZendal("Zendal") + "tmp/";
    WriteBytes(tmp + "2026_12_14_09_30_00.dat", "d");
    WriteBytes(tmp + "2026_12_14_09_30_00.hed", "h");
    WriteBytes(tmp + "DATA0001.DAT", "saved by the user");
    WriteBytes(tmp + "DATA0001.csv", "saved by the user");
    fs::create_directory(tmp + "sub");
    WriteBytes(tmp + "sub/inner.dat", "x");
    WriteBytes(scope.programFolder() + "KM5568.cfg", "c");
    const std::string outside = scope.dataHome() + "/elsewhere.dat";
    WriteBytes(outside, "o");
    // As the card reader lists them, one per line; the same second twice lists a path twice.
    auto line = [](const std::string& path) { return TempFileListLine(path); };
    // The list mixes "\n" and "\r\n" line ends and names one file twice. It also names a file in a
    // subfolder, the subfolder itself, a path leaving tmp through "..", and a file outside the
    // program folder. Only the two files directly in tmp may go.
    DeleteTempFiles(line(tmp + "2026_12_14_09_30_00.dat") + "\n" + line(tmp + "2026_12_14_09_30_00.hed") + "\r\n" +
                    line(tmp + "2026_12_14_09_30_00.dat") + "\n" + line(tmp + "sub/inner.dat") + "\n" +
                    line(tmp + "sub") + "\n" + line(tmp + "../KM5568.cfg") + "\n" + line(outside) + "\n");
    EXPECT_FALSE(fs::exists(tmp + "2026_12_14_09_30_00.dat"));
    EXPECT_FALSE(fs::exists(tmp + "2026_12_14_09_30_00.hed"));
    EXPECT_EQ(kmtest::ReadBytes(tmp + "DATA0001.DAT"), "saved by the user");
    EXPECT_TRUE(fs::exists(tmp + "DATA0001.csv"));
    EXPECT_TRUE(fs::exists(tmp + "sub/inner.dat"));
    EXPECT_TRUE(fs::exists(scope.programFolder() + "KM5568.cfg"));
    EXPECT_TRUE(fs::exists(outside));
}

TEST(DeleteTempFiles, NothingListedDeletesNothing) {
    DataHomeScope scope;
    const std::string tmp = clsMakeSpecialFolder().GetCommonAppDataPath_WithZendal("Zendal") + "tmp/";
    WriteBytes(tmp + "2026_12_14_09_30_00.dat", "d");
    DeleteTempFiles("");
    EXPECT_TRUE(fs::exists(tmp + "2026_12_14_09_30_00.dat"));
}

TEST(DeleteTempFiles, StopsAtAWriteProtectedFile) {
    DataHomeScope scope;
    const std::string tmp = clsMakeSpecialFolder().GetCommonAppDataPath_WithZendal("Zendal") + "tmp/";
    WriteBytes(tmp + "a.dat", "a");
    WriteBytes(tmp + "b.dat", "b");
    WriteBytes(tmp + "c.dat", "c");
    const std::string listed =
        TempFileListLine(tmp + "a.dat") + "\n" + TempFileListLine(tmp + "b.dat") + "\n" + TempFileListLine(tmp + "c.dat");
    ::chmod((tmp + "b.dat").c_str(), 0444);
    DeleteTempFiles(listed + "\n");
    EXPECT_FALSE(fs::exists(tmp + "a.dat"));
    EXPECT_TRUE(fs::exists(tmp + "b.dat"));
    EXPECT_TRUE(fs::exists(tmp + "c.dat"));
}

// The viewer's Save (or any other program) may write over a file the card reader listed there; the
// saved file is the user's and must outlive the exit. Only a file as the program left it is its own.
TEST(DeleteTempFiles, AListedFileSavedOverIsTheUsersAndStays) {
    struct Case {
        const char* name;
        // Runs after the line is made and before DeleteTempFiles reads it.
        void (*change)(const std::string& path);  // what happens to the listed file before the exit
        bool deleted;
    } cases[] = {
        {"left as listed", [](const std::string&) {}, true},
        {"read only by the viewer", [](const std::string& p) { (void)kmtest::ReadBytes(p); }, true},
        {"saved over through a new file put in its place",
         [](const std::string& p) { EXPECT_EQ(WriteFileBytes(p, "the user's"), 0); }, false},
        {"saved over in place, same size",
         [](const std::string& p) {
             // UTIME_OMIT keeps the access time. The modification time is set to now plus five
             // seconds, so a one-byte rewrite of a one-byte file shows even where the clock would
             // repeat the old timestamp.
             timespec later[2] = {{0, UTIME_OMIT}, {0, 0}};
             WriteBytes(p, "U");
             ::clock_gettime(CLOCK_REALTIME, &later[1]);
             later[1].tv_sec += 5;  // a coarse clock cannot hide the change
             ::utimensat(AT_FDCWD, p.c_str(), later, 0);
         },
         false},
        {"replaced by another file of that name", [](const std::string& p) {
             fs::remove(p);
             // A new file under the listed name, seven bytes instead of one.
             WriteBytes(p, "another");
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataHomeScope scope;
        const std::string tmp = clsMakeSpecialFolder().GetCommonAppDataPath_WithZendal("Zendal") + "tmp/";
        const std::string path = tmp + "2026_12_14_09_30_00.dat";
        WriteBytes(path, "d");
        // Listed while the file is still exactly as written.
        const std::string listed = TempFileListLine(path) + "\n";
        c.change(path);
        DeleteTempFiles(listed);
        EXPECT_EQ(fs::exists(path), !c.deleted);
    }
    // A bare path proves no ownership: nothing is deleted for it.
    DataHomeScope scope;
    const std::string tmp = clsMakeSpecialFolder().GetCommonAppDataPath_WithZendal("Zendal") + "tmp/";
    WriteBytes(tmp + "bare.dat", "b");
    // A plain path, not in the form TempFileListLine gives, deletes nothing.
    DeleteTempFiles(tmp + "bare.dat\n");
    EXPECT_TRUE(fs::exists(tmp + "bare.dat"));
}

TEST(DeleteTempFiles, WithoutTheProgramFolderCreatesNothing) {
    DataHomeScope scope;
    // The program folder was never created, so this checks that deleting does not make it, or any
    // level above it.
    DeleteTempFiles(scope.dataHome() + "/Zendal/KM5568/tmp/a.dat\n");
    EXPECT_FALSE(fs::exists(scope.dataHome() + "/Zendal"));
}

}  // namespace
