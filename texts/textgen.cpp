// Build-time tool: turns strings.tsv into a C++ source holding the sorted table.
// Usage: km_textgen <strings.tsv> <output.cpp>. Any malformed line fails the build.
#include "texts/StringTableFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// A C string literal holding exactly the bytes of text (non-ASCII written as octal escapes so the
// generated file does not depend on the compiler's source character set).
std::string Literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    out += '"';
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: km_textgen <strings.tsv> <output.cpp>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    texts::SourceFile file = texts::ParseStringTable(in);
    if (!file.errors.empty()) {
        for (const auto& e : file.errors) std::cerr << argv[1] << ": " << e << '\n';
        return 1;
    }
    struct Row {
        int32_t id;
        const std::string* text;
    };
    std::vector<Row> rows;
    for (const auto& e : file.entries) {
        rows.push_back({e.id, &e.japanese});
        rows.push_back({e.id + texts::kEnglishOffset, &e.english});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });

    std::ostringstream out;
    out << "// Generated from strings.tsv by km_textgen; edit the .tsv file instead.\n"
        << "#include \"texts/StringTable.h\"\n\n"
        << "#include <array>\n\n"
        << "using namespace std::string_view_literals;\n\n"
        << "namespace texts {\nnamespace {\n"
        << "constexpr std::array<TableEntry, " << rows.size() << "> kTable{{\n";
    for (const auto& r : rows) out << "    {" << r.id << ", " << Literal(*r.text) << "sv},\n";
    out << "}};\n}  // namespace\n\n"
        << "std::span<const TableEntry> CompiledTable() { return kTable; }\n\n"
        << "}  // namespace texts\n";

    // Rewrite only when the content changes, so an unchanged table does not recompile.
    std::string text = out.str();
    {
        std::ifstream old(argv[2], std::ios::binary);
        std::stringstream oldText;
        oldText << old.rdbuf();
        if (old && oldText.str() == text) return 0;
    }
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o << text;
    return o ? 0 : 1;
}
