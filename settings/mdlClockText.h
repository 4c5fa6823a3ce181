// The fields of the instrument clock window: their range checks and the clock text sent with
// "RTM" ("26/3/7/9:5:0").
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Services.h"

constexpr int kClockFields = 6;  // year, month, day, hour, minute, second
using ClockFields = std::array<std::string, kClockFields>;

enum class ClockFieldCheck {
    Accepted,
    OutOfRange,  // a number outside the field's range (text 161)
    NotNumber,   // text 162
    TooLarge,    // beyond a 16-bit integer: put back without a message
};

// The six fields as the window fills them: plain numbers without leading zeros.
ClockFields ClockFieldsOf(const platform::DateTime& now);

// Checks field `index` of `fields` (the day against the month and year fields as they stand).
ClockFieldCheck CheckClockField(int index, const ClockFields& fields);

// year & "/" & month & "/" & day & "/" & hour & ":" & minute & ":" & second, each a plain number
// of the field rounded to a whole number, the year by its last two characters.
std::string MakeClockText(const ClockFields& fields);
