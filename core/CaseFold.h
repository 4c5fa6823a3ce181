// Letter case as a file system that ignores it compares names: every character replaced by its
// Unicode simple case folding (one character for one: "RUN" and "run", full-width "ＲＵＮ" and
// "ｒｕｎ", Greek "ΣΑΣ" and "σας", Cyrillic "ДАННЫЕ" and "данные" are alike). Nothing else is made
// alike: no compatibility forms ("ＲＵＮ" is not "RUN"), no accents taken off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// text (UTF-8) with each character folded; bytes that are not UTF-8 stay as they are.
std::string FoldCase(std::string_view text);

// Whether a and b are the same but for letter case: FoldCase(a) == FoldCase(b).
bool SameIgnoringLetterCase(std::string_view a, std::string_view b);

// Appends the UTF-8 bytes of the character cp to out.
void AppendUtf8(char32_t cp, std::string& out);

// The character (UTF-8) at text[at] and its length in bytes; 0 for bytes that are not UTF-8 (an
// unfinished, overlong or surrogate sequence, a stray continuation byte).
size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& cp);
