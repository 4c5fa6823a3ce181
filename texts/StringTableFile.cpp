/*
 * Reads the tab-separated string-table source into entries and line-tagged errors.
 * ParseStringTable splits each line into exactly three fields, checks the id and decodes both
 * texts with UnescapeText. Any line failing a step is reported and skipped, so entries hold only
 * valid lines.
 */
#include "texts/StringTableFile.h"

#include <charconv>
#include <set>

namespace texts {

bool UnescapeText(const std::string& raw, std::string& out) {
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // A trailing backslash has nothing to escape, so the whole text is rejected.
        if (i + 1 >= raw.size()) return false;
        char e = raw[++i];
        switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            // An unknown escape such as "\r" fails the line as a bad escape.
            default: return false;
        }
    }
    return true;
}

SourceFile ParseStringTable(std::istream& in) {
    SourceFile result;
    std::set<int32_t> seen;
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        result.errors.push_back("line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Drops a Windows line ending so the English text does not end in '\r'.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab1 = line.find('\t');
        size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
        // Exactly two tabs: "1\ta" and "1\ta\tb\tc" are both rejected.
        if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos) {
            fail("expected three tab-separated fields");
            continue;
        }
        SourceEntry entry;
        entry.line = lineNo;
        const char* first = line.data();
        const char* last = line.data() + tab1;
        auto [ptr, ec] = std::from_chars(first, last, entry.id);
        // ptr != last rejects trailing characters in the id, e.g. "12x".
        if (ec != std::errc() || ptr != last) {
            fail("bad id");
            continue;
        }
        if (entry.id < 1 || entry.id >= kEnglishOffset) {
            fail("id out of range");
            continue;
        }
        if (!UnescapeText(line.substr(tab1 + 1, tab2 - tab1 - 1), entry.japanese) ||
            !UnescapeText(line.substr(tab2 + 1), entry.english)) {
            fail("bad escape");
            continue;
        }
        // Checked last, so a repeat is recorded only for an otherwise valid line.
        if (!seen.insert(entry.id).second) {
            fail("duplicate id " + std::to_string(entry.id));
            continue;
        }
        result.entries.push_back(std::move(entry));
    }
    return result;
}

}  // namespace texts
