/*
 * Checks and formats the six fields of the instrument clock window. ClockFieldsOf fills the fields
 * as plain decimal numbers. CheckClockField parses one field, rounds it to a 16-bit integer and
 * tests its range, judging the day against the month and year fields as they currently stand.
 * MakeClockText parses every field again and joins them, writing 0 for any field that is not a
 * number.
 */
#include "settings/mdlClockText.h"

#include <optional>

#include "core/NumberText.h"

namespace {

// Rounds the field to a 16-bit integer, or gives nullopt when the text is no number or the rounded
// value does not fit; the day check and MakeClockText both rely on this.
std::optional<int16_t> FieldValue(const std::string& text) {
    const std::optional<double> v = ParseNumber(text);
    if (!v) return std::nullopt;
    return RoundToInt16(*v);
}

// Gregorian rule: 2024 and 2000 are leap years, 2100 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, std::optional<int16_t> year) {
    switch (month) {
        case 4: case 6: case 9: case 11: return 30;
        // With no readable year, February gets 28 days.
        case 2: return year && IsLeapYear(*year) ? 29 : 28;
        default: return 31;
    }
}

}  // namespace

ClockFields ClockFieldsOf(const platform::DateTime& now) {
    return {std::to_string(now.year),   std::to_string(now.month),  std::to_string(now.day),
            std::to_string(now.hour),   std::to_string(now.minute), std::to_string(now.second)};
}

ClockFieldCheck CheckClockField(int index, const ClockFields& fields) {
    // An index outside 0..5 is reported as NotNumber, so the array is never read out of bounds.
    if (index < 0 || index >= kClockFields) return ClockFieldCheck::NotNumber;
    const std::string& text = fields[static_cast<size_t>(index)];
    const std::optional<double> number = ParseNumber(text);
    if (!number) return ClockFieldCheck::NotNumber;
    const std::optional<int16_t> value = RoundToInt16(*number);
    if (!value) return ClockFieldCheck::TooLarge;
    // The default range of 0..59 applies to the minute and second fields (indexes 4 and 5).
    int low = 0, high = 59;
    switch (index) {
        case 0: low = 2000; high = 2099; break;
        case 1: low = 1; high = 12; break;
        case 2: {
            // No calendar has a day 0; February follows the leap-year rule of the year field.
            const std::optional<int16_t> month = FieldValue(fields[1]);
            // Without a month to check against, the day is left to the month field's own check.
            if (!month || *month < 1 || *month > 12) return ClockFieldCheck::Accepted;
            low = 1;
            // Example: month "2" with year "2024" gives a high of 29; with year "abc" it gives 28.
            high = DaysInMonth(*month, FieldValue(fields[0]));
            break;
        }
        case 3: high = 23; break;
        default: break;
    }
    return *value >= low && *value <= high ? ClockFieldCheck::Accepted : ClockFieldCheck::OutOfRange;
}

std::string MakeClockText(const ClockFields& f) {
    // A field that does not parse becomes "0", and a fraction is rounded, so "5.6" gives "6".
    auto plain = [&](int i) { return std::to_string(FieldValue(f[static_cast<size_t>(i)]).value_or(0)); };
    const std::string year = plain(0);
    // Example: fields 2026, 3, 7, 9, 05, 00 give "26/3/7/9:5:0"; a one-character year is kept
    // whole.
    return (year.size() >= 2 ? year.substr(year.size() - 2) : year) + "/" + plain(1) + "/" + plain(2) + "/" +
           plain(3) + ":" + plain(4) + ":" + plain(5);
}
