// Text searches used to find the end of a multi-packet reply, on NUL-terminated strings and on
// packets of known size.
#pragma once

#include <cstdint>

namespace km5534 {

// First position p >= start where `token` occurs in `text`, or -1 (also when start is past the
// end of the text or the token no longer fits after start).
int32_t FindText(const char* text, const char* token, int32_t start);
// The same in the first `size` bytes of `data`, which may hold NULs: FindText(text, token, start)
// is FindBytes(text, strlen(text), token, start).
int32_t FindBytes(const char* data, int32_t size, const char* token, int32_t start);

// Greatest position p <= start where `token` occurs in `text`, or -1 (also when start < 0 or
// start is past the end of the text).
int32_t FindTextReverse(const char* text, const char* token, int32_t start);

}  // namespace km5534
