// The text, list and file helpers on arbitrary bytes: the keyed-value lookup, the comma-list item
// access and the occurrence count against plain reference loops, the whole-file reader on
// arbitrary file contents (every line of its result ends with CR LF), and the cutting helpers on
// any count.
//
// Input: byte 0 chooses the item number and the cut count, then the text; the key is the part of
// the text after its first 0xFF byte (the text before it is the content).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fuzz/FuzzCheck.h"
#include "core/mdlFileUtil.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

std::string gFolder;


std::string ReferenceKeyValue(const std::string& content, const std::string& key) {
    const size_t p = content.find(key);
    if (p == std::string::npos) return {};
    std::string line = content.substr(p);
    const size_t end = line.find("\r\n");
    if (end != std::string::npos) line.resize(end);
    std::string value = line.substr(key.size());
    const size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = value.find_last_not_of(' ');
    return value.substr(first, last - first + 1);
}

std::string ReferenceCsvItem(const std::string& list, int32_t n) {
    if (n <= 0) return {};
    int32_t item = 1;
    std::string current;
    for (char c : list) {
        if (c == ',') {
            if (item == n) return current;
            ++item;
            current.clear();
        } else {
            current += c;
        }
    }
    return item == n ? current : std::string();
}

int32_t ReferenceCount(const std::string& s, const std::string& part) {
    if (part.empty()) return 0;
    int32_t count = 0;
    for (size_t p = 0; p + part.size() <= s.size(); ++p)
        if (s.compare(p, part.size(), part) == 0) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFolder = FuzzScratchFolder("km-fuzz-files") + "/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const int32_t n = static_cast<int8_t>(data[0]);  // -128..127: items before, on and after the list
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = text.find('\xff');
    const std::string content = split == std::string::npos ? text : text.substr(0, split);
    std::string key = split == std::string::npos ? std::string("NUM_CH ") : text.substr(split + 1);
    // Keys are the program's own texts (configuration, header and setting-file labels) and never
    // hold a line end; only the content comes from outside.
    if (key.find_first_of("\r\n") != std::string::npos) key = "NUM_CH ";

    KeyFound found = KeyFound::InLine;
    const std::string value = GetKeyValue(content, key, &found);
    FUZZ_CHECK(value == ReferenceKeyValue(content, key));
    FUZZ_CHECK((found == KeyFound::Absent) == (content.find(key) == std::string::npos));

    FUZZ_CHECK(GetCsvItem(content, n) == ReferenceCsvItem(content, n));
    FUZZ_CHECK(GetCsvItem(value, n) == ReferenceCsvItem(value, n));
    FUZZ_CHECK(CountOccurrences(content, key) == ReferenceCount(content, key));
    FUZZ_CHECK(CountOccurrences(content, ",") == ReferenceCount(content, ","));

    const std::string trimmed = TrimLastComma(content);
    FUZZ_CHECK(trimmed.size() == content.size() - (!content.empty() && content.back() == ',' ? 1 : 0));
    FUZZ_CHECK(CutRight(content, n).size() <= content.size());
    FUZZ_CHECK(CutLeft(content, n).size() <= content.size());
    const std::string withSlash = AddBackslash(content);
    FUZZ_CHECK(!withSlash.empty() && withSlash.back() == '/');
    FUZZ_CHECK(GetFolderOfPath(content, key).size() <= content.size());

    // The whole input as a file, read back as text.
    const std::string path = gFolder + "input.txt";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    std::string read;
    FUZZ_CHECK(ReadTextFile(path, read) == 0);
    FUZZ_CHECK(read.empty() == (size == 1));
    if (!read.empty()) FUZZ_CHECK(read.size() >= 2 && read.compare(read.size() - 2, 2, "\r\n") == 0);
    for (size_t p = 0; p < read.size(); ++p)
        if (read[p] == '\r') FUZZ_CHECK(p + 1 < read.size() && read[p + 1] == '\n');
    // Reading it twice gives the same text: nothing depends on state left by the first read.
    std::string again;
    FUZZ_CHECK(ReadTextFile(path, again) == 0 && again == read);
    return 0;
}
