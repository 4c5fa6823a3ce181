#include "core/NumberText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A non-negative decimal: value = 0.digits x 10^exponent, digits without trailing zeros;
// an empty digit string is zero.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// The digits of a positive finite magnitude rounded to `significantDigits` significant digits,
// as "d.ddddde+XX" would show them, without going through printf: to_chars gives the same
// correctly rounded digits in any locale. Returns the digit count written to `digits` (trailing
// zeros dropped, at least one digit) and sets `exponent` so that value = 0.digits x 10^exponent.
int ScientificDigits(double magnitude, int significantDigits, char* digits, int& exponent) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, significantDigits - 1);
    const char* p = buffer;
    int count = 0;
    while (p < result.ptr && *p != 'e') {
        if (*p != '.') digits[count++] = *p;
        ++p;
    }
    // p at 'e'; the exponent is written with its sign and at least two digits.
    ++p;
    const bool negative = *p == '-';
    ++p;
    int e = 0;
    while (p < result.ptr) e = e * 10 + (*p++ - '0');
    exponent = (negative ? -e : e) + 1;
    while (count > 1 && digits[count - 1] == '0') --count;
    return count;
}

Decimal ToDecimal(double magnitude, int significantDigits) {
    Decimal d;
    if (magnitude == 0 || !std::isfinite(magnitude)) return d;
    char digits[32];
    const int count = ScientificDigits(magnitude, significantDigits, digits, d.exponent);
    d.digits.assign(digits, static_cast<size_t>(count));
    return d;
}

// Rounds to `keep` leading digits, half away from zero; may carry into a new leading digit.
Decimal RoundDigits(Decimal d, int keep) {
    if (keep < 0) return {};
    if (static_cast<int>(d.digits.size()) <= keep) return d;
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[i];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.exponent = 0;
    return d;
}

// Digit at decimal place `place` (1 = first digit left of the point, 0 = first right of it,
// -1 the next ...), i.e. the coefficient of 10^(place - 1).
char DigitAt(const Decimal& d, int place) {
    const int index = d.exponent - place;
    if (index < 0 || index >= static_cast<int>(d.digits.size())) return '0';
    return d.digits[index];
}

struct Pattern {
    std::string prefix, suffix;
    int intPlaces = 0, intZeros = 0;       // placeholders before the point, and how many are "0"
    bool hasPoint = false;
    int fracPlaces = 0, fracRequired = 0;  // placeholders after the point, up to the last "0"
    bool hasExponent = false, exponentAlwaysSigned = false;
    int exponentDigits = 0;
};

Pattern ParsePattern(std::string_view p) {
    Pattern pat;
    size_t i = 0;
    auto isDigitPlace = [](char c) { return c == '0' || c == '#'; };
    while (i < p.size() && !isDigitPlace(p[i]) && p[i] != '.') pat.prefix += p[i++];
    while (i < p.size() && isDigitPlace(p[i])) {
        ++pat.intPlaces;
        if (p[i] == '0') ++pat.intZeros;
        ++i;
    }
    if (i < p.size() && p[i] == '.') {
        pat.hasPoint = true;
        ++i;
        while (i < p.size() && isDigitPlace(p[i])) {
            ++pat.fracPlaces;
            if (p[i] == '0') pat.fracRequired = pat.fracPlaces;
            ++i;
        }
    }
    if (i + 1 < p.size() && (p[i] == 'E' || p[i] == 'e') && (p[i + 1] == '+' || p[i + 1] == '-')) {
        pat.hasExponent = true;
        pat.exponentAlwaysSigned = p[i + 1] == '+';
        i += 2;
        while (i < p.size() && p[i] == '0') {
            ++pat.exponentDigits;
            ++i;
        }
    }
    pat.suffix = std::string(p.substr(i));
    return pat;
}

