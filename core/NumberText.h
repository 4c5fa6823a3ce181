// The program's number texts, independent of the locale: "." is always the decimal point, so
// files and commands read the same on every PC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Formats value with a number pattern such as "0000000", "0.000", "+#0.0", "#0.00000",
// "0.#######" or "0.000000E+00":
//   0  a digit always written (leading and trailing zeros kept);
//   #  a digit written only when significant (Format(0, "#") is empty, Format(5, "0.##") is "5.");
//   .  the decimal point, written whenever the pattern has one;
//   E+00 / E-00  an exponent with at least as many digits as zeros; E+ always writes its sign;
//   any other character before or after the digits is written as it stands ("+" of "+#0.0").
// The value is rounded half away from zero at the last digit place written; a negative value gets
// "-" in front of the whole text, except when every written digit is zero. A double is rounded to
// 15 significant digits and a float to 7 first, so a value reads as the decimal it was typed as
// (2.675 formats "0.00" as "2.68", not as the binary neighbour below it).
std::string FormatNumber(double value, std::string_view pattern);
std::string FormatNumber(float value, std::string_view pattern);
std::string FormatNumber(int32_t value, std::string_view pattern);

// The general text of a number: at most 7 significant digits for a float (15 for a double), no
// trailing zeros, "0." before a fraction, "-" for negatives, exponent form ("1E+07",
// "1.234568E+07", "1E-05") when the decimal exponent is below -4 or reaches the digit count.
// 0.5f gives "0.5", 999999.0f "999999", 1e7f "1E+07".
std::string GeneralText(float value);
std::string GeneralText(double value);

// The longest general text: "-1.23456789012345E-308" and a little room.
constexpr size_t kGeneralTextMax = 32;
// GeneralText(float) written into out, which has room for kGeneralTextMax bytes; returns the end.
// For writers that make many texts and want no string per value.
char* WriteGeneralText(char* out, float value);

// The decimal text of a whole number ("-" and its digits, as std::to_chars writes it) written at out,
// which has room for 20 bytes; returns the end.
char* WriteWholeNumber(char* out, int64_t value);

// Reads a whole text as a number: blanks around it allowed, an optional sign, digits with an
// optional "." and an optional exponent (E or D, with an optional sign). Anything else, or an
// empty text, is not a number (nullopt).
std::optional<double> ParseNumber(std::string_view text);
// ParseNumber without its shortcut for plain whole numbers: the general reader, which takes every
// text. The shortcut must give what this gives.
std::optional<double> ParseNumberGeneral(std::string_view text);
// The same, for a single-precision value: a number beyond the float range is not one.
std::optional<float> ParseSingle(std::string_view text);
// The same, rounded to a whole number ties-to-even; nullopt also when it leaves the range.
std::optional<int32_t> ParseInt32(std::string_view text);
// The one rule for "a number" in an instrument's reply: one to nine ASCII decimal digits and
// nothing else (no blank, no sign). On success `value` is set and true returned; otherwise `value`
// is untouched.
bool ParseFieldNumber(std::string_view field, int32_t& value);
std::optional<int16_t> ParseInt16(std::string_view text);

// The leading number of a text, as far as it reads as one (blanks skipped); 0 when none.
double Val(std::string_view text);

// Rounds to the nearest whole number, halves to the even neighbour; nullopt when the result
// does not fit (or the value is not a number).
std::optional<int32_t> RoundToInt32(double value);
std::optional<int16_t> RoundToInt16(double value);
