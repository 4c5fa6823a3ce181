#include <gtest/gtest.h>

#include "core/TextCodec.h"

#include <string>

namespace {

TEST(TextCodec, ConvertsBothWays) {
    struct Case { const char* name; std::string utf8; std::string cp932; };
    const Case cases[] = {
        {"ascii unchanged", "KM-5568 cfg.file\r\n", "KM-5568 cfg.file\r\n"},
        {"hiragana", "\xE3\x81\x82", "\x82\xA0"},                   // a
        {"kanji", "\xE8\xA8\xAD\xE5\xAE\x9A", "\x90\xDD\x92\xE8"},  // setting
        {"half-width katakana", "\xEF\xBD\xB1", "\xB1"},
        {"trail byte that looks like a backslash", "\xE3\x82\xBD", "\x83\x5C"},  // so: 0x5C second byte
        {"mixed with line end", "a\xE3\x81\x82\r\nb", "a\x82\xA0\r\nb"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
    }
}

// One byte of 0x80 or more anywhere makes a text need converting: at the start, inside or at the
// end of a block of thirty-two or of eight, in the bytes after the last whole block, or alone.
TEST(TextCodec, AnyHighByteAnywhereIsNotAscii) {
    for (size_t length = 0; length <= 75; ++length) {
        const std::string plain(length, '~');
        SCOPED_TRACE(length);
        EXPECT_TRUE(IsAsciiText(plain));
        for (size_t at = 0; at < length; ++at) {
            for (const char high : {'\x80', '\xFF', '\x82'}) {
                std::string text = plain;
                text[at] = high;
                SCOPED_TRACE(at);
                EXPECT_FALSE(IsAsciiText(text));
                // Its conversion still reads the byte, whichever way the text is checked.
                EXPECT_NE(Cp932ToUtf8(text), text);
            }
        }
    }
    EXPECT_TRUE(IsAsciiText(std::string("\0\x7F\r\n", 4)));
}

TEST(TextCodec, UnconvertibleTextBecomesQuestionMarks) {
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80" "b"), "a?b");  // an emoji has no CP932 code
    EXPECT_EQ(Utf8ToCp932("a\xFF" "b"), "a?b");               // not UTF-8
    EXPECT_EQ(Cp932ToUtf8("a\x82"), "a?");                     // lead byte without its trail byte
    EXPECT_EQ(Cp932ToUtf8("\xA0" "x"), "?x");                  // no character at 0xA0
}

// The character a message names when a text cannot go out in the code page.
TEST(TextCodec, FindsTheFirstCharacterTheCodePageCannotHold) {
    struct Case { const char* name; std::string text; std::string first; };
    const Case cases[] = {
        {"ascii", "STA20", ""},
        {"Japanese", "\xE8\xA8\xAD\xE5\xAE\x9A\xEF\xBD\xB1", ""},
        {"euro sign after ascii", "STA\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"the first of two", "a\xF0\x9F\x98\x80\xE2\x82\xAC", "\xF0\x9F\x98\x80"},
        {"a stray byte", "a\xFF" "b", "\xFF"},
        {"a sequence cut short at the end", "a\xE3\x81", "\xE3\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstCharacterNotInCp932(c.text), c.first);
    }
}

}  // namespace