std::string FormatDecimal(bool negative, Decimal d, std::string_view patternText) {
    const Pattern pat = ParsePattern(patternText);
    int exponent = 0;
    if (pat.hasExponent) {
        // Scale so that the mantissa has as many integer digits as the pattern places.
        const int intDigits = std::max(pat.intPlaces, 1);
        if (!d.digits.empty()) {
            d = RoundDigits(d, intDigits + pat.fracPlaces);
            if (!d.digits.empty()) {
                exponent = d.exponent - intDigits;
                d.exponent = intDigits;
            }
        }
    } else {
        d = RoundDigits(d, d.exponent + pat.fracPlaces);
    }

    std::string intText;
    for (int place = std::max(d.digits.empty() ? 0 : d.exponent, pat.intZeros); place >= 1; --place) {
        intText += DigitAt(d, place);
    }
    while (intText.size() > static_cast<size_t>(pat.intZeros) && !intText.empty() && intText.front() == '0') {
        intText.erase(intText.begin());
    }
    std::string fracText;
    for (int k = 0; k < pat.fracPlaces; ++k) fracText += DigitAt(d, -k);
    while (fracText.size() > static_cast<size_t>(pat.fracRequired) && fracText.back() == '0') fracText.pop_back();

    std::string text = pat.prefix + intText;
    if (pat.hasPoint) text += "." + fracText;
    if (pat.hasExponent) {
        text += 'E';
        if (exponent < 0) {
            text += '-';
        } else if (pat.exponentAlwaysSigned) {
            text += '+';
        }
        std::string digits = std::to_string(std::abs(exponent));
        if (digits.size() < static_cast<size_t>(pat.exponentDigits)) {
            digits.insert(0, pat.exponentDigits - digits.size(), '0');
        }
        text += digits;
    }
    text += pat.suffix;
    // A value that rounds to zero is written without a sign.
    if (negative && !d.digits.empty()) text.insert(text.begin(), '-');
    return text;
}

// 10^n, exact, for the digit counts kept (7 for a float, 15 for a double): looked up rather than
// computed for every value written.
constexpr auto kPowersOfTen = [] {
    std::array<double, 16> powers{};
    powers[0] = 1;
    for (size_t n = 1; n < powers.size(); ++n) powers[n] = powers[n - 1] * 10;
    return powers;
}();

// Writes the general text of value into out (at least kGeneralTextMax bytes) and returns its end.
char* WriteGeneralText(char* out, double value, int significantDigits) {
    auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    if (std::isnan(value)) {
        put("NaN");
        return out;
    }
    if (std::isinf(value)) {
        put(value < 0 ? "-Infinity" : "Infinity");
        return out;
    }
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    // A whole number of no more digits than are kept is written as it stands: the same text the
    // digits below give, as most values written are of this kind.
    const double magnitude = std::fabs(value);
    if (magnitude < kPowersOfTen[significantDigits] && magnitude == std::floor(magnitude)) {
        return WriteWholeNumber(out, static_cast<int64_t>(value));
    }
    char digits[32];
    int exponent = 0;
    const int count = ScientificDigits(magnitude, significantDigits, digits, exponent);
    if (value < 0) *out++ = '-';
    const int scientific = exponent - 1;
    if (scientific < -4 || scientific >= significantDigits) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            put(std::string_view(digits + 1, static_cast<size_t>(count - 1)));
        }
        *out++ = 'E';
        *out++ = scientific < 0 ? '-' : '+';
        const int e = std::abs(scientific);
        if (e < 10) *out++ = '0';
        out = std::to_chars(out, out + 4, e).ptr;
        return out;
    }
    if (exponent <= 0) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', static_cast<size_t>(-exponent));
        out += -exponent;
        put(std::string_view(digits, static_cast<size_t>(count)));
        return out;
    }
    if (count <= exponent) {
        put(std::string_view(digits, static_cast<size_t>(count)));
        std::memset(out, '0', static_cast<size_t>(exponent - count));
        return out + (exponent - count);
    }
    put(std::string_view(digits, static_cast<size_t>(exponent)));
    *out++ = '.';
    put(std::string_view(digits + exponent, static_cast<size_t>(count - exponent)));
    return out;
}

