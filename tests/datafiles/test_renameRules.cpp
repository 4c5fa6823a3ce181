// The checks of the file and series name editor.
#include <gtest/gtest.h>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/frmSetFileSerRules.h"

namespace {

// The rule the editor and the binary save share: every refusal says why, in both editions.
TEST(RenameRules, FileNamesTheSaveCannotStoreAreRefusedSayingWhy) {
    struct Case {
        std::string name;
        int32_t text;           // the refusal's text id; 0: accepted
        std::string character;  // named after the text
    };
    const std::string longest(251, 'a');
    std::string kanji83;
    for (int i = 0; i < 83; ++i) kanji83 += "測";
    const Case cases[] = {
        {"TEST", 0, ""}, {"Run 1_a-b.c", 0, ""}, {"測定", 0, ""}, {"ＲＵＮ１", 0, ""}, {"ｶﾅ", 0, ""},
        {longest, 0, ""},
        {"", 833, ""},
        {"A:B", 830, ""}, {"a\\b", 830, ""}, {"a/b", 830, ""}, {"a*", 830, ""}, {"a?", 830, ""}, {"<a", 830, ""},
        {"a>", 830, ""}, {"a|b", 830, ""}, {"a\"b", 830, ""}, {std::string("a\0b", 3), 830, ""},
        {".", 182, ""}, {"..", 182, ""},
        // The saved header holds the name in the files' code page: what it cannot hold is refused.
        {"RUN€", 831, "€"}, {"é", 831, "é"}, {"a😀", 831, "😀"},
        // The file system stores 255 bytes with ".dat".
        {longest + "a", 832, "251"}, {std::string(300, 'x'), 832, "251"}, {"測定" + std::string(246, 'a'), 832, "251"},
        // Counted in the bytes the name takes on this disk (UTF-8, three for a kanji), not in the
        // code page's two: 83 kanji fit, 84 do not.
        {kanji83, 0, ""}, {kanji83 + "測", 832, "251"},
    };
    for (int32_t offset : {0, 5000}) {
        gLangOffset = offset;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name.substr(0, 20) + " " + std::to_string(offset));
            const std::string expected =
                c.text == 0 ? std::string() : GetText(c.text) + (c.character.empty() ? "" : " " + c.character);
            EXPECT_EQ(PcFileNameRefusal(c.name), expected);
            EXPECT_EQ(checkFileName(c.name), c.text == 0 ? 0 : 1);
        }
        // The user counts a kanji as two bytes: the refusal says which bytes its most counts.
        EXPECT_NE(PcFileNameRefusal(kanji83 + "測").find("UTF-8"), std::string::npos) << offset;
    }
    gLangOffset = 0;
}

TEST(RenameRules, SeriesNeedTheSameNumberOfNonBlankItems) {
    struct Case {
        const char* label;
        const char* series;
        int32_t commas;
        SeriesCheck expected;
    };
    const Case cases[] = {
        {"four items for three commas", "a,b,c,d", 3, SeriesCheck::Ok},
        {"blanks around items are kept and accepted", " a , b,c ,d", 3, SeriesCheck::Ok},
        {"one comma too few", "a,b,c", 3, SeriesCheck::CountDiffers},
        {"one comma too many", "a,b,c,d,e", 3, SeriesCheck::CountDiffers},
        {"an empty item", "a,,c,d", 3, SeriesCheck::BlankItem},
        {"an item of blanks", "a,  ,c,d", 3, SeriesCheck::BlankItem},
        {"an empty last item", "a,b,c,", 3, SeriesCheck::BlankItem},
        {"one channel", "CH1", 0, SeriesCheck::Ok},
        {"one channel left empty", "", 0, SeriesCheck::BlankItem},
        // The saved header's SERIES line holds the text in the files' code page.
        {"a character the code page lacks", "A€,B,C,D", 3, SeriesCheck::NotSaved},
        {"full-width and half-width kana", "ＣＨ１,ｶﾅ,測定,d", 3, SeriesCheck::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CheckSeriesText(c.series, c.commas), c.expected);
    }
}

}  // namespace
