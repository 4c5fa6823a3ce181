// The compiled string table (generated at build time from strings.tsv).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace texts {

struct TableEntry {
    int32_t id;
    std::string_view text;
};

// Every entry, both halves, sorted by id.
std::span<const TableEntry> CompiledTable();

}  // namespace texts
