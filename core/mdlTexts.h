// Every user-visible text comes from the string table, at id + gLangOffset
// (Japanese ids 101..808 and 830 on, English id + 5000).
#pragma once

#include <cstdint>
#include <string>

// What a save shows after a folder's path while it reads the names of the files there (a folder of
// many thousand files takes a moment), before its first question or file.
constexpr int32_t kTextReadingFolder = 837;

// The text of string-table entry id + gLangOffset (UTF-8); empty when the table has no such entry.
std::string GetText(int32_t id);
// The text of an exact table id, without the offset (both halves can be read in one run).
std::string GetTextExact(int32_t id);
// True when the table has an entry of that exact id.
bool HasText(int32_t id);

// Text of an instrument state (1..5), an instrument error number (10..90), the unexpected-reply
// code (100) or a library result code (-1001..-1012). Any other code gives the general error
// text followed by "ERROR - " and the code.
std::string GetMeterErrorText(int32_t code);
// Message for a run-time file error number (7, 52, 53, 55, 67, 70); the general error text otherwise.
std::string GetFileErrorText(int32_t number);
// Message (codes 1..5) or box title (codes 21, 23, 24, 25) for a data or header file problem;
// empty for any other code.
std::string GetDataFileErrorText(int32_t code);
// Title or filter ("description|pattern|..." form) for the file dialog; empty for unknown codes.
std::string GetDialogText(int32_t code);
