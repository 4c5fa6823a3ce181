/*
 * Searches for a token in raw bytes or in NUL-terminated text, forwards or backwards. FindText
 * measures the string and hands it to FindBytes, which jumps with memchr to each place the token's
 * first character stands. FindTextReverse steps back one position at a time.
 */
#include "devlib/FindText.h"

#include <cstring>

namespace km5534 {

int32_t FindBytes(const char* data, int32_t size, const char* token, int32_t start) {
    const int32_t token_length = static_cast<int32_t>(std::strlen(token));
    // Rejects a token that no longer fits after start: size 10, token 3, start 8 gives 2 < 3, so
    // -1.
    if (start < 0 || size - start < token_length || size < start) return -1;
    // An empty token matches at start, even when start equals size.
    if (token_length == 0) return start;
    // Only where the token's first character stands is the rest compared.
    const char* const last = data + (size - token_length);
    for (const char* p = data + start; p <= last; ++p) {
        // The scan stops at last, so a compared token never runs past size.
        p = static_cast<const char*>(std::memchr(p, token[0], static_cast<size_t>(last - p + 1)));
        if (!p) return -1;
        if (std::memcmp(p + 1, token + 1, static_cast<size_t>(token_length - 1)) == 0)
            return static_cast<int32_t>(p - data);
    }
    return -1;
}

int32_t FindText(const char* text, const char* token, int32_t start) {
    return FindBytes(text, static_cast<int32_t>(std::strlen(text)), token, start);
}

int32_t FindTextReverse(const char* text, const char* token, int32_t start) {
    const int32_t text_length = static_cast<int32_t>(std::strlen(text));
    const int32_t token_length = static_cast<int32_t>(std::strlen(token));
    if (text_length < start || start < 0) return -1;
    // A position where the token would run past the text end is skipped, not compared.
    for (int32_t p = start; p >= 0; --p)
        if (p + token_length <= text_length && std::memcmp(text + p, token, static_cast<size_t>(token_length)) == 0)
            return p;
    return -1;
}

}  // namespace km5534
