// The settings rows of the settings list window, from an instrument's settings string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "core/mdlTexts.h"
#include "settings/mdlSettingList.h"

namespace {

using namespace settingstest;

// Splits only on "\r\n" and always keeps the piece after the last separator, so a column ending in
// "\r\n" gives a trailing empty element: "a\r\nb\r\n" becomes {"a", "b", ""}, and an empty string
// gives {""}.
std::vector<std::string> SplitLines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = s.find("\r\n", start)) != std::string::npos; start = p + 2) out.push_back(s.substr(start, p - start));
    out.push_back(s.substr(start));
    return out;
}

// Each test runs with gLangOffset at 5000, set after the base SetUp, so the GetText lookups of row
// names go through that offset; TearDown puts it back to 0 so later tests start from the plain
// texts.
class SettingList : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        gLangOffset = 5000;
    }
    void TearDown() override { gLangOffset = 0; }
};

TEST_F(SettingList, DefaultSettingsOfAKM5568) {
    SettingsListColumns out;
    // Meter type 2 takes the 53-character form whose last four digits are the excitations; here
    // "2222" shows as "2.0 V" on every channel.
    ASSERT_TRUE(AddSettingsStringRows(Buffer("40505050507070707CUUUU+010N000N000N000200U000128K2222"), 2, out));
    EXPECT_EQ(SplitLines(out.values),
              (std::vector<std::string>{"4", "5000 ue, 5000 ue, 5000 ue, 5000 ue", "2.0 V, 2.0 V, 2.0 V, 2.0 V",
                                        "10 kHz, 10 kHz, 10 kHz, 10 kHz", "CONTINUE", "UP, OFF, OFF, OFF",
                                        "+10 %,  ---,  ---,  ---", "200 usec", "128K", "0 %", ""}));
    // The names column is built in step with the values column, so its first row is the
    // channel-count name, text 213.
    EXPECT_EQ(SplitLines(out.names).front(), GetText(213));
    EXPECT_EQ(SplitLines(out.names).size(), SplitLines(out.values).size());
}

TEST_F(SettingList, RowsOfBothFamilies) {
    struct Case {
        const char* name;
        std::string reply;
        int meterType;
        size_t row;
        std::string value;
    };
    // Each case checks one row of the values column. The 'X' trigger mode is in no table: the row
    // stays as an empty line, so every later row keeps its position.
    const std::vector<Case> cases = {
        {"P105 and M105", "40505050507070707CUUDUP105M105-025+100200U000128K2222", 2, 6,
         "+10.5 %, -10.5 %, -25 %, +100 %"},
        {"a slope DOWN", "40505050507070707CUUDUP105M105-025+100200U000128K2222", 2, 5, "UP, UP, DOWN, UP"},
        {"0.5 V shows four times the range", "40506050507070707CUUUU+010N000N000N000200U000128K1212", 2, 1,
         "20000 ue, 10000 ue, 20000 ue, 5000 ue"},
        {"KM-5534 ranges without blanks between", "405102005PS031030CUUUU+010N000N000N000020U000128K", 0, 1,
         "5000 ue,10000 ue,20000 ue, 5000 ue"},
        {"KM-5534 fixed excitation", "405102005PS031030CUUUU+010N000N000N000020U000128K", 1, 2,
         "2.0V, 2.0V, 2.0V, 2.0V"},
        {"KM-5534 filters", "405102005PS031030CUUUU+010N000N000N000020U000128K", 0, 3, "PASS, 30 Hz, 100 Hz, 300 Hz"},
        {"a trigger mode in no table keeps its line", "40505050507070707XUUUU+010N000N000N000200U000128K2222", 2, 4,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsListColumns out;
        ASSERT_TRUE(AddSettingsStringRows(Buffer(c.reply), c.meterType, out));
        const auto values = SplitLines(out.values);
        ASSERT_GT(values.size(), c.row);
        EXPECT_EQ(values[c.row], c.value);
        // Name and value counts must stay equal in every case, including the one with the empty
        // row.
        EXPECT_EQ(SplitLines(out.names).size(), values.size());
    }
}

TEST_F(SettingList, ALevelThatIsNoNumberEndsTheRows) {
    SettingsListColumns out;
    // "+0X0" is no number, so the call returns false and the rows stop at the level row (text
    // 220). The values column holds six rows, and the trailing "\r\n" adds the empty seventh
    // element.
    EXPECT_FALSE(AddSettingsStringRows(Buffer("40505050507070707CUUUU+0X0N000N000N000200U000128K2222"), 2, out));
    EXPECT_TRUE(out.names.ends_with(GetText(220) + "\r\n"));
    EXPECT_EQ(SplitLines(out.values).size(), 7u);  // six rows and the empty tail
}

}  // namespace
