// Parsing the card's root directory into the rows the card reader lists.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/mdlCardTransfer.h"

namespace {

// One directory entry as the test builds it; the default time gives every row the "2007/03/09
// 13:05:30" seen in the expected strings.
struct Entry {
    std::string name;  // up to 8 characters
    std::string ext;   // 3 characters
    uint32_t size = 0;
    int year = 2007, month = 3, day = 9, hour = 13, minute = 5, second = 30;
    // 0 keeps the name's own first byte.
    uint8_t first = 0;  // a first byte that replaces the name's (0xE5 deleted)
};

// A 16384-byte directory with the volume label and a system file in entries 0 and 1, as a card
// formatted by the instrument has them, followed by the given entries.
std::vector<uint8_t> Directory(const std::vector<Entry>& entries, bool withSystemEntries = true) {
    // Zero-filled, so the byte after the last entry written is 0, which ends the directory.
    std::vector<uint8_t> dir(kCardDirectoryBytes, 0);
    std::vector<Entry> all;
    if (withSystemEntries) {
        // A label with a blank extension and a .SYS file; neither has the DAT extension, so
        // neither can produce a row.
        all.push_back({"KM5568CF", "   "});
        all.push_back({"CARDINFO", "SYS", 512});
    }
    all.insert(all.end(), entries.begin(), entries.end());
    for (size_t j = 0; j < all.size(); ++j) {
        const Entry& e = all[j];
        // Entries are 32 bytes each in the FAT layout: an 8-byte name and a 3-byte extension
        // padded with spaces, the time at 22, the date at 24 and the size at 28, all
        // little-endian.
        uint8_t* p = dir.data() + 32 * j;
        std::memset(p, ' ', 11);
        std::memcpy(p, e.name.data(), e.name.size());
        std::memcpy(p + 8, e.ext.data(), 3);
        if (e.first) p[0] = e.first;
        // Seconds are stored halved, so 13:05:30 gives 13 << 11 | 5 << 5 | 15 = 26799.
        const uint16_t time = static_cast<uint16_t>(e.hour << 11 | e.minute << 5 | e.second / 2);
        // Years count from 1980, so 2007/03/09 gives 27 << 9 | 3 << 5 | 9 = 13929.
        const uint16_t date = static_cast<uint16_t>((e.year - 1980) << 9 | e.month << 5 | e.day);
        p[22] = time & 0xFF;
        p[23] = time >> 8;
        p[24] = date & 0xFF;
        p[25] = date >> 8;
        for (int b = 0; b < 4; ++b) p[28 + b] = static_cast<uint8_t>(e.size >> (8 * b));
    }
    return dir;
}

std::vector<std::string> Parse(const std::vector<uint8_t>& dir) {
    std::array<std::string, kMaxDirRows + 1> rows;
    // Rows are filled from index 1, index 0 is left unused, and n is the number of rows written.
    const int32_t n = ParseCardDirectory(dir, rows);
    // Returns rows 1 to n only.
    return {rows.begin() + 1, rows.begin() + 1 + n};
}

TEST(ParseCardDirectory, ListsEachDataEntryWithItsSizeTimeAndTheHeaderSizeBeforeIt) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<std::string> rows;
    } cases[] = {
        {"empty card", {}, {}},
        {"one pair",
         {{"DATA0001", "HED", 512}, {"DATA0001", "DAT", 16384}},
         {"DATA0001.DAT,16384,2007/03/09 13:05:30,00512"}},
        {"data without a header before it gets 00000",
         {{"DATA0001", "DAT", 1000}, {"DATA0001", "HED", 300}},
         {"DATA0001.DAT,1000,2007/03/09 13:05:30,00000"}},
        {"two data entries after one header share its size",
         {{"A", "HED", 420}, {"A", "DAT", 10}, {"B", "DAT", 20}},
         {"A.DAT,10,2007/03/09 13:05:30,00420", "B.DAT,20,2007/03/09 13:05:30,00420"}},
        {"a deleted entry between two recordings is skipped",
         {{"DATA0001", "HED", 300}, {"DATA0001", "DAT", 64}, {"XATA0009", "DAT", 5, 2007, 3, 9, 13, 5, 30, 0xE5},
          {"DATA0002", "HED", 310}, {"DATA0002", "DAT", 128}},
         {"DATA0001.DAT,64,2007/03/09 13:05:30,00300", "DATA0002.DAT,128,2007/03/09 13:05:30,00310"}},
        {"lower-case and other extensions are not listed",
         {{"LOW", "dat", 1}, {"TXT", "TXT", 2}, {"OK", "DAT", 3}},
         {"OK.DAT,3,2007/03/09 13:05:30,00000"}},
        {"a zero first byte ends the directory",
         {{"A", "DAT", 1}, {std::string(1, '\0'), "DAT", 2}, {"C", "DAT", 3}},
         {"A.DAT,1,2007/03/09 13:05:30,00000"}},
        {"header sizes beyond five digits print in full",
         {{"BIG", "HED", 123456}, {"BIG", "DAT", 4000000000u}},
         {"BIG.DAT,4000000000,2007/03/09 13:05:30,123456"}},
        {"date and time fields",
         {{"T", "DAT", 1, 2099, 12, 31, 23, 59, 58}, {"U", "DAT", 2, 1980, 1, 1, 0, 0, 0}},
         {"T.DAT,1,2099/12/31 23:59:58,00000", "U.DAT,2,1980/01/01 00:00:00,00000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(Directory(c.entries)), c.rows);
    }
}

TEST(ParseCardDirectory, EntriesZeroAndOneAreNeverListed) {
    // Without the system entries, A and B sit in entries 0 and 1 and are skipped by their position
    // alone.
    const auto dir = Directory({{"A", "DAT", 1}, {"B", "DAT", 2}, {"C", "DAT", 3}}, false);
    EXPECT_EQ(Parse(dir), std::vector<std::string>{"C.DAT,3,2007/03/09 13:05:30,00000"});
}

TEST(ParseCardDirectory, DataEntriesBeyond255AreIgnoredWithoutOverrunningTheRows) {
    std::vector<Entry> entries;
    // 300 data entries after the two system ones, well past the row limit.
    for (int i = 0; i < 300; ++i) entries.push_back({"F" + std::to_string(i), "DAT", static_cast<uint32_t>(i)});
    const auto rows = Parse(Directory(entries));
    ASSERT_EQ(rows.size(), 255u);
    // The 255th row is F254, since the numbering starts at F0.
    EXPECT_EQ(rows.back(), "F254.DAT,254,2007/03/09 13:05:30,00000");
}

}  // namespace