std::string GeneralTextOf(double value, int significantDigits) {
    char text[kGeneralTextMax];
    return std::string(text, WriteGeneralText(text, value, significantDigits));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One unsigned comparison covers both ends of the range.
bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Where a number stands at the start of a text, in the C locale's syntax rebuilt by hand so no
// locale can change it: an optional sign, digits with an optional point, an optional exponent.
struct ScannedNumber {
    size_t length = 0;          // characters taken; 0 when no number starts there
    size_t mantissaLength = 0;  // the sign, digits and point
    size_t digits = 0;          // digits of the mantissa
};

ScannedNumber ScanNumber(std::string_view text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    const char* digit = p;
    ScannedNumber number;
    while (p != end && IsDigit(*p)) ++p;
    number.digits = static_cast<size_t>(p - digit);
    if (p != end && *p == '.') {
        digit = ++p;
        while (p != end && IsDigit(*p)) ++p;
        number.digits += static_cast<size_t>(p - digit);
    }
    if (number.digits == 0) return {};
    number.mantissaLength = static_cast<size_t>(p - begin);
    // An exponent counts only with at least one digit ("1e" is the number 1 followed by a letter).
    if (p != end && (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd')) {
        const char* q = p + 1;
        if (q != end && (*q == '+' || *q == '-')) ++q;
        digit = q;
        while (q != end && IsDigit(*q)) ++q;
        if (q != digit) p = q;
    }
    number.length = static_cast<size_t>(p - begin);
    return number;
}

// The value of the number ScanNumber found at the start of text (plain whole numbers, the most
// common kind, are read before it by ReadPlainWhole where a whole text is a number).
double ConvertScanned(std::string_view text, const ScannedNumber& number) {
    // strtod takes "e" for the exponent only, and honours LC_NUMERIC: the text uses "." only, so
    // it is given the locale's point.
    std::string normalized(text.substr(0, number.mantissaLength));
    if (number.length > number.mantissaLength) {
        normalized += 'e';
        normalized.append(text.substr(number.mantissaLength + 1, number.length - number.mantissaLength - 1));
    }
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && std::string_view(point) != ".") {
        for (char& c : normalized) {
            if (c == '.') c = point[0];
        }
    }
    return std::strtod(normalized.c_str(), nullptr);
}

// The form nearly every number in the files takes: blanks, an optional sign, 1 to 15 digits,
// blanks, and nothing else. Such a number is exact in a double, so its value is the one the
// general reader gives ("-0" included), found in one pass with few tests per character; the files
// hold about a thousand numbers, read at every start and reconnection. False for any other text,
// which the general reader then takes.
struct PlainWhole {
    uint64_t magnitude = 0;
    bool negative = false;
};

bool ReadPlainWhole(std::string_view text, PlainWhole& number) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p == end) return false;
    // Most numbers start with their first digit: blanks and sign are looked for only when not.
    if (!IsDigit(*p)) {
        while (p != end && IsBlank(*p)) ++p;
        if (p != end && (*p == '+' || *p == '-')) number.negative = *p++ == '-';
    }
    const char* const digits = p;
    uint64_t magnitude = 0;
    for (; p != end && IsDigit(*p); ++p) magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    const auto count = static_cast<size_t>(p - digits);
    if (count == 0 || count > 15) return false;
    while (p != end && IsBlank(*p)) ++p;
    number.magnitude = magnitude;
    return p == end;
}

double ValueOf(const PlainWhole& number) {
    const double value = static_cast<double>(number.magnitude);
    return number.negative ? -value : value;
}

// A plain whole number as Int, or nullopt when it lies outside Int's range: what rounding its
// (exact, whole) double gives.
template <typename Int>
std::optional<Int> WholeInRange(const PlainWhole& number) {
    const auto magnitude = static_cast<int64_t>(number.magnitude);
    const int64_t value = number.negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
        return std::nullopt;
    return static_cast<Int>(value);
}

}  // namespace

