/*
 * Tests text lookup. An id is turned into text by adding gLangOffset, which is 5000 for English
 * and 0 for Japanese, and the meter, file, data-file and dialog mappers turn codes into such
 * texts. Further tests cover the tab-separated string-table parser and check that the source
 * table, the compiled table and every literal id in the program's sources agree. The English
 * fixture sets the offset before each test and puts it back to 0 afterwards; plain TEST cases set
 * the offset themselves. Codes the meter mapper does not list give the fallback text followed by
 * "ERROR - " and the code.
 */
#include "core/mdlTexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "core/mdlGlobal.h"
#include "texts/StringTable.h"
#include "texts/StringTableFile.h"

namespace {

// This offset is added to a Japanese id to reach its English text. It is also the lowest id the
// source table may not use.
constexpr int32_t kEnglish = 5000;
// This is the English fallback text, stored at id 5618 as the TextLookup test checks.
const std::string kFallback = "Error has occurred.";

// Runs each test in the English edition and puts the Japanese one back afterwards.
class EnglishTexts : public ::testing::Test {
protected:
    void SetUp() override { gLangOffset = kEnglish; }
    void TearDown() override { gLangOffset = 0; }
};

struct CodeCase {
    const char* name;
    int32_t code;
    std::string expected;
};

// States are codes 1 to 5, instrument errors run from 10 to 90 and end in "[ERROR-n]", and library
// codes run from -1001 to -1012, with -1009 and -1010 sharing one text. Code 0, the gaps 6 and 17,
// 99, -1013 and -1 all give the fallback plus the decimal code, so a negative code prints as
// "ERROR - -1013".
TEST_F(EnglishTexts, MeterErrorTextsByCode) {
    const CodeCase cases[] = {
        {"state waiting", 1, "Waiting"},
        {"state trigger keeps its trailing blank", 2, "Waiting for Trigger "},
        {"state card full", 5, "There is no rest capacity of the CF card."},
        {"first instrument error", 10, "Cannot be carried out during measurement.[ERROR-10]"},
        {"open check uses 653", 44, "Error occurred during the open check.[ERROR-44]"},
        {"card unusable uses 654", 58, "This CF-Card can't be used.[ERROR-58]"},
        {"speed check uses 798", 63, "Speed check of the CF card is not executed.[ERROR-63]"},
        {"speed short uses 799", 64, "Writing speed of the CF card is not sufficient.[ERROR-64]"},
        {"old version uses 656", 83, "KM-9190's version is old.Cannot be carried out.[ERROR-83]"},
        {"old version uses 665", 84, "KM-556's version is old.Cannot be carried out.[ERROR-84]"},
        {"panel balance uses 655", 90, "Cannot be carried out during Panel-Balance.[ERROR-90]"},
        {"unexpected reply", 100, "Unexpected communication error has occurred."},
        {"no device", -1001, "KM-5568 is not connected."},
        {"bad length", -1009, "Inside communication Error"},
        {"library internal error shares the text", -1010, "Inside communication Error"},
        {"already closed", -1012, "KM-5568 has already been closed."},
        {"zero is not a state", 0, kFallback + "ERROR - 0"},
        {"gap between states and errors", 6, kFallback + "ERROR - 6"},
        {"gap after manual trigger", 17, kFallback + "ERROR - 17"},
        {"unlisted error", 99, kFallback + "ERROR - 99"},
        {"below the library codes", -1013, kFallback + "ERROR - -1013"},
        {"other negative", -1, kFallback + "ERROR - -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetMeterErrorText(c.code), c.expected);
    }
}

// Each instrument error text names its own number, so a wrong id in the table shows up here.
TEST_F(EnglishTexts, InstrumentErrorTextsEndWithTheirOwnNumber) {
    // These are exactly the instrument codes that must have a tagged text. Every other code from 6
    // to 99 must give the fallback form.
    const std::set<int32_t> listed = {10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 30, 31, 32, 33,
                                      34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 50,
                                      51, 52, 53, 54, 55, 56, 57, 58, 60, 61, 62, 63, 64, 70,
                                      80, 81, 82, 83, 84, 90};
    for (int32_t code = 6; code <= 99; ++code) {
        SCOPED_TRACE(code);
        std::string text = GetMeterErrorText(code);
        if (listed.count(code)) {
            std::string tag = "[ERROR-" + std::to_string(code) + "]";
            // This guard comes before substr, because a text shorter than the tag would make the
            // unsigned start position wrap around. Failing it ends the whole test at the first
            // short text.
            ASSERT_GE(text.size(), tag.size());
            EXPECT_EQ(text.substr(text.size() - tag.size()), tag);
        } else {
            EXPECT_EQ(text, kFallback + "ERROR - " + std::to_string(code));
        }
    }
}

// With offset 0, the meter mapper must return exact Japanese ids: code 44 gives 653, -1010 gives
// 615 and the fallback is 618. Its text must also differ from English id 5653.
TEST(MeterErrorText, JapaneseEditionUsesTheJapaneseHalf) {
    gLangOffset = 0;
    EXPECT_EQ(GetMeterErrorText(44), GetTextExact(653));
    EXPECT_EQ(GetMeterErrorText(-1010), GetTextExact(615));
    EXPECT_EQ(GetMeterErrorText(0), GetTextExact(618) + "ERROR - 0");
    EXPECT_NE(GetMeterErrorText(44), GetTextExact(5653));
}

// Code 70 is two stored texts joined as they are, which leaves the trailing blank. Unlisted codes,
// negatives included, give the bare fallback with no code suffix.
TEST_F(EnglishTexts, FileErrorTexts) {
    const CodeCase cases[] = {
        {"out of memory", 7, "Out of memory."},
        {"bad file name", 52, "Invalid file name."},
        {"not found", 53, "File does not exist."},
        {"already open", 55, "Already open file"},
        {"too many files", 67, "There are too many files inside chosen folder."},
        {"permission denied joins two texts as they are", 70,
         "The file is write-protected or already used. "},
        {"unlisted", 0, kFallback},
        {"unlisted near", 71, kFallback},
        {"unlisted negative", -70, kFallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetFileErrorText(c.code), c.expected);
    }
}

// Messages are codes 1 to 5 and titles are 21 and 23 to 25. Codes 22, 0, 6 and 26 give an empty
// string, not the fallback.
TEST_F(EnglishTexts, DataFileErrorTexts) {
    const CodeCase cases[] = {
        {"header size", 1, "Header File Size Error"},
        {"header contents", 2, "The contents of header file are not right."},
        {"data unreadable", 3, "Cannot read Data file."},
        {"memory", 4, "Memory is short."},
        {"folder", 5, "Folder does not exist."},
        {"header title", 21, "Header File Error"},
        {"no title 22", 22, ""},
        {"data title", 23, "Data File Error"},
        {"memory title", 24, "Memory Error"},
        {"file title", 25, "File Error"},
        {"zero", 0, ""},
        {"after messages", 6, ""},
        {"after titles", 26, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetDataFileErrorText(c.code), c.expected);
    }
}

// Save dialogs pair a title with a filter for codes 11 to 16. Filters use "label|pattern|"
// segments, and the all-files filter at 20 has no trailing bar. Unmapped codes give an empty
// string.
TEST_F(EnglishTexts, DialogTitlesAndFilters) {
    const CodeCase cases[] = {
        {"read title", 1, "Read File"},
        {"no code 2", 2, ""},
        {"binary title", 11, "Saving Binary File."},
        {"binary filter", 12, "DAT File (*.dat)|*.dat|All Files(*.*)|*.*|"},
        {"csv title", 13, "Saving CSV File."},
        {"csv filter", 14, "CSV File (*csv)|*.csv|All Files(*.*)|*.*|"},
        {"setting title keeps its wording", 15, "Saveig File"},
        {"setting filter", 16, "Setting File (*.set)|*.set|All Files(*.*)|*.*|"},
        {"program filter", 17, "Program File (*.prg)|*.prg|"},
        {"no code 18", 18, ""},
        {"all files filter", 20, "All Files (*.*)|*.*"},
        {"zero", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetDialogText(c.code), c.expected);
    }
}

// GetText adds gLangOffset and GetTextExact does not, so for both offsets and each sample id the
// two must agree and be non-empty. With offset 0, GetText(618) is the Japanese text and so must
// differ from the English fallback at 5618.
TEST(TextLookup, OffsetSelectsTheHalf) {
    for (int32_t offset : {0, kEnglish}) {
        SCOPED_TRACE(offset);
        gLangOffset = offset;
        for (int32_t id : {101, 330, 618, 808}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(GetText(id), GetTextExact(id + offset));
            EXPECT_FALSE(GetText(id).empty());
        }
    }
    gLangOffset = 0;
    EXPECT_NE(GetText(618), GetTextExact(5618));
    EXPECT_EQ(GetTextExact(5618), kFallback);
}

// Ids outside the table, including 0, 5000 and negative ones, make HasText false and give an empty
// string instead of the fallback.
TEST(TextLookup, MissingIdsGiveEmptyText) {
    for (int32_t id : {0, 100, 809, 5000, 5100, 5809, -5000}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(HasText(id));
        EXPECT_EQ(GetTextExact(id), "");
    }
}

// Wordings that look like slips but are what the program shows, blanks at either end included.
TEST(TextLookup, EnglishWordingsKeptAsShown) {
    // Each id is shifted by kEnglish at lookup, so these are English texts. The exact comparison
    // pins blanks at either end and the full-width space in 162.
    const std::pair<int32_t, std::string> cases[] = {
        {630, "Saveig File"},
        {690, "Confirm Headder File"},
        {187, " or already used. "},
        {461, "Waiting for Trigger "},
        {311, "Setting range 0.000010 - 9999999 "},
        {162, "Invalid\u3000value"},
        {130, "  Connect"},
        {331, "Connected = "},
        {401, "Setting Scale/Offset "},
        {733, "d "},
        {736, "s"},
        {788, "_"},
    };
    for (const auto& [id, text] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(GetTextExact(id + kEnglish), text);
    }
}

// Runs the same parser used on the real file over an in-memory string.
texts::SourceFile ParseText(const std::string& text) {
    std::istringstream in(text);
    return texts::ParseStringTable(in);
}

TEST(StringTableFile, ReadsEntriesAndEscapes) {
    auto file = ParseText("# comment\n\n101\t\\tあ\\n\t Close \\\\ \r\n102\tx\ty\n");
    ASSERT_TRUE(file.errors.empty());
    ASSERT_EQ(file.entries.size(), 2u);
    EXPECT_EQ(file.entries[0].id, 101);
    EXPECT_EQ(file.entries[0].japanese, "\tあ\n");
    EXPECT_EQ(file.entries[0].english, " Close \\ ");
    EXPECT_EQ(file.entries[1].line, 4);
}

TEST(StringTableFile, ReportsBadLines) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"duplicate id", "101\ta\tb\n101\tc\td\n"},
        {"two fields", "101\ta\n"},
        {"four fields", "101\ta\tb\tc\n"},
        {"id not a number", "1x1\ta\tb\n"},
        {"id in the English range", "5101\ta\tb\n"},
        {"id zero", "0\ta\tb\n"},
        {"unknown escape", "101\ta\\q\tb\n"},
        {"dangling escape", "101\ta\tb\\\n"},
    };
    // Each malformed input must give exactly one error, so the duplicate pair yields one error
    // rather than two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = ParseText(c.text);
        EXPECT_EQ(file.errors.size(), 1u);
    }
}

