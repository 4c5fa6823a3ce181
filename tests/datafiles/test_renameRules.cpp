// The checks of the file and series name editor.
#include <gtest/gtest.h>

#include "datafiles/frmSetFileSerRules.h"

namespace {

TEST(RenameRules, FileNamesRefuseCharactersOtherSystemsForbidOrTheCodePageLacks) {
    struct Case {
        const char* name;
        int32_t expected;
    };
    const Case cases[] = {
        {"TEST", 0}, {"", 0}, {"Run 1_a-b.c", 0}, {"測定", 0},
        {"A:B", 1},  {"a\\b", 1}, {"a/b", 1}, {"a*", 1}, {"a?", 1}, {"<a", 1}, {"a>", 1}, {"a|b", 1}, {"a\"b", 1},
        // The saved header holds the name in the files' code page: what it cannot hold is refused.
        {"ＲＵＮ１", 0}, {"ｶﾅ", 0}, {"RUN€", 1}, {"é", 1}, {"a😀", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkFileName(c.name), c.expected);
    }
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CheckSeriesText(c.series, c.commas), c.expected);
    }
}

}  // namespace
