/*
 * Checks that clsDPointCheck::Check returns kTrue, with one OK-only exclamation box titled with
 * the executable name, whenever the decimal symbol is not exactly ".", and returns kFalse with no
 * box otherwise. The warning's language comes from SetLanguage. FixedDecimalSymbol fixes the
 * symbol the check reads, and ScriptedMessageBox collects every box asked for in its shown list.
 */
#include <gtest/gtest.h>

#include "core/clsDPointCheck.h"
#include "core/mdlGlobal.h"
#include "platform/testing/DialogDoubles.h"
#include "platform/testing/Doubles.h"

using platform::testing::FixedDecimalSymbol;
using platform::testing::ScriptedMessageBox;

namespace {
const std::string kJapanese =
    "\"コントロールパネル\"の\"地域と言語のオプション\"から数値の小数点記号を\".\"(ポイント)に変更してください。\n"
    "変更後，ソフトウェアを再起動してください。";
const std::string kEnglish =
    "From the \"Regional Settings Properties\" in the \"Control Panel\", change the decimal symbol of number to "
    "point \".\".   \nThereafter, restart the software.";
}  // namespace

TEST(DPointCheck, DecimalSymbolByLanguage) {
    struct Case {
        const char* name;
        const char* symbol;
        int16_t language;
        bool fails;
        // The expected box text. For language 2 it is empty: the box still appears, but it has no
        // text.
        std::string warning;
    } cases[] = {
        {"point, Japanese", ".", 0, false, ""},
        {"point, English", ".", 1, false, ""},
        {"comma, Japanese", ",", 0, true, kJapanese},
        {"comma, English", ",", 1, true, kEnglish},
        {"longer text starting with a point", ".,", 1, true, kEnglish},
        {"unreadable locale", "", 0, true, kJapanese},
        {"no language chosen", ",", 2, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedDecimalSymbol locale(c.symbol);
        ScriptedMessageBox box;
        clsDPointCheck check;
        check.SetLanguage(c.language);
        // Starts at a value no case expects, so the check below proves Check writes result both on
        // success and on failure.
        int16_t result = 99;
        check.Check(result);
        EXPECT_EQ(result, c.fails ? kTrue : kFalse);
        if (!c.fails) {
            EXPECT_TRUE(box.shown.empty());
            continue;
        }
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, c.warning);
        EXPECT_EQ(box.shown[0].title, ExecutableName());
        EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
        EXPECT_EQ(box.shown[0].buttons, platform::MsgButtons::Ok);
    }
}

TEST(DPointCheck, TitleIsTheExecutableNameWithoutFolderOrExtension) {
    // The name of this test binary, which shows that ExecutableName drops the folder and the
    // extension.
    EXPECT_EQ(ExecutableName(), "test_core_dpointcheck");
}

TEST(DPointCheck, LaterInvalidLanguageKeepsTheChosenWarning) {
    FixedDecimalSymbol locale(",");
    ScriptedMessageBox box;
    clsDPointCheck check;
    check.SetLanguage(1);
    // Out of range, so it is ignored: the English choice made just before survives.
    check.SetLanguage(7);
    int16_t result = 0;
    check.Check(result);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, kEnglish);
}
