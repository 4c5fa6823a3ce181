// Letter case folded as a disk that ignores case compares names: beyond ASCII, full-width Latin,
// Greek and Cyrillic letters included; nothing else made alike.
#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

#include "core/CaseFold.h"

namespace {

std::string Utf8(char32_t cp) {
    std::string out;
    AppendUtf8(cp, out);
    return out;
}

TEST(FoldCase, NamesAlikeButForCaseFoldToOneText) {
    struct Case {
        const char* name;
        std::string text, folded;
    } cases[] = {
        {"ASCII", "RUN_07.Dat", "run_07.dat"},
        {"Latin-1 letters", "ÉTÉ Ñ Ø Þ", "été ñ ø þ"},
        {"Latin Extended-A", "ŁÓDŹ Œ", "łódź œ"},
        {"Latin Extended Additional", "ẠẢ Ỹ", "ạả ỹ"},
        {"the capital sharp s folds to the small one", "STRAẞE", "straße"},
        {"the small sharp s stays one letter", "straße", "straße"},
        {"the long s is an s", "ſ", "s"},
        {"Kelvin and Angstrom signs are letters k and å", "\u212A\u212B", "kå"},
        {"full-width Latin capitals", "ＲＵＮ＿０７", "ｒｕｎ＿０７"},
        {"full-width Latin small letters stay", "ｒｕｎ", "ｒｕｎ"},
        {"Greek, with the final sigma", "ΟΔΟΣ οδος", "οδοσ οδοσ"},
        {"Greek with accents", "ΆΈΉ", "άέή"},
        {"Cyrillic", "ДАННЫЕ Ёж Ї Ґ", "данные ёж ї ґ"},
        {"Armenian", "ԱԲԳ", "աբգ"},
        {"beyond the first plane (Deseret)", "\U00010400", "\U00010428"},
        // Only one character for one: the dotted capital I keeps its dot, the dotless i stays.
        {"Turkish dotted capital I stays", "İ", "İ"},
        {"dotless i stays", "ı", "ı"},
        {"kanji and kana stay", "測定ｱア", "測定ｱア"},
        // No compatibility folding: full-width and half-width are different names.
        {"full-width is not ASCII", "ＲＵＮ", "ｒｕｎ"},
        {"empty", "", ""},
        {"bytes that are not UTF-8 stay",
         "A\xFF\x80"
         "B\xE3\x81",
         "a\xFF\x80"
         "b\xE3\x81"},
        {"an overlong form stays bytes", "\xC0\xC1\xE0\x80\x80", "\xC0\xC1\xE0\x80\x80"},
        {"a surrogate stays bytes", "\xED\xA0\x80", "\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FoldCase(c.text), c.folded);
    }
    EXPECT_TRUE(SameIgnoringLetterCase("ＲＵＮ.dat", "ｒｕｎ.DAT"));
    EXPECT_TRUE(SameIgnoringLetterCase("ΟΔΟΣ", "οδος"));
    EXPECT_FALSE(SameIgnoringLetterCase("ＲＵＮ", "RUN"));
    EXPECT_FALSE(SameIgnoringLetterCase("run", "run "));
}

// Every pair of letters that the C library's own UTF-8 locale maps between upper and lower case, in
// the scripts names are written in here (Latin, Greek, Cyrillic, full-width Latin), folds to one
// text: the table misses none of them.
TEST(FoldCase, EveryUpperAndLowerPairOfTheCLibraryFoldsAlike) {
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale";
    const std::pair<char32_t, char32_t> ranges[] = {
        {0x0041, 0x024F}, {0x1E00, 0x1EFF}, {0x0370, 0x03FF}, {0x0400, 0x052F}, {0xFF21, 0xFF5A},
    };
    int pairs = 0;
    for (const auto& [first, last] : ranges) {
        for (char32_t cp = first; cp <= last; ++cp) {
            const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
            // The dotted capital I lowers to i with its dot kept apart: one character for one, it
            // folds to nothing else (as above).
            if (lower == cp || cp == 0x0130) continue;
            ++pairs;
            EXPECT_TRUE(SameIgnoringLetterCase(Utf8(cp), Utf8(lower)))
                << std::hex << static_cast<unsigned>(cp) << " and " << static_cast<unsigned>(lower);
        }
    }
    freelocale(utf8);
    EXPECT_GT(pairs, 500);
}

}  // namespace