std::string FormatNumber(double value, std::string_view pattern) {
    if (!std::isfinite(value)) return GeneralTextOf(value, 15);
    return FormatDecimal(value < 0, ToDecimal(std::fabs(value), 15), pattern);
}

std::string FormatNumber(float value, std::string_view pattern) {
    if (!std::isfinite(value)) return GeneralTextOf(value, 7);
    return FormatDecimal(value < 0, ToDecimal(std::fabs(static_cast<double>(value)), 7), pattern);
}

std::string FormatNumber(int32_t value, std::string_view pattern) {
    return FormatNumber(static_cast<double>(value), pattern);
}

char* WriteWholeNumber(char* out, int64_t value) {
    // The digits are made from the last one back in a buffer of their own and then copied: one test
    // per digit, which matters as every whole number a file holds is written here.
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    char digits[20];
    char* const digitsEnd = digits + sizeof digits;
    char* first = digitsEnd;
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const size_t count = static_cast<size_t>(digitsEnd - first);
    std::memcpy(out, first, count);
    return out + count;
}

std::string GeneralText(float value) { return GeneralTextOf(value, 7); }
std::string GeneralText(double value) { return GeneralTextOf(value, 15); }

char* WriteGeneralText(char* out, float value) { return WriteGeneralText(out, value, 7); }

std::optional<double> ParseNumber(std::string_view text) {
    PlainWhole number;
    if (ReadPlainWhole(text, number)) return ValueOf(number);
    return ParseNumberGeneral(text);
}

std::optional<double> ParseNumberGeneral(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    text.remove_prefix(pos);
    const ScannedNumber number = ScanNumber(text);
    if (number.length == 0) return std::nullopt;
    for (pos = number.length; pos < text.size(); ++pos) {
        if (!IsBlank(text[pos])) return std::nullopt;
    }
    const double value = ConvertScanned(text, number);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<float> ParseSingle(std::string_view text) {
    const auto value = ParseNumber(text);
    if (!value || std::fabs(*value) > FLT_MAX) return std::nullopt;
    return static_cast<float>(*value);
}

bool ParseFieldNumber(std::string_view field, int32_t& value) {
    if (field.empty() || field.size() > 9) return false;
    int32_t v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    PlainWhole number;
    if (ReadPlainWhole(text, number)) return WholeInRange<int32_t>(number);
    const auto value = ParseNumberGeneral(text);
    if (!value) return std::nullopt;
    return RoundToInt32(*value);
}

std::optional<int16_t> ParseInt16(std::string_view text) {
    PlainWhole number;
    if (ReadPlainWhole(text, number)) return WholeInRange<int16_t>(number);
    const auto value = ParseNumberGeneral(text);
    if (!value) return std::nullopt;
    return RoundToInt16(*value);
}

double Val(std::string_view text) {
    // Blanks and tabs are skipped anywhere, as the classic Val does ("1 2" reads 12).
    std::string compact;
    for (char c : text) {
        if (!IsBlank(c) && c != '\n') compact += c;
    }
    const ScannedNumber number = ScanNumber(compact);
    if (number.length == 0) return 0;
    const double value = ConvertScanned(compact, number);
    return std::isfinite(value) ? value : 0;
}

std::optional<int32_t> RoundToInt32(double value) {
    if (std::isnan(value)) return std::nullopt;
    const double rounded = std::nearbyint(value);  // the default rounding mode: halves to even
    if (rounded < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<int32_t>(rounded);
}

std::optional<int16_t> RoundToInt16(double value) {
    if (std::isnan(value)) return std::nullopt;
    const double rounded = std::nearbyint(value);
    if (rounded < std::numeric_limits<int16_t>::min() || rounded > std::numeric_limits<int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int16_t>(rounded);
}
