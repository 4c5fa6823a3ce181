/*
 * Table-driven tests of three search helpers: FindText and FindTextReverse over NUL-terminated
 * text, and FindBytes over a buffer of given size. Each case gives a start position and the
 * expected index, which is -1 when there is no match. The cases pin down the edges: a token ending
 * exactly at the text end, a token that would run past it, starts that are negative or beyond the
 * end, and, for FindBytes, NULs treated as ordinary bytes.
 */
#include "devlib/FindText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// SearchCase is shared by the forward and reverse tables. Its start is where the search begins,
// and expected is -1 when nothing matches.
struct SearchCase {
    const char* name;
    const char* text;
    const char* token;
    int32_t start;
    int32_t expected;
};

TEST(FindText, FindsTheFirstOccurrenceFromStart) {
    // In "xxENDyyEND" a start of 3 skips the END at 2 and finds the one at 7. A start of 4 in
    // "abcEND" leaves two characters, too few for END, so -1 comes back. A negative start gives -1
    // rather than being clamped.
    const SearchCase cases[] = {
        {"AtStart", "END  ", "END", 0, 0},
        {"Later", "xxENDyyEND", "END", 0, 2},
        {"FromStartSkipsEarlier", "xxENDyyEND", "END", 3, 7},
        {"TokenEndsAtTextEnd", "abcEND", "END", 0, 3},
        {"TokenWouldRunPastEnd", "abcEN", "END", 0, -1},
        {"StartLeavesTooLittle", "abcEND", "END", 4, -1},
        {"StartPastEnd", "abc", "b", 5, -1},
        {"NegativeStart", "abc", "a", -1, -1},
        {"OneCharacter", "a\r\nb", "\n", 0, 2},
        {"OneCharacterAtLastPosition", "abc", "c", 2, 2},
        {"OneCharacterMissing", "abc", "z", 0, -1},
        {"Absent", "ERR-01", "END", 0, -1},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(km5534::FindText(c.text, c.token, c.start), c.expected);
    }
}

// A packet is searched by its size: NULs inside are bytes like any other, and nothing after the
// size is looked at.
TEST(FindBytes, SearchesExactlyTheGivenBytes) {
    struct Case {
        const char* name;
        std::string data;
        int32_t size;
        const char* token;
        int32_t start;
        int32_t expected;
    };
    // A size of 4 cuts "xxENDyy" to "xxEN", so END is not found. In "EEEEND" the failed partial
    // matches at 0 to 2 still lead to 3. An empty token matches at a start equal to the size.
    const Case cases[] = {
        {"AfterANul", std::string("a\0END", 5), 5, "END", 0, 2},
        {"TokenHoldsTheLastByte", "xxEND", 5, "END", 0, 2},
        {"TokenPastTheSize", "xxENDyy", 4, "END", 0, -1},
        {"FirstCharacterOftenFirst", "EEEEND", 6, "END", 0, 3},
        {"FromStart", "ENDxEND", 7, "END", 1, 4},
        {"StartAtSize", "END", 3, "", 3, 3},
        {"StartPastSize", "END", 3, "E", 4, -1},
        {"EmptyData", "", 0, "END", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(km5534::FindBytes(c.data.data(), c.size, c.token, c.start), c.expected);
    }
}

TEST(FindTextReverse, FindsTheLastOccurrenceAtOrBeforeStart) {
    // A match may begin at start itself; in "ab\r\n" with start 2 that gives 2. In "ab\r" the lone
    // CR at 2 lacks its LF, so -1 comes back without reading past the end.
    const SearchCase cases[] = {
        {"LastLineEnd", "ab\r\ncd\r\n  ", "\r\n", 9, 6},
        {"BeforeStart", "ab\r\ncd\r\n  ", "\r\n", 5, 2},
        {"AtStartPosition", "ab\r\n", "\r\n", 2, 2},
        {"AtZero", "\r\nab", "\r\n", 3, 0},
        {"Absent", "abcdef", "\r\n", 5, -1},
        {"TokenCutByTextEnd", "ab\r", "\r\n", 2, -1},
        {"StartPastEnd", "abc", "a", 4, -1},
        {"NegativeStart", "abc", "a", -1, -1},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(km5534::FindTextReverse(c.text, c.token, c.start), c.expected);
    }
}

}  // namespace
