// Every user-visible text comes from the string table, at id + gLangOffset
// (Japanese ids 101..808, English 5101..5808).
#pragma once

#include <cstdint>
#include <string>

// The text of string-table entry id + gLangOffset (UTF-8); empty when the table has no such entry.
std::string GetText(int32_t id);
// The text of an exact table id, without the offset (both halves can be read in one run).
std::string GetTextExact(int32_t id);
// True when the table has an entry of that exact id.
bool HasText(int32_t id);
