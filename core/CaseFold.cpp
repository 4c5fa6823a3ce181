/*
 * Folds letter case in UTF-8 text, one character at a time. FoldCase folds ASCII letters inline;
 * other characters are decoded by DecodeUtf8, mapped by Folded through the kCaseFoldRuns table,
 * and re-encoded by AppendUtf8. Bytes that are not UTF-8 are copied unchanged.
 * SameIgnoringLetterCase compares the two folded strings.
 */
#include "core/CaseFold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/CaseFoldTable.h"

namespace {

// The binary search needs kCaseFoldRuns sorted by first. A run covers every stride-th code point
// from first to last and shifts each one by delta. For example, a run with first 0x100, last
// 0x12F, stride 2 and delta 1 maps 0x102 to 0x103 and leaves 0x103 as it is.
uint32_t Folded(uint32_t cp) {
    // The last run that starts at or before cp.
    const auto after = std::upper_bound(std::begin(kCaseFoldRuns), std::end(kCaseFoldRuns), cp,
                                        [](uint32_t c, const CaseFoldRun& run) { return c < run.first; });
    // A cp below every run's start has no folding.
    if (after == std::begin(kCaseFoldRuns)) return cp;
    const CaseFoldRun& run = *std::prev(after);
    if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
    return static_cast<uint32_t>(static_cast<int32_t>(cp) + run.delta);
}

bool Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}



}  // namespace

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++at;
            continue;
        }
        uint32_t cp = 0;
        const size_t length = DecodeUtf8(text, at, cp);
        // Only the one bad byte is copied, and decoding starts again at the next byte, so a broken
        // lead byte never swallows the valid characters after it.
        if (length == 0) {
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
        AppendUtf8(Folded(cp), out);
        at += length;
    }
    return out;
}

bool SameIgnoringLetterCase(std::string_view a, std::string_view b) {
    return FoldCase(a) == FoldCase(b);
}

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    size_t length;
    // Leads 0xC0 and 0xC1 can only begin overlong two-byte forms. Continuation bytes taken as
    // leads, and bytes above 0xF4, return 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
    } else {
        return 0;
    }
    // The length is checked before any byte is read, so a sequence cut off at the end of the text
    // is refused.
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!Continuation(byte(i))) return 0;
        cp = (cp << 6) | (byte(i) & 0x3Fu);
    }
    // For example, E0 80 80 decodes to 0, which fits in fewer bytes, so it is refused.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return length;
}
