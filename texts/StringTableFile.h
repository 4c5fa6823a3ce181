// Reading the string-table source file (strings.tsv). Shared by the build-time generator that
// compiles the table into the program and by the tests that check the file itself.
//
// Format, one entry a line:  id <TAB> Japanese text <TAB> English text
// The Japanese text is entry id, the English text entry id + 5000. Blank lines and lines starting
// with '#' are ignored. Inside a text, "\n" stands for a line break, "\t" for a tab and "\\" for a
// backslash; any other character stands for itself, so blanks at either end are kept.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace texts {

constexpr int32_t kEnglishOffset = 5000;

struct SourceEntry {
    int32_t id = 0;
    std::string japanese;
    std::string english;
    int line = 0;
};

struct SourceFile {
    std::vector<SourceEntry> entries;  // in file order
    std::vector<std::string> errors;   // "line N: ..." for every line that could not be read
};

// Reads the whole file. Malformed lines, ids outside 1..4999 and repeated ids are reported in
// errors (the first of a repeated id is kept).
SourceFile ParseStringTable(std::istream& in);

// Decodes the \n, \t and \\ escapes of one text; false on a dangling or unknown escape.
bool UnescapeText(const std::string& raw, std::string& out);

}  // namespace texts