// The build defines the path in KM_STRINGS_TSV. Binary mode passes \r bytes through for the parser
// to handle, and a failed open is recorded without stopping the parse.
texts::SourceFile ReadSourceTable() {
    std::ifstream in(KM_STRINGS_TSV, std::ios::binary);
    EXPECT_TRUE(in.good()) << KM_STRINGS_TSV;
    return texts::ParseStringTable(in);
}

// Every parse error becomes a failure. Each entry's id must be unique and between 101 and 4999,
// with both halves non-empty and equal to the compiled texts at id and id + 5000. A compiled size
// of exactly twice the entry count means the compiled table holds nothing that is absent from the
// source file.
TEST(StringTable, SourceFileIsCleanAndMatchesTheProgram) {
    auto file = ReadSourceTable();
    for (const auto& e : file.errors) ADD_FAILURE() << e;
    ASSERT_FALSE(file.entries.empty());

    std::set<int32_t> ids;
    for (const auto& e : file.entries) {
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(ids.insert(e.id).second) << "duplicate id";
        EXPECT_GE(e.id, 101);
        EXPECT_LT(e.id, kEnglish);  // the English half of an id is id + 5000
        EXPECT_FALSE(e.japanese.empty());
        EXPECT_FALSE(e.english.empty());
        EXPECT_EQ(GetTextExact(e.id), e.japanese);
        EXPECT_EQ(GetTextExact(e.id + kEnglish), e.english);
    }
    EXPECT_EQ(texts::CompiledTable().size(), 2 * file.entries.size());
}

