// Conversion between the program's UTF-8 text and the Japanese code page (CP932) of its files,
// so that files keep the bytes the instruments' other software reads and writes.
#pragma once

#include <string>
#include <string_view>

// Whether every byte is ASCII: such a text reads the same in both code pages.
bool IsAsciiText(std::string_view text);

// CP932 bytes to UTF-8. A byte sequence that is not CP932 becomes "?" (one per bad byte).
std::string Cp932ToUtf8(std::string_view bytes);

// UTF-8 to CP932 bytes. A character CP932 cannot hold, or bytes that are not UTF-8, become "?",
// as the platform's conversion writes its default character.
std::string Utf8ToCp932(std::string_view text);

// The first character of `text` (UTF-8) that the code page cannot hold as it stands, in UTF-8; empty
// when every character converts and comes back unchanged. Bytes that are not UTF-8 count as such
// a character, one byte at a time.
std::string FirstCharacterNotInCp932(std::string_view text);
