#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/mdlFileUtil.h"
#include "core/CaseFold.h"
#include "core/mdlGlobal.h"
#include "platform/testing/Doubles.h"
#include "tests/core/FileTestSupport.h"

namespace {

using kmtest::ReadBytes;
using kmtest::TempFolder;
using kmtest::WriteBytes;

TEST(ReadTextFile, LineEnds) {
    struct Case { const char* name; std::string bytes; std::string content; };
    const Case cases[] = {
        {"empty file", "", ""},
        {"one character without line end", "A", "A\r\n"},
        {"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"last line without line end", "a\r\nb", "a\r\nb\r\n"},
        {"lone CR ends a line", "a\rb", "a\r\nb\r\n"},
        {"lone LF belongs to the line", "a\nb", "a\nb\r\n"},
        {"LF at the end stays in the line", "a\n", "a\n\r\n"},
        {"CR CR is an empty line", "a\r\r\nb", "a\r\n\r\nb\r\n"},
        {"empty lines", "\r\n\r\n", "\r\n\r\n"},
        {"lone CR after whole line ends", "a\r\nb\r\nc\rd\r\n", "a\r\nb\r\nc\r\nd\r\n"},
        {"lone CR at the end", "a\r\nb\r", "a\r\nb\r\n"},
        {"CR alone", "\r", "\r\n"},
        {"line end alone", "\r\n", "\r\n"},
        {"Japanese text converted", "\x82\xA0\r\n", "\xE3\x81\x82\r\n"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "case.txt";
        WriteBytes(path, c.bytes);
        std::string content = "old";
        EXPECT_EQ(ReadTextFile(path, content), 0);
        EXPECT_EQ(content, c.content);
    }
}

TEST(ReadTextFile, Failures) {
    TempFolder folder;
    std::string content = "old";
    EXPECT_EQ(ReadTextFile(folder / "missing.txt", content), 53);
    EXPECT_EQ(content, "");
    EXPECT_EQ(ReadTextFile("", content), 52);
    EXPECT_EQ(ReadTextFile(folder / std::string(300, 'x'), content), 52);
    WriteBytes(folder / "file", "x");
    EXPECT_EQ(ReadTextFile(folder / "file/inside", content), 76);
    EXPECT_EQ(ReadTextFile(folder.path(), content), 75);
    if (geteuid() != 0) {
        WriteBytes(folder / "locked.txt", "secret");
        chmod((folder / "locked.txt").c_str(), 0);
        EXPECT_EQ(ReadTextFile(folder / "locked.txt", content), 70);
    }
}

TEST(WriteTextFile, WritesContentAndOneLineEnd) {
    TempFolder folder;
    const std::string path = folder / "out.txt";
    EXPECT_EQ(WriteTextFile(path, "A"), 0);
    EXPECT_EQ(ReadBytes(path), "A\r\n");
    EXPECT_EQ(WriteTextFile(path, "\xE8\xA8\xAD\xE5\xAE\x9A"), 0);  // replaced as a whole, in CP932
    EXPECT_EQ(ReadBytes(path), "\x90\xDD\x92\xE8\r\n");
    EXPECT_EQ(WriteTextFile(path, ""), 0);
    EXPECT_EQ(ReadBytes(path), "\r\n");
    // Only the file itself is left behind: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(WriteTextFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
    TempFolder folder;
    const std::string path = folder / "keep.cfg";
    WriteBytes(path, "old content\r\n");
    {
        kmtest::FileSizeLimit limit(16);
        EXPECT_EQ(WriteTextFile(path, std::string(100, 'n')), 61);
    }
    EXPECT_EQ(ReadBytes(path), "old content\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(WriteTextFile, Failures) {
    TempFolder folder;
    EXPECT_EQ(WriteTextFile(folder / "no/such/folder.txt", "x"), 53);
    EXPECT_EQ(WriteTextFile("", "x"), 52);
    std::filesystem::create_directory(folder / "sub");
    WriteBytes(folder / "sub/inner", "x");
    EXPECT_EQ(WriteTextFile(folder / "sub", "x"), 75);  // a folder is not replaced
    EXPECT_EQ(ReadBytes(folder / "sub/inner"), "x");
    if (geteuid() != 0) {
        chmod((folder / "sub").c_str(), 0555);
        EXPECT_EQ(WriteTextFile(folder / "sub/new.txt", "x"), 70);
    }
}

TEST(ErrnoToFileError, MapsTheProgramsNumbers) {
    struct Case { int err; int32_t number; };
    const Case cases[] = {{0, 0},        {ENOENT, 53}, {ENAMETOOLONG, 52}, {EACCES, 70}, {EROFS, 70},
                          {EMFILE, 67},  {ENFILE, 67}, {ENOMEM, 7},        {ENOSPC, 61}, {ENOTDIR, 76},
                          {EISDIR, 75}, {EIO, 57}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(ErrnoToFileError(c.err), c.number);
    }
}

TEST(GetKeyValue, Cases) {
    struct Case { const char* name; std::string content; std::string key; std::string value; KeyFound found; };
    const Case cases[] = {
        {"second line", "A 1\r\nB 2\r\n", "B ", "2", KeyFound::InLine},
        {"absent key", "A 1\r\nB 2\r\n", "C ", "", KeyFound::Absent},
        {"inside a longer line first", "XNUM_CH 5\r\nNUM_CH 7\r\n", "NUM_CH ", "5", KeyFound::InLine},
        {"last line without line end", "A 1\r\nB 2", "B ", "2", KeyFound::NoLineEnd},
        {"blanks trimmed", "K    a b  \r\n", "K ", "a b", KeyFound::InLine},
        {"empty value", "DFLT_FOLDER \r\n", "DFLT_FOLDER ", "", KeyFound::InLine},
        {"case-sensitive", "key 1\r\n", "KEY ", "", KeyFound::Absent},
        {"lone LF is not a line end", "A 1\nB 2\r\n", "A ", "1\nB 2", KeyFound::InLine},
        {"key at the very end", "A 1\r\nB ", "B ", "", KeyFound::NoLineEnd},
        {"line end inside the key: the rest of the text", "X\r\nY 1\r\n", "X\r\nY ", "1\r\n",
         KeyFound::InLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyFound found = KeyFound::Absent;
        EXPECT_EQ(GetKeyValue(c.content, c.key, &found), c.value);
        EXPECT_EQ(found, c.found);
    }
}

// Header keys count only where they open a line and stand whole: a value or a longer key holding
// a key's name is never taken for it.
TEST(GetLineKeyValue, Cases) {
    struct Case { const char* name; std::string content; std::string key; std::string value; KeyFound found; };
    const Case cases[] = {
        {"first line", "RATE 7\r\nB 2\r\n", "RATE", "7", KeyFound::InLine},
        {"a value named like a key", "NAME RATE\r\nRATE 7\r\n", "RATE", "7", KeyFound::InLine},
        {"the key inside a longer key", "XRATE 5\r\nRATE 7\r\n", "RATE", "7", KeyFound::InLine},
        {"a longer key beginning with the key", "RATEX 5\r\nRATE 7\r\n", "RATE", "7", KeyFound::InLine},
        {"only in a value", "NAME RATE\r\n", "RATE", "", KeyFound::Absent},
        {"only as part of longer keys", "XRATE 5\r\nRATEX 6\r\n", "RATE", "", KeyFound::Absent},
        {"last line without line end", "A 1\r\nRATE 7", "RATE", "7", KeyFound::NoLineEnd},
        {"key alone on its line", "RATE\r\nB 2\r\n", "RATE", "", KeyFound::InLine},
        {"key at the very end", "A 1\r\nRATE", "RATE", "", KeyFound::NoLineEnd},
        {"empty key", "A 1\r\n", "", "", KeyFound::Absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyFound found = KeyFound::InLine;
        EXPECT_EQ(GetLineKeyValue(c.content, c.key, &found), c.value);
        EXPECT_EQ(found, c.found);
    }
}

// Many keys at once give what a search of each key at a line start gives: the first line that opens
// with the key and its blank, wherever the lines end, and nothing from the inside of a line.
TEST(LineKeyIndex, EachKeyTakesTheFirstLineItOpens) {
    const std::vector<std::string> keys = {"A ", "AB ", "B ", "NUM_CH ", "XY_SUB_CH ", "LAST "};
    struct Case { const char* name; std::string content; std::vector<std::string> values; };
    const std::string noBlanks(5000, 'x');
    const Case cases[] = {
        {"every key in order", "A 1\r\nAB 2\r\nB 3\r\nNUM_CH 4\r\nXY_SUB_CH 5\r\nLAST 6\r\n",
         {"1", "2", "3", "4", "5", "6"}},
        {"a key begins a longer one", "AB 2\r\nA 1\r\n", {"1", "2", "", "", "", ""}},
        {"first line of a key wins", "B 1\r\nB 2\r\n", {"", "", "1", "", "", ""}},
        {"inside a line is not a key", "X NUM_CH 9\r\nNUM_CH 4\r\n", {"", "", "", "4", "", ""}},
        {"not without its blank", "NUM_CH\r\nNUM_CHX 3\r\n", {"", "", "", "", "", ""}},
        {"after a lone LF", "A 1\nB 2\r\n", {"1\nB 2", "", "2", "", "", ""}},
        {"last line without line end", "A 1\r\nLAST  6 ", {"1", "", "", "", "", "6"}},
        {"key at the very end", "A 1\r\nLAST ", {"1", "", "", "", "", ""}},
        {"blanks trimmed, inner ones kept", "XY_SUB_CH    a b  \r\n", {"", "", "", "", "a b", ""}},
        {"a line without blanks", noBlanks + "\r\nB 3\r\n" + noBlanks, {"", "", "3", "", "", ""}},
        {"empty text", "", {"", "", "", "", "", ""}},
    };
    // One index kept for every text, as the configuration reader keeps its own: what an earlier text
    // found must not change what a later one gives.
    const std::vector<std::string_view> names(keys.begin(), keys.end());
    const LineKeyIndex index(names);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string_view> values(keys.size());
        LineKeyIndex(names).Values(c.content, values);
        std::vector<std::string_view> kept(keys.size(), "stale");
        index.Values(c.content, kept);
        for (size_t k = 0; k < keys.size(); ++k) {
            SCOPED_TRACE(keys[k]);
            EXPECT_EQ(values[k], c.values[k]);
            EXPECT_EQ(values[k], GetKeyValue("\n" + c.content, "\n" + keys[k]));
            EXPECT_EQ(kept[k], c.values[k]);
        }
    }
    // A key named twice gets the same value both times.
    const std::vector<std::string_view> twice = {"B ", "A ", "B "};
    std::vector<std::string_view> values(twice.size());
    LineKeyIndex(twice).Values("A 1\r\nB 2\r\n", values);
    EXPECT_EQ(values, (std::vector<std::string_view>{"2", "1", "2"}));
}

TEST(ListHelpers, CsvItemsCountsAndCuts) {
    struct Item { const char* list; int32_t n; const char* expected; };
    const Item items[] = {
        {"a,b,c", 2, "b"}, {"a,b,c", 1, "a"}, {"a,b,c", 3, "c"}, {"a,b,c", 4, ""}, {"a,,c", 2, ""},
        {"", 1, ""},       {"a,b,c", 0, ""},  {"a,b,c", -1, ""}, {"a, b", 2, " b"}, {"a,b,", 3, ""},
    };
    for (const auto& c : items) {
        SCOPED_TRACE(std::string(c.list) + " #" + std::to_string(c.n));
        EXPECT_EQ(GetCsvItem(c.list, c.n), c.expected);
    }
    // All items at once are the items one by one, and nothing past the last.
    for (const char* list : {"a,b,c", "a,,c", "", ",", "a, b", "a,b,", ",x,,"}) {
        SCOPED_TRACE(list);
        const std::vector<std::string> all = CsvItems(list);
        for (int32_t n = 1; n <= static_cast<int32_t>(all.size()) + 2; ++n) {
            const std::string expected = GetCsvItem(list, n);
            if (n <= static_cast<int32_t>(all.size()))
                EXPECT_EQ(all[static_cast<size_t>(n - 1)], expected);
            else
                EXPECT_EQ(expected, "");
        }
        EXPECT_EQ(static_cast<int32_t>(all.size()), CountOccurrences(list, ",") + 1);
        // Read one after another, the items are the same, and "" for ever after the last.
        CsvItemReader reader(list);
        for (int32_t n = 1; n <= static_cast<int32_t>(all.size()) + 2; ++n) {
            EXPECT_EQ(reader.AtEnd(), n > static_cast<int32_t>(all.size()));
            EXPECT_EQ(reader.Next(), GetCsvItem(list, n));
        }
    }
    EXPECT_EQ(CountOccurrences("aaa", "aa"), 2);
    EXPECT_EQ(CountOccurrences("a,b,c", ","), 2);
    EXPECT_EQ(CountOccurrences("abc", ""), 0);
    EXPECT_EQ(CountOccurrences("", ","), 0);

    EXPECT_EQ(TrimLastComma("a,b,"), "a,b");
    EXPECT_EQ(TrimLastComma("a,,"), "a,");
    EXPECT_EQ(TrimLastComma("a"), "a");
    EXPECT_EQ(TrimLastComma(""), "");
    EXPECT_EQ(TrimLeadingBlanks("   5000 ue"), "5000 ue");
    EXPECT_EQ(TrimLeadingBlanks("  "), "");
    EXPECT_EQ(TrimLeadingBlanks("a b "), "a b ");

    struct Cut { const char* s; int32_t n; const char* right; const char* left; };
    const Cut cuts[] = {{"abcd", 1, "abc", "bcd"}, {"abcd", 0, "abcd", "abcd"}, {"abcd", 4, "", ""},
                        {"abcd", 9, "", ""},       {"abcd", -2, "abcd", "abcd"}, {"", 1, "", ""}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(std::string(c.s) + " " + std::to_string(c.n));
        EXPECT_EQ(CutRight(c.s, c.n), c.right);
        EXPECT_EQ(CutLeft(c.s, c.n), c.left);
    }
}

TEST(PathHelpers, SeparatorsAndFolders) {
    EXPECT_EQ(AddBackslash("/home/u/data"), "/home/u/data/");
    EXPECT_EQ(AddBackslash("/home/u/data/"), "/home/u/data/");
    EXPECT_EQ(AddBackslash(""), "/");
    const std::string kept = "/home/u/data";
    EXPECT_EQ(AddBackslash(kept), "/home/u/data/");
    EXPECT_EQ(kept, "/home/u/data");
    EXPECT_EQ(GetFolderOfPath("/home/u/data/x.set", "x.set"), "/home/u/data");
    EXPECT_EQ(GetFolderOfPath("/x.set", "x.set"), "");
    EXPECT_EQ(AddBackslash(GetFolderOfPath("/x.set", "x.set")), "/");
    // A folder named like the file does not shorten the result.
    EXPECT_EQ(GetFolderOfPath("/data/a.set/b/a.set", "a.set"), "/data/a.set/b");
}

// Only the file name's own extension comes off: a short name, a name without extension or a folder
// with a dot in its name never lets the cut reach into the folder.
TEST(PathHelpers, CutFileExtensionTakesOffTheFileNamesExtensionOnly) {
    struct Case {
        const char* path;
        const char* cut;
    } cases[] = {
        {"/d/run.dat", "/d/run"},
        {"/d/RUN.DAT", "/d/RUN"},
        {"/d/a.b.Dat", "/d/a.b"},
        {"/d/xy", "/d/xy"},
        {"/d/vic/xy", "/d/vic/xy"},
        {"/d/ab2/ab", "/d/ab2/ab"},
        {"/d/x", "/d/x"},
        {"/d/v1.2/xy", "/d/v1.2/xy"},
        {"/d/data.dat/run", "/d/data.dat/run"},
        {"/d/data.dat/run.csv", "/d/data.dat/run"},
        {"/d/.dat", "/d/"},
        {"/d/run.", "/d/run"},
        {"run.csv", "run"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CutFileExtension(c.path), c.cut) << c.path;
    const std::string longName(200, 'n');
    EXPECT_EQ(CutFileExtension("/d/" + longName + ".dat"), "/d/" + longName);
}

TEST(PathHelpers, ExistenceTests) {
    TempFolder folder;
    WriteBytes(folder / "file.txt", "x");
    struct Case { const char* name; std::string path; int32_t folderMissing; int32_t fileMissing; };
    const Case cases[] = {
        {"existing folder", folder.path(), 0, 1},
        {"existing file", folder / "file.txt", 0, 0},
        {"nothing there", folder / "none", 1, 1},
        {"below a file", folder / "file.txt/x", 1, 1},
        // A name the file system refuses is no file: no "already in use" question for it.
        {"a name too long", folder / std::string(300, 'n'), 1, 1},
        {"no path", "", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFolderMissing(c.path), c.folderMissing);
        EXPECT_EQ(IsFileMissing(c.path), c.fileMissing);
    }
}

TEST(ConfirmOverwrite, AsksWithThePathAndTellsTheAnswer) {
    platform::testing::ScriptedMessageBox box;
    const int32_t saved = gLangOffset;
    gLangOffset = 5000;
    box.queue(platform::kNo);
    box.queue(platform::kYes);
    EXPECT_EQ(ConfirmOverwrite("/data/a.csv"), 0);
    EXPECT_EQ(ConfirmOverwrite("/data/a.csv"), 1);
    gLangOffset = saved;
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[0].text, "/data/a.csv\r\nThis file name is already in use.Overwrite?");
    EXPECT_EQ(box.shown[0].title, "File Process");
    EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(box.shown[0].buttons, platform::MsgButtons::YesNo);
}

// Two recordings whose names differ only in letter case lie side by side on this file system: the
// lookup must never hand one recording the other's header or data.
TEST(FindFileIgnoringCase, NeverMixesUpTwoRecordingsWhoseNamesDifferOnlyInCase) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // in the folder
        const char* lookedFor;
        const char* found;  // "" for none
    } cases[] = {
        {"exact name", {"RUN.DAT", "RUN.HED"}, "RUN.HED", "RUN.HED"},
        {"exact pair wins over the other case's pair (header)", {"RUN.DAT", "RUN.HED", "run.dat", "run.hed"}, "run.HED", "run.hed"},
        {"exact pair wins over the other case's pair (data)", {"RUN.DAT", "RUN.HED", "run.dat", "run.hed"}, "run.DAT", "run.dat"},
        {"upper-case base keeps its own pair", {"RUN.DAT", "RUN.HED", "run.dat", "run.hed"}, "RUN.hed", "RUN.HED"},
        {"own base, extension in another case", {"run.dat", "run.Hed"}, "run.HED", "run.Hed"},
        {"a header of another case serves a data file without one", {"run.dat", "RUN.HED"}, "run.HED", "RUN.HED"},
        {"another recording's header is never borrowed", {"run.dat", "RUN.DAT", "RUN.HED"}, "run.HED", ""},
        {"another recording's data is never borrowed", {"run.hed", "RUN.DAT", "RUN.HED"}, "run.dat", ""},
        {"a name with no file of its own means the pair of another case", {"A.DAT", "A.HED"}, "a.dat", "A.DAT"},
        {"... and its header alike", {"A.DAT", "A.HED"}, "a.hed", "A.HED"},
        {"several other cases: the first in byte order", {"Run.dat", "RUN.dat"}, "run.dat", "RUN.dat"},
        {"other extensions: any case", {"NOTES.TXT"}, "notes.txt", "NOTES.TXT"},
        {"nothing of that name", {"RUN.DAT"}, "RUN.HED", ""},
        {"a folder is no file", {}, "sub", ""},
        // Letter case beyond ASCII, as a disk that ignores case compares it.
        {"full-width letters in another case", {"ＲＵＮ.DAT"}, "ｒｕｎ.dat", "ＲＵＮ.DAT"},
        {"full-width: another recording's header is never borrowed",
         {"ｒｕｎ.dat", "ＲＵＮ.DAT", "ＲＵＮ.HED"},
         "ｒｕｎ.HED",
         ""},
        {"full-width: its own pair wins",
         {"ＲＵＮ.DAT", "ＲＵＮ.HED", "ｒｕｎ.dat", "ｒｕｎ.hed"},
         "ｒｕｎ.HED",
         "ｒｕｎ.hed"},
        {"Greek with a final sigma", {"ΟΔΟΣ.csv"}, "οδος.csv", "ΟΔΟΣ.csv"},
        {"Cyrillic", {"ДАННЫЕ.CSV"}, "данные.csv", "ДАННЫЕ.CSV"},
        {"full-width is another name than ASCII", {"RUN.DAT"}, "ｒｕｎ.dat", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const std::string& f : c.files) WriteBytes(folder / f, f);
        std::filesystem::create_directory(folder / "sub");
        const std::string found = FindFileIgnoringCase(folder.path(), c.lookedFor);
        EXPECT_EQ(found, *c.found ? folder / c.found : std::string());
    }
}

// The pair a save writes is the pair the name means in whatever letter case it exists: saving as
// name.dat over NAME.DAT replaces NAME.DAT and its header, never a second pair beside it; another
// recording's header is never taken for the data's own.
TEST(SavedPairPaths, TheSaveReplacesThePairTheNameMeansInAnyCase) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // in the folder
        const char* saved;
        const char* data;
        const char* header;
    } cases[] = {
        {"no file yet", {}, "name.dat", "name.dat", "name.hed"},
        {"the pair in upper case", {"NAME.DAT", "NAME.HED"}, "name.dat", "NAME.DAT", "NAME.HED"},
        {"the pair in mixed case", {"Name.Dat", "Name.Hed"}, "name.dat", "Name.Dat", "Name.Hed"},
        {"its own pair beside another case's", {"name.dat", "name.hed", "NAME.DAT", "NAME.HED"}, "name.dat",
         "name.dat", "name.hed"},
        {"the data in upper case without a header", {"NAME.DAT"}, "name.dat", "NAME.DAT", "NAME.hed"},
        {"another recording's header is not borrowed", {"name.dat", "NAME.DAT", "NAME.HED"}, "name.dat", "name.dat",
         "name.hed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const std::string& f : c.files) WriteBytes(folder / f, f);
        const SavedPair pair = SavedPairPaths(folder / c.saved);
        EXPECT_EQ(pair.data, folder / c.data);
        EXPECT_EQ(pair.header, folder / c.header);
    }
}

// The one step before a write: the file asked about is the file written, in whatever letter case
// it lies there, and No leaves it. Names short and long, with and without extension.
TEST(PrepareSave, AsksAboutAndWritesTheSameFileInAnyLetterCase) {
    const std::string longName(240, 'n');
    const std::string longUpper(240, 'N');
    struct Case {
        const char* name;
        std::vector<std::string> files;  // in the folder
        std::string wanted;
        int answer;          // to the question, when it comes
        std::string target;  // the file the save writes
        bool asked, refused;
    } cases[] = {
        {"nothing there", {}, "DATA0003.csv", platform::kYes, "DATA0003.csv", false, false},
        {"exact case, Yes", {"DATA0003.csv"}, "DATA0003.csv", platform::kYes, "DATA0003.csv", true, false},
        {"exact case, No", {"DATA0003.csv"}, "DATA0003.csv", platform::kNo, "DATA0003.csv", true, true},
        {"upper case, Yes", {"DATA0003.CSV"}, "DATA0003.csv", platform::kYes, "DATA0003.CSV", true, false},
        {"upper case, No", {"DATA0003.CSV"}, "DATA0003.csv", platform::kNo, "DATA0003.CSV", true, true},
        {"mixed case, Yes", {"Data0003.Csv"}, "DATA0003.csv", platform::kYes, "Data0003.Csv", true, false},
        {"mixed case, No", {"Data0003.Csv"}, "DATA0003.csv", platform::kNo, "Data0003.Csv", true, true},
        {"short name without extension", {"X"}, "x", platform::kYes, "X", true, false},
        {"long name", {longUpper + ".SET"}, longName + ".set", platform::kNo, longUpper + ".SET", true, true},
        {"a folder of that name is no file", {}, "sub", platform::kYes, "sub", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const std::string& f : c.files) WriteBytes(folder / f, "old");
        std::filesystem::create_directory(folder / "sub");
        std::vector<std::string> asked;
        const SaveTarget target = PrepareSave(folder / c.wanted, [&](const std::string& path) {
            asked.push_back(path);
            return c.answer == platform::kYes;
        });
        EXPECT_EQ(target.path, folder / c.target);
        EXPECT_EQ(target.refused, c.refused);
        EXPECT_EQ(asked, c.asked ? std::vector<std::string>{folder / c.target} : std::vector<std::string>{});
        // Without a question the file is replaced.
        EXPECT_FALSE(PrepareSave(folder / c.wanted, {}).refused);
    }
}

// A finished file takes its name in one step that never replaces a file nobody agreed to: the file
// the user agreed to replace is replaced; a file that took the name since (another program's, or
// the agreed one swapped for another) is asked about with the same question, and kept on No; with
// no question to ask it is kept and the save fails. The temporary is gone whatever happens.
TEST(PutInPlace, ReplacesOnlyTheFileAgreedToAndAsksAboutOneThatTookTheNameSince) {
    enum class Before { Nothing, Agreed, AgreedThenSwapped, Other };
    struct Case {
        const char* name;
        Before before;
        bool replaceAny;
        bool canAsk;
        int answer;
        int32_t result;
        bool asked;
        const char* left;  // the file's bytes afterwards
    } cases[] = {
        {"a free name", Before::Nothing, false, true, platform::kYes, 0, false, "new"},
        {"the file agreed to", Before::Agreed, false, true, platform::kNo, 0, false, "new"},
        {"another file took the name, Yes", Before::Other, false, true, platform::kYes, 0, true, "new"},
        {"another file took the name, No", Before::Other, false, true, platform::kNo, kPlaceRefused, true,
         "other"},
        {"another file took the name, no question", Before::Other, false, false, platform::kYes,
         kErrFileExists, false, "other"},
        {"the agreed file swapped for another, No", Before::AgreedThenSwapped, false, true, platform::kNo,
         kPlaceRefused, true, "other"},
        {"the agreed file swapped for another, Yes", Before::AgreedThenSwapped, false, true, platform::kYes,
         0, true, "new"},
        {"the program's own file", Before::Other, true, false, platform::kNo, 0, false, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string target = folder / "DATA0001.csv";
        PlaceRule rule;
        rule.replaceAny = c.replaceAny;
        if (c.before == Before::Agreed || c.before == Before::AgreedThenSwapped) {
            WriteBytes(target, "agreed");
            rule.agreed = HolderOf(target);
        }
        if (c.before == Before::AgreedThenSwapped) std::filesystem::remove(target);
        if (c.before == Before::Other || c.before == Before::AgreedThenSwapped) WriteBytes(target, "other");
        std::vector<std::string> asked;
        if (c.canAsk)
            rule.askAgain = [&](const std::string& path) {
                asked.push_back(path);
                return c.answer == platform::kYes;
            };
        const std::string temporary = folder / ".staged";
        WriteBytes(temporary, "new");
        EXPECT_EQ(PutInPlace(temporary, target, rule), c.result);
        EXPECT_EQ(ReadBytes(target), c.left);
        EXPECT_EQ(asked, c.asked ? std::vector<std::string>{target} : std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(temporary));
        // WriteTextFile with the same rule takes its name the same way.
        if (c.before != Before::AgreedThenSwapped) continue;
        std::filesystem::remove(target);
        WriteBytes(target, "other");
        asked.clear();
        EXPECT_EQ(WriteTextFile(target, "text", rule), c.result);
        EXPECT_EQ(ReadBytes(target), c.result == 0 ? std::string("text\r\n") : std::string("other"));
        EXPECT_EQ(asked.size(), 1u);
    }
}

// The step that replaces a file refuses one swapped in at its very instant: the name's file was
// found to be the one agreed to (or the user just said Yes to it), and another took its place
// before the finished file did. That one is asked about, kept on No or with no question to ask, and
// replaced only on Yes. Whatever happens no file is left beside the target: the file replaced is
// gone, and so is the temporary.
TEST(PutInPlace, AFileSwappedInAsTheAgreedOneIsReplacedIsAskedAbout) {
    struct Case {
        const char* name;
        bool agreedBefore;  // else the name holds a file the save asks about first
        bool canAsk;
        std::vector<int> answers;
        int32_t result;
        const char* left;
    } cases[] = {
        {"the file agreed to, swapped, No", true, true, {platform::kNo}, kPlaceRefused, "intruder"},
        {"the file agreed to, swapped, Yes", true, true, {platform::kYes}, 0, "new"},
        {"the file agreed to, swapped, no question", true, false, {}, kErrFileExists, "intruder"},
        {"Yes to a taken name, then swapped, No",
         false,
         true,
         {platform::kYes, platform::kNo},
         kPlaceRefused,
         "intruder"},
        {"Yes to a taken name, then swapped, Yes", false, true, {platform::kYes, platform::kYes}, 0, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string target = folder / "DATA0001.csv";
        WriteBytes(target, c.agreedBefore ? "agreed" : "other");
        PlaceRule rule;
        if (c.agreedBefore) rule.agreed = HolderOf(target);
        size_t asked = 0;
        if (c.canAsk)
            rule.askAgain = [&](const std::string& path) {
                EXPECT_EQ(path, target);
                return asked < c.answers.size() && c.answers[asked++] == platform::kYes;
            };
        const std::string temporary = folder / ".staged";
        WriteBytes(temporary, "new");
        kmtest::NameTakenMeanwhile intruder("DATA0001.csv", "intruder",
                                            kmtest::NameTakenMeanwhile::When::BeforeReplacing);
        EXPECT_EQ(PutInPlace(temporary, target, rule), c.result);
        EXPECT_TRUE(intruder.taken);
        EXPECT_EQ(ReadBytes(target), c.left);
        EXPECT_EQ(asked, c.answers.size());
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.path()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"DATA0001.csv"});
    }
}

// A Yes to the question before a save agrees to the file asked about, as it is then; a file that
// took the name by the time the save puts its file in place is asked about again.
TEST(PrepareSave, ItsRuleKeepsAFileThatTookTheNameAfterTheQuestion) {
    for (const bool existedBefore : {false, true}) {
        SCOPED_TRACE(existedBefore ? "Yes to the file there before" : "no file there before");
        TempFolder folder;
        const std::string path = folder / "run.set";
        if (existedBefore) WriteBytes(path, "old");
        int questions = 0;
        // Yes to the question before the save, No to the one about the file that came since.
        const SaveTarget target =
            PrepareSave(path, [&](const std::string&) { return ++questions == 1 && existedBefore; });
        ASSERT_FALSE(target.refused);
        EXPECT_EQ(questions, existedBefore ? 1 : 0);
        std::filesystem::remove(path);
        WriteBytes(path, "another program's");
        EXPECT_EQ(WriteTextFile(path, "settings", target.rule), kPlaceRefused);
        EXPECT_EQ(ReadBytes(path), "another program's");
        EXPECT_EQ(questions, existedBefore ? 2 : 1);
    }
}

// Whether text is whole UTF-8: no character cut in half.
bool WholeUtf8(const std::string& text) {
    uint32_t cp = 0;
    for (size_t at = 0, length = 0; at < text.size(); at += length)
        if ((length = static_cast<unsigned char>(text[at]) < 0x80 ? 1 : DecodeUtf8(text, at, cp)) == 0) return false;
    return true;
}

std::string Times(const std::string& character, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += character;
    return text;
}

// A run hands each recording a name none of whose files equals, letter case ignored, a file it
// wrote in that folder: the same name twice, or in another case, gets " (2)", " (3)"... Every name
// it hands out can be stored: where a file of it would take more than the 255 bytes a file name
// takes on the disk, the base is shortened, on a character boundary, for all files of the recording
// alike.
TEST(SaveRun, NeverHandsOutANameOfAFileItWroteNorOneTheDiskCannotStore) {
    const std::string longName(200, 'r');
    const std::string upper251(251, 'L'), lower251(251, 'l');
    const std::string kanji83 = Times("測", 83);  // 249 bytes; 166 in the Japanese code page
    const RecordingFiles csv{{".csv"}, 0, {}};
    const RecordingFiles pair = SaveRun::PairFiles;
    const RecordingFiles divided{{}, 3, ".csv"};
    // Files whose endings leave a name no room at all.
    const RecordingFiles noRoom{{std::string(255, 'x')}, 0, {}};
    struct Case {
        const char* name;
        std::vector<std::string> written;  // in the folder "/out", by this run
        std::string base;
        RecordingFiles files;
        std::string free;
    } cases[] = {
        {"nothing written", {}, "RUN", csv, "RUN"},
        {"the same name again", {"/out/RUN.csv"}, "RUN", csv, "RUN (2)"},
        {"lower case after upper case", {"/out/RUN.csv"}, "run", csv, "run (2)"},
        {"mixed case after both", {"/out/RUN.csv", "/out/run (2).csv"}, "Run", csv, "Run (3)"},
        {"the numbered name in another case", {"/out/RUN.csv", "/out/RUN (2).CSV"}, "run", csv, "run (3)"},
        {"another folder's file", {"/other/RUN.csv"}, "run", csv, "run"},
        {"a file of another extension", {"/out/RUN.dat"}, "run", csv, "run"},
        {"a pair's header alone", {"/out/RUN.HED"}, "run", pair, "run (2)"},
        {"a pair's data", {"/out/RUN.dat", "/out/RUN.hed"}, "RUN", pair, "RUN (2)"},
        {"long name", {"/out/" + longName + ".csv"}, longName, csv, longName + " (2)"},
        {"a name with a dot", {"/out/v1.2.csv"}, "V1.2", csv, "V1.2 (2)"},
        // Letter case beyond ASCII.
        {"full-width letters in another case", {"/out/ＲＵＮ.csv"}, "ｒｕｎ", csv, "ｒｕｎ (2)"},
        {"full-width pair in another case",
         {"/out/ＲＵＮ.dat", "/out/ＲＵＮ.hed"},
         "ｒｕｎ",
         pair,
         "ｒｕｎ (2)"},
        {"Greek in another case", {"/out/ΟΔΟΣ.csv"}, "οδος", csv, "οδος (2)"},
        {"Cyrillic in another case", {"/out/ДАННЫЕ.csv"}, "данные", csv, "данные (2)"},
        {"full-width is another name than ASCII", {"/out/ＲＵＮ.csv"}, "run", csv, "run"},
        // Names at the limit: the number takes its room from the base.
        {"251 bytes, alike but for case: the pair",
         {"/out/" + upper251 + ".dat", "/out/" + upper251 + ".hed"},
         lower251,
         pair,
         std::string(247, 'l') + " (2)"},
        {"251 bytes, alike but for case: the CSV",
         {"/out/" + upper251 + ".csv"},
         lower251,
         csv,
         std::string(247, 'l') + " (2)"},
        {"251 bytes three times",
         {"/out/" + upper251 + ".csv", "/out/" + std::string(247, 'l') + " (2).csv"},
         lower251,
         csv,
         std::string(247, 'l') + " (3)"},
        {"a name of three-byte characters, again: whole characters only",
         {"/out/" + kanji83 + ".dat"},
         kanji83,
         pair,
         Times("測", 82) + " (2)"},
        {"full-width letters at the limit, alike but for case",
         {"/out/" + Times("Ｌ", 83) + ".csv"},
         Times("ｌ", 83),
         csv,
         Times("ｌ", 82) + " (2)"},
        {"numbered files of a name at the limit", {}, upper251, divided, std::string(246, 'L')},
        {"numbered files of a name at the limit, again",
         {"/out/" + std::string(246, 'L') + "_0002.csv"},
         upper251,
         divided,
         std::string(242, 'L') + " (2)"},
        {"a name too long for its own files", {}, std::string(300, 'n'), csv, std::string(251, 'n')},
        {"files that leave no room for a name", {}, "RUN", noRoom, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRun run;
        for (const std::string& w : c.written) run.Wrote(w);
        const std::string free = run.FreeName("/out", c.base, c.files);
        EXPECT_EQ(free, c.free);
        EXPECT_EQ(run.FreeName("/out/", c.base, c.files), c.free) << "with its \"/\"";
        EXPECT_TRUE(WholeUtf8(free));
        if (free.empty()) continue;
        EXPECT_LE(c.files.LongestBytes(free), 255u);
    }
    SaveRun run;
    run.Wrote("/Out/A.csv");
    EXPECT_FALSE(run.HasWritten("/out/A.csv")) << "folders are not compared ignoring case";
    EXPECT_TRUE(run.HasWritten("/Out/a.CSV"));
}

// A name whose longest file takes exactly the 255 bytes a file name may take is kept whole; one byte
// more and the base gives up whole characters until the longest file fits. The numbered files'
// longest name is the last one's, whose number may have more than four digits.
TEST(SaveRun, ANameWhoseLongestFileTakes255BytesIsWholeAnd256IsCut) {
    const RecordingFiles csv{{".csv"}, 0, {}};
    const RecordingFiles divided3{{}, 3, ".csv"};          // base_0003.csv: 9 bytes more
    const RecordingFiles divided9999{{}, 9999, ".csv"};    // base_9999.csv: 9 bytes more
    const RecordingFiles divided10000{{}, 10000, ".csv"};  // base_10000.csv: 10 bytes more
    struct Case {
        const char* name;
        std::string base;
        RecordingFiles files;
        std::string free;
    } cases[] = {
        {"CSV, 255 bytes", std::string(251, 'a'), csv, std::string(251, 'a')},
        {"CSV, 256 bytes", std::string(252, 'a'), csv, std::string(251, 'a')},
        {"pair, 255 bytes", std::string(251, 'p'), SaveRun::PairFiles, std::string(251, 'p')},
        {"pair, 256 bytes", std::string(252, 'p'), SaveRun::PairFiles, std::string(251, 'p')},
        {"divided CSV, 255 bytes", std::string(246, 'd'), divided3, std::string(246, 'd')},
        {"divided CSV, 256 bytes", std::string(247, 'd'), divided3, std::string(246, 'd')},
        {"9999 files, 255 bytes", std::string(246, 'd'), divided9999, std::string(246, 'd')},
        {"10000 files, 255 bytes", std::string(245, 'd'), divided10000, std::string(245, 'd')},
        {"10000 files, 256 bytes", std::string(246, 'd'), divided10000, std::string(245, 'd')},
        {"three-byte characters, divided, 255 bytes", Times("漢", 82), divided3, Times("漢", 82)},
        {"three-byte characters, divided, 258 bytes", Times("漢", 83), divided3, Times("漢", 82)},
        {"full-width letters, CSV, 255 bytes", Times("ａ", 83) + "ab", csv, Times("ａ", 83) + "ab"},
        {"full-width letters, CSV, 256 bytes", Times("ａ", 83) + "abc", csv, Times("ａ", 83) + "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SaveRun run;
        const std::string free = run.FreeName("/out", c.base, c.files);
        EXPECT_EQ(free, c.free);
        EXPECT_LE(c.files.LongestBytes(free), 255u);
    }
}

// A run looks up every name it saves in one listing of the folder, read on its first lookup there:
// the answers are those of a lookup of its own for each name (the folder's files in any letter
// case, pairs kept apart), and the files the run writes are found without reading the folder again.
TEST(SaveRun, LooksEveryNameUpInOneReadingOfTheFolder) {
    kmtest::TempFolder folder;
    for (int i = 0; i < 40; ++i) kmtest::WriteBytes(folder / ("Other_" + std::to_string(i) + ".CSV"), "x");
    for (const char* f : {"RUN.DAT", "RUN.HED", "run.dat", "A.DAT", "Data_0002.CSV", "ＲＵＮ.csv", "ΟΔΟΣ.csv"})
        kmtest::WriteBytes(folder / f, "x");
    std::filesystem::create_directory(folder / "sub.csv");
    const std::vector<std::string> names = {"run.hed", "RUN.hed", "run.DAT", "a.dat", "a.hed", "data_0001.csv",
                                            "DATA_0002.csv", "ｒｕｎ.csv", "οδος.csv", "sub.csv", "new.csv"};
    SaveRun run;
    std::vector<std::string> toldFolders;
    run.beforeRead = [&](const std::string& f) { toldFolders.push_back(f); };
    const uint64_t readsBefore = FolderNames::ReadCount();
    for (int round = 0; round < 3; ++round) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(SavedFilePath(folder / name, &run), SavedFilePath(folder / name));
            const SavedPair pair = SavedPairPaths(folder / name, &run), alone = SavedPairPaths(folder / name);
            EXPECT_EQ(pair.data, alone.data);
            EXPECT_EQ(pair.header, alone.header);
        }
    }
    kmtest::WriteBytes(folder / "NEW.CSV", "x");
    run.Wrote(folder / "NEW.CSV");
    const uint64_t readsOfTheRun = FolderNames::ReadCount();
    EXPECT_EQ(PrepareSave(folder / "new.csv", {}, &run).path, folder / "NEW.CSV");
    EXPECT_EQ(FolderNames::ReadCount(), readsOfTheRun) << "the run's own file is in its listing";
    // Every lookup without the run read the folder for itself; the run read it once.
    EXPECT_GT(readsOfTheRun - readsBefore, 10u);
    EXPECT_EQ(toldFolders, std::vector<std::string>{folder.path() + "/"});
}

// Whether a folder holds any numbered file of a base, told from its listing without making the
// numbered names: letter case ignored, only numbers 1 to the count, only the numbers' own form,
// only ordinary files.
TEST(FolderNames, HoldsNumberedFilesInAnyCaseWithinTheirCount) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int64_t count;
        bool holds;
    } cases[] = {
        {"none", {"base.csv", "other_0001.csv"}, 3, false},
        {"the first", {"base_0001.csv"}, 3, true},
        {"the last", {"base_0003.csv"}, 3, true},
        {"beyond the count", {"base_0004.csv"}, 3, false},
        {"in another case", {"BASE_0002.CSV"}, 3, true},
        {"five digits", {"base_12345.csv"}, 20000, true},
        {"five digits beyond the count", {"base_12345.csv"}, 12344, false},
        {"a zero too many", {"base_00001.csv"}, 3, false},
        {"too few digits", {"base_1.csv"}, 3, false},
        {"number 0", {"base_0000.csv"}, 3, false},
        {"another ending", {"base_0001.dat"}, 3, false},
        {"a longer base", {"base_x_0001.csv"}, 3, false},
        {"full-width base in another case", {"ＢＡＳＥ_0001.csv"}, 3, false},
        {"a folder of that name", {}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::TempFolder folder;
        for (const std::string& f : c.files) kmtest::WriteBytes(folder / f, "x");
        std::filesystem::create_directory(folder / "base_0002.csv.d");
        if (c.files.empty()) std::filesystem::create_directory(folder / "base_0002.csv");
        EXPECT_EQ(FolderNames(folder.path()).HoldsNumbered("base", c.count, ".csv"), c.holds);
    }
    kmtest::TempFolder folder;
    kmtest::WriteBytes(folder / "ＢＡＳＥ_0001.csv", "x");
    EXPECT_TRUE(FolderNames(folder.path()).HoldsNumbered("ｂａｓｅ", 1, ".csv")) << "full-width letters fold";
}

// Naming a recording of hundreds of thousands of numbered files looks at the run's written files
// by base and number, never at every name the recording would write.
TEST(SaveRun, NamingNumberedFilesMakesNoName) {
    SaveRun run;
    run.Wrote("/out/RUN_0002.csv");
    const RecordingFiles many{{}, 429497, ".csv"};
    const uint64_t made = NumberedNamesMade();
    EXPECT_EQ(run.FreeName("/out", "run", many), "run (2)");
    EXPECT_EQ(run.FreeName("/out", "other", many), "other");
    EXPECT_EQ(run.FreeName("/out", "run", RecordingFiles{{}, 1, ".csv"}), "run") << "only file 1 is written";
    EXPECT_EQ(NumberedNamesMade(), made);
}

TEST(IsHeaderFileName, TheHeadersExtensionInAnyCase) {
    struct Case {
        const char* path;
        bool header;
    } cases[] = {
        {"/d/xy.hed", true},   {"/d/xy.HED", true},  {"/d/xy.Hed", true},  {"xy.hEd", true},
        {"/d/xy.dat", false},  {"/d/xy", false},     {"/d/hed", false},    {"/d/xy.hed.dat", false},
        {"/d.hed/xy", false},  {"/d/xy.heds", false}, {"/d/.hed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsHeaderFileName(c.path), c.header);
    }
}

}  // namespace
