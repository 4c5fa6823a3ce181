// The clock window's field checks and the clock text it sends.
#include <gtest/gtest.h>

#include <vector>

#include "settings/mdlClockText.h"

namespace {

// Each case below builds the fields from a moment and then checks the text that is sent for them.
TEST(ClockText, FieldsOfTheMomentAndTheTextSent) {
    // ClockFieldsOf turns the six numbers of a moment, year first, into text with no padding, so 3
    // stays "3" and not "03".
    const ClockFields f = ClockFieldsOf({2026, 3, 7, 9, 5, 0});
    EXPECT_EQ(f, (ClockFields{"2026", "3", "7", "9", "5", "0"}));
    // MakeClockText keeps the last two digits of the year, joins the date parts with slashes and
    // the time parts with colons: "2026" gives "26/3/7/9:5:0".
    EXPECT_EQ(MakeClockText(f), "26/3/7/9:5:0");
    // Year 2005 keeps its leading zero as "05", and two-digit fields pass through unchanged.
    EXPECT_EQ(MakeClockText({"2005", "12", "31", "23", "59", "59"}), "05/12/31/23:59:59");
    // Accepted entries stay as typed and are read as numbers when sent.
    EXPECT_EQ(MakeClockText({"2026", "05", "1.5", "0", "2.5", "9"}), "26/5/2/0:2:9");
}

// Each case gives the field index, 0 for year to 5 for second, with all six fields, since the day
// check reads the month and year beside it.
TEST(ClockText, FieldChecks) {
    struct Case {
        const char* name;
        int field;
        ClockFields fields;
        ClockFieldCheck result;
    };
    const auto A = ClockFieldCheck::Accepted;
    const auto R = ClockFieldCheck::OutOfRange;
    // The day limit follows the month and leap year: 29 February passes in 2000, 2020 and 2024 but
    // not in 2026, and a month of 13 leaves the day unchecked, so day 40 passes.
    const std::vector<Case> cases = {
        {"month 13", 1, {"2026", "13", "7", "9", "5", "0"}, R},
        {"month x", 1, {"2026", "x", "7", "9", "5", "0"}, ClockFieldCheck::NotNumber},
        {"month too large for 16 bits", 1, {"2026", "99999", "7", "9", "5", "0"}, ClockFieldCheck::TooLarge},
        {"year 2100", 0, {"2100", "3", "7", "9", "5", "0"}, R},
        {"year 2000", 0, {"2000", "3", "7", "9", "5", "0"}, A},
        {"day 31 in April", 2, {"2026", "4", "31", "9", "5", "0"}, R},
        {"day 31 in June", 2, {"2026", "6", "31", "9", "5", "0"}, R},
        {"day 31 in September", 2, {"2026", "9", "31", "9", "5", "0"}, R},
        {"day 31 in November", 2, {"2026", "11", "31", "9", "5", "0"}, R},
        {"day 30 in April", 2, {"2026", "4", "30", "9", "5", "0"}, A},
        {"day 31 in December", 2, {"2026", "12", "31", "9", "5", "0"}, A},
        {"day 0 is no date", 2, {"2026", "3", "0", "9", "5", "0"}, R},
        {"29 February 2024", 2, {"2024", "2", "29", "9", "5", "0"}, A},
        {"29 February 2020", 2, {"2020", "2", "29", "9", "5", "0"}, A},
        {"29 February 2000", 2, {"2000", "2", "29", "9", "5", "0"}, A},
        {"29 February 2026", 2, {"2026", "2", "29", "9", "5", "0"}, R},
        {"day unchecked without a month", 2, {"2026", "13", "40", "9", "5", "0"}, A},
        {"hour 24", 3, {"2026", "3", "7", "24", "5", "0"}, R},
        {"minute 60", 4, {"2026", "3", "7", "9", "60", "0"}, R},
        {"second 59", 5, {"2026", "3", "7", "9", "5", "59"}, A},
        {"second -1", 5, {"2026", "3", "7", "9", "5", "-1"}, R},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckClockField(c.field, c.fields), c.result);
    }
}

}  // namespace