// Ids must rise strictly through the compiled table. A Japanese id below 5000 needs its English
// partner at id + 5000, and the reverse must also hold.
TEST(StringTable, EveryIdHasBothHalves) {
    auto table = texts::CompiledTable();
    ASSERT_FALSE(table.empty());
    for (size_t i = 0; i < table.size(); ++i) {
        int32_t id = table[i].id;
        SCOPED_TRACE(id);
        if (i > 0) {
            EXPECT_LT(table[i - 1].id, id) << "table not sorted or id repeated";
        }
        if (id < kEnglish) {
            EXPECT_TRUE(HasText(id + kEnglish)) << "no English text";
        } else {
            EXPECT_TRUE(HasText(id - kEnglish)) << "no Japanese text";
        }
    }
}

// Every literal id the program looks up must exist in both editions. Scans the source folders for
// GetText(<number>) and GetTextExact(<number>).
TEST(StringTable, EveryIdTheCodeLooksUpExists) {
    namespace fs = std::filesystem;
    // Matches GetText or GetTextExact called with a bare decimal literal: group 1 marks the Exact
    // form and group 2 holds the number. Calls given an expression or a named constant are not
    // matched.
    const std::regex call(R"(\bGetText(Exact)?\s*\(\s*(\d+)\s*\))");
    const char* folders[] = {"core",     "link",     "mainwin", "settings",
                             "monitors", "datafiles", "viewer",  "maintenance"};
    int found = 0;
    for (const char* folder : folders) {
        fs::path dir = fs::path(KM_SOURCE_DIR) / folder;
        // Folders that are absent under KM_SOURCE_DIR are skipped without a failure.
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            auto ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream buffer;
            buffer << in.rdbuf();
            const std::string source = buffer.str();
            for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
                const bool exact = (*it)[1].matched;
                const int32_t id = std::stoi((*it)[2].str());
                // An Exact call with an id of 5000 or more already names the English half, so it
                // is mapped back. For example, GetTextExact(5653) and GetText(653) both check the
                // pair 653 and 5653.
                const int32_t japanese = (exact && id >= kEnglish) ? id - kEnglish : id;
                ++found;
                SCOPED_TRACE(entry.path().string() + ": " + it->str());
                EXPECT_TRUE(HasText(japanese)) << "no Japanese text " << japanese;
                EXPECT_TRUE(HasText(japanese + kEnglish)) << "no English text " << japanese + kEnglish;
            }
        }
    }
    // Stores the count of matched lookups as a test property, so a run where the pattern matched
    // nothing can be seen in the report.
    RecordProperty("literal_lookups", found);
}

}  // namespace
