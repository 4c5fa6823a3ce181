/*
 * Checks the program's number texts: FormatNumber with digit patterns, GeneralText with seven or
 * fifteen significant digits, the readers ParseNumber, ParseSingle, ParseInt32 and ParseInt16,
 * Val, and rounding to whole numbers. Expected texts are written by hand or, for the hard cases,
 * taken from the C library: strtod for reading, to_chars for whole numbers, and PrintfGeneralText,
 * a printf-based general text defined here. Readers are compared to the bit, so the sign of a zero
 * counts. The typed readers must agree with ParseNumberGeneral on every text tried, including
 * every text of up to four number characters.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/NumberText.h"

namespace {

TEST(FormatNumber, Patterns) {
    struct Case { const char* name; double value; const char* pattern; const char* expected; };
    // Rounding is half away from zero on the decimal value as written, so 2.675 gives 2.68 even
    // though its nearest double lies just below it. A result that rounds to zero loses its minus
    // sign. A '#' place is written only when the value needs it, so 0 under "###" gives an empty
    // text, while a point followed only by '#' places stays: 5 under "0.##" gives "5.".
    const Case cases[] = {
        {"serial zero-padded", 12345, "0000000", "0012345"},
        {"serial of seven digits", 9999999, "0000000", "9999999"},
        {"more digits than places", 123456789, "000", "123456789"},
        {"negative padded", -42, "0000", "-0042"},
        {"three decimals", 1.5, "0.000", "1.500"},
        {"rounds half away from zero", 0.0005, "0.000", "0.001"},
        {"negative half away from zero", -0.0005, "0.000", "-0.001"},
        {"whole number half up", 2.5, "0", "3"},
        {"whole number half of a negative", -2.5, "0", "-3"},
        {"decimal as typed, not its binary neighbour", 2.675, "0.00", "2.68"},
        {"carry into a new digit", 9.9996, "0.000", "10.000"},
        {"rounds to zero without sign", -0.0004, "0.000", "0.000"},
        {"plus sign written", 5, "+#0.0", "+5.0"},
        {"plus pattern below one", 0.25, "+#0.0", "+0.3"},
        {"optional digit dropped", 0.5, "#0.0", "0.5"},
        {"optional leading digit of a fraction", 0.5, "#.0", ".5"},
        {"optional digits empty for zero", 0, "###", ""},
        {"optional digits of an integer", 1234567, "#######", "1234567"},
        {"optional fraction drops zeros", 2.5, "0.#######", "2.5"},
        {"optional fraction keeps the point", 5, "0.##", "5."},
        {"optional fraction rounds", 1.0 / 3, "0.#######", "0.3333333"},
        {"coefficient pattern", 12.345678, "##0.0000", "12.3457"},
        {"exponent", 12345.678, "0.000000E+00", "1.234568E+04"},
        {"exponent of a small value", 0.00012345, "0.000000E+00", "1.234500E-04"},
        {"exponent of zero", 0, "0.000000E+00", "0.000000E+00"},
        {"exponent carry", 9.9999999, "0.000000E+00", "1.000000E+01"},
        {"negative exponent form", -1e-10, "0.000000E+00", "-1.000000E-10"},
        {"three-digit exponent", 1e100, "0.000000E+00", "1.000000E+100"},
        {"E- writes no plus", 1000, "0.0E-00", "1.0E03"},
        {"large value", 1e7, "0.000", "10000000.000"},
        {"tiny value", 1e-9, "0.000000", "0.000000"},
    };
    for (const auto& c : cases) {
        // The loop shares one source line for every case, so the trace names the case that failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatNumber(c.value, c.pattern), c.expected);
    }
}

TEST(FormatNumber, FloatsReadAsTheirSevenDigitText) {
    struct Case { const char* name; float value; const char* pattern; const char* expected; };
    // A float is taken as its seven-digit text before it is rounded. 1.005f is stored just below
    // 1.005, but its seven-digit text 1.005000 rounds up to 1.01.
    const Case cases[] = {
        {"1.005 rounds up", 1.005f, "0.00", "1.01"},
        {"0.1", 0.1f, "0.000000", "0.100000"},
        {"level", 12.5f, "+#0.0", "+12.5"},
        {"integer pattern", 2047.5f, "0", "2048"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatNumber(c.value, c.pattern), c.expected);
    }
    // The int32_t overload follows the same patterns; seven places pad 7 to 0000007.
    EXPECT_EQ(FormatNumber(int32_t{7}, "0000000"), "0000007");
}

TEST(GeneralText, SevenSignificantDigitsOfAFloat) {
    struct Case { const char* name; float value; const char* expected; };
    // Fixed layout is kept while the decimal exponent is from -4 to 6, so 1234567 stays fixed and
    // 1e7 becomes 1E+07. Trailing zeros are dropped, an exponent has at least two digits, and a
    // negative zero is written as 0.
    const Case cases[] = {
        {"zero", 0.0f, "0"},
        {"negative zero", -0.0f, "0"},
        {"half", 0.5f, "0.5"},
        {"negative half", -0.5f, "-0.5"},
        {"alarm limit", 999999.0f, "999999"},
        {"negative alarm limit", -999999.0f, "-999999"},
        {"full scale", 1000.0f, "1000"},
        {"seven digits", 1234567.0f, "1234567"},
        {"ten million", 1e7f, "1E+07"},
        {"above seven digits", 12345678.0f, "1.234568E+07"},
        {"a tenth", 0.1f, "0.1"},
        {"a third", 1.0f / 3.0f, "0.3333333"},
        {"smallest fixed", 0.0001f, "0.0001"},
        {"exponent below", 0.00001f, "1E-05"},
        {"exponent with digits", 0.0000123f, "1.23E-05"},
        {"rounding carry", 9.9999999f, "10"},
        {"fraction", 3.14159265f, "3.141593"},
        {"coefficient", 1.2f, "1.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GeneralText(c.value), c.expected);
    }
    // The double overload keeps fifteen significant digits. 123456789012345 has fifteen and stays
    // fixed; 1e15 has a decimal exponent of 15 and so takes the exponent form.
    EXPECT_EQ(GeneralText(0.1), "0.1");
    EXPECT_EQ(GeneralText(123456789012345.0), "123456789012345");
    EXPECT_EQ(GeneralText(1e15), "1E+15");
}

TEST(ParseNumber, WholeTextMustBeANumber) {
    struct Case { const char* name; const char* text; std::optional<double> expected; };
    // Blanks are allowed around the number but not inside it. D is an exponent letter like E, a
    // comma is never a decimal point, and a value beyond the double range gives no number rather
    // than infinity.
    const Case cases[] = {
        {"integer", "42", 42},
        {"blanks around", "  -7.5 ", -7.5},
        {"leading plus", "+3", 3},
        {"point first", ".5", 0.5},
        {"point last", "5.", 5},
        {"exponent", "1E+07", 1e7},
        {"small exponent", "1.5e-3", 0.0015},
        {"exponent with D", "2D2", 200},
        {"empty", "", std::nullopt},
        {"blank only", "   ", std::nullopt},
        {"sign only", "-", std::nullopt},
        {"point only", ".", std::nullopt},
        {"text", "abc", std::nullopt},
        {"trailing text", "12abc", std::nullopt},
        {"comma decimal", "1,5", std::nullopt},
        {"blank inside", "1 2", std::nullopt},
        {"beyond double", "1E999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseNumber(c.text), c.expected);
    }
}

TEST(ParseNumber, IgnoresTheLocaleDecimalSymbol) {
    // The locale name is copied, because the string setlocale returns can be overwritten by the
    // next call.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // If the locale is missing, the test is skipped before anything has been changed.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale here";
    // Under this locale the C library's own conversions use a comma as the decimal point; every
    // number text here must still read and write a point.
    EXPECT_EQ(ParseNumber("1.5"), 1.5);
    EXPECT_EQ(GeneralText(0.5f), "0.5");
    EXPECT_EQ(FormatNumber(1.25, "0.00"), "1.25");
    EXPECT_EQ(Val("2.5"), 2.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ParseNumber, SingleAndWholeNumbers) {
    // ParseSingle refuses a value beyond the float range rather than giving infinity. The
    // whole-number readers round ties to even, so "2.5" gives 2 and "3.5" gives 4, and they refuse
    // values outside their type, so "2147483648" and "32768" give no number.
    EXPECT_EQ(ParseSingle("0.5"), 0.5f);
    EXPECT_EQ(ParseSingle("1E39"), std::nullopt);
    EXPECT_EQ(ParseSingle("x"), std::nullopt);
    EXPECT_EQ(ParseInt32("2.5"), 2);
    EXPECT_EQ(ParseInt32("3.5"), 4);
    EXPECT_EQ(ParseInt32("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
    EXPECT_EQ(ParseInt32("9999999"), 9999999);
    EXPECT_EQ(ParseInt32(""), std::nullopt);
    EXPECT_EQ(ParseInt16("32767"), 32767);
    EXPECT_EQ(ParseInt16("32768"), std::nullopt);
}

// Whole numbers are read to exactly the double the C library makes of them, the sign of a zero
// included, on either side of the longest ones counted up directly.
TEST(ParseNumber, WholeNumbersAreTheLibrarysDoubleToTheBit) {
    // 9007199254740993 is 2^53 + 1, which has no exact double, so strtod rounds it to a neighbour
    // and the parser must round it the same way. 16777215 and 4294967295 are 2^24 - 1 and 2^32 -
    // 1.
    for (const char* text : {"0", "-0", "+0", "7", "+7", "-7", "007", "-00", "32767", "-2147483648",
                             "999999999999999", "-999999999999999", "1000000000000000", "9007199254740993",
                             "12345678901234567890", "16777215", "4294967295"}) {
        SCOPED_TRACE(text);
        const auto value = ParseNumber(text);
        ASSERT_TRUE(value.has_value());
        // memcmp is used rather than ==, so that "-0" must give a negative zero and "+0" a
        // positive one.
        const double expected = std::strtod(text, nullptr);
        EXPECT_EQ(std::memcmp(&*value, &expected, sizeof expected), 0) << *value << " " << expected;
    }
}

// Numbers with a point or an exponent are the C library's reading of the same text, with D read
// as E; an exponent without digits, or anything after the number, makes the text no number.
TEST(ParseNumber, PointAndExponentFormsAreTheLibrarysDoubleToTheBit) {
    struct Case { const char* text; const char* libraryText; };
    // Each text is paired with the text strtod is given for the same value: D or d becomes E or e,
    // and surrounding blanks are removed. 1e-320 is below the smallest normal double, so
    // subnormals must also match to the bit.
    const Case cases[] = {
        {"1.5", "1.5"},           {"-.5E-3", "-.5E-3"},   {"+.5", "+.5"},       {"1.e5", "1.e5"},
        {"-0.0", "-0.0"},         {"2D+2", "2E+2"},       {"5d1", "5e1"},       {" 1.5e3\t", "1.5e3"},
        {"0.1", "0.1"},           {"3.4028235e38", "3.4028235e38"},             {"1e-320", "1e-320"},
        {"0000000000000000012", "0000000000000000012"}, {"1234567890123456", "1234567890123456"},
        {"-12345678901234567.5", "-12345678901234567.5"}, {"7E0", "7E0"},         {"-0e5", "-0e5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = ParseNumber(c.text);
        ASSERT_TRUE(value.has_value());
        const double expected = std::strtod(c.libraryText, nullptr);
        EXPECT_EQ(std::memcmp(&*value, &expected, sizeof expected), 0) << *value << " " << expected;
    }
    // strtod would stop early and accept the part before these endings. Here an exponent letter
    // without digits, a second point or sign, or anything after the number rejects the whole text.
    for (const char* text :
         {"1e", "1e+", "1E-", "1d", "1.5e3x", "e5", "-e5", ".e5", "1e5 6", "1..5", "++1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseNumber(text), std::nullopt);
    }
}

// What the general reader makes of a text, as each typed reader gives it: ParseNumber and its
// shortcut for plain whole numbers must agree with it on every text.
struct Readings {
    // Unset when the general reader finds no number; the typed readings are then unset too.
    std::optional<double> number;
    // Unset for a finite double beyond the float range, where ParseSingle must give no value.
    std::optional<float> single;
    // Unset when RoundToInt32 reports that the rounded value lies outside int32.
    std::optional<int32_t> int32;
    std::optional<int16_t> int16;
};

// Every expected reading comes from the one general reader, so a reader that takes a shortcut can
// only differ from it by being wrong.
Readings GeneralReadings(std::string_view text) {
    Readings r;
    r.number = ParseNumberGeneral(text);
    if (r.number) {
        // The 39-digit text in the awkward list lies above FLT_MAX, so it leaves single unset
        // while number is still set.
        if (std::fabs(*r.number) <= FLT_MAX) r.single = static_cast<float>(*r.number);
        r.int32 = RoundToInt32(*r.number);
        r.int16 = RoundToInt16(*r.number);
    }
    return r;
}

// Compares to the bit, so that the sign of a zero counts.
template <typename T>
bool SameBits(const std::optional<T>& a, const std::optional<T>& b) {
    // Two empty optionals count as the same, and an empty one never matches a full one.
    if (a.has_value() != b.has_value()) return false;
    // Full values are compared by their bytes, so -0.0 and 0.0 differ even though == holds between
    // them.
    return !a || std::memcmp(&*a, &*b, sizeof(T)) == 0;
}

::testing::AssertionResult ReadsAsTheGeneralReader(std::string_view text) {
    const Readings expected = GeneralReadings(text);
    // Each failure names the reader that disagreed. The integer readers are compared with ==,
    // since whole numbers have no signed zero.
    if (!SameBits(ParseNumber(text), expected.number)) return ::testing::AssertionFailure() << "ParseNumber";
    if (!SameBits(ParseSingle(text), expected.single)) return ::testing::AssertionFailure() << "ParseSingle";
    if (ParseInt32(text) != expected.int32) return ::testing::AssertionFailure() << "ParseInt32";
    if (ParseInt16(text) != expected.int16) return ::testing::AssertionFailure() << "ParseInt16";
    return ::testing::AssertionSuccess();
}

TEST(ParseNumber, PlainWholeNumbersReadAsTheGeneralReaderOnAwkwardTexts) {
    // Blanks, tabs and newlines around or inside the number, signs doubled or apart from their
    // digits, the bounds of each integer type and one past them, and digit counts on either side
    // of fifteen and sixteen.
    const char* const texts[] = {
        "", " ", "\t", "+", "-", "+-1", "-+1", "- 1", "1 2", " 7 ", "\t-7\t", " \t+7\t ", "007", "-0", "+0",
        "-00", "0", "1.", ".5", "1e5", "1E5", "1d5", "1e", "1 e5", "12a", "a12", "1,5", "1\n", "\n1",
        "32767", "32768", "-32768", "-32769", "2147483647", "2147483648", "-2147483648", "-2147483649",
        "999999999999999", "-999999999999999", "1000000000000000", "0000000000000001",
        "000000000000001", "9999999999999999999", "99999999999999999999", "16777215", "16777217",
        "340282356779733661637539395458142568448", "  123456789012345  ", "-  5",
    };
    for (const char* text : texts) EXPECT_TRUE(ReadsAsTheGeneralReader(text)) << '"' << text << '"';
}

// Every text of up to four characters from those a number is made of.
TEST(ParseNumber, PlainWholeNumbersReadAsTheGeneralReaderOnAllShortTexts) {
    // Nineteen characters: blank, tab, both signs, the point, ten digits and the four exponent
    // letters.
    constexpr std::string_view kAlphabet = " +-.0123456789eEdD\t";
    std::string text;
    size_t checked = 0;
    // The lambda receives itself as self because a lambda cannot name itself. It builds texts
    // depth first, adding one character, checking the new text, then removing it.
    const auto visit = [&](auto& self, size_t length) -> void {
        ASSERT_TRUE(ReadsAsTheGeneralReader(text)) << '"' << text << '"';
        ++checked;
        if (length == 4) return;
        for (char c : kAlphabet) {
            text.push_back(c);
            self(self, length + 1);
            text.pop_back();
            // A failed ASSERT returns only from the current call, so each level stops the walk
            // once a fatal failure is recorded, rather than reporting thousands of texts.
            if (::testing::Test::HasFatalFailure()) return;
        }
    };
    visit(visit, 0);
    // 1 + 19 + 361 + 6859 + 130321 = 137561 texts, the empty text included.
    EXPECT_EQ(checked, 1 + 19 + 19 * 19 + 19 * 19 * 19 + 19 * 19 * 19 * 19);
}

TEST(Val, LeadingNumberOrZero) {
    struct Case { const char* text; double expected; };
    // Val reads as far as a number goes and ignores the rest, skipping blanks even between digits,
    // so "1 2 3" gives 123. A text with no leading number gives 0. An exponent letter without
    // digits is left off, so "1e" gives 1, and ".5.5" stops at the second point.
    const Case cases[] = {
        {"12abc", 12}, {"  -3.5xyz", -3.5}, {"1 2 3", 123}, {"abc", 0}, {"", 0}, {"1e3", 1000}, {"1e", 1}, {".5.5", 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Val(c.text), c.expected);
    }
}

TEST(RoundToInteger, TiesToEvenWithOverflowDetection) {
    struct Case { double value; std::optional<int32_t> expected32; std::optional<int16_t> expected16; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Ties go to even, and a result outside the type or a NaN input gives no value. 32767.5 rounds
    // to 32768, which is beyond int16. -2147483648.5 rounds to the even -2147483648, which is
    // still inside int32.
    const Case cases[] = {
        {0.5, 0, 0},
        {1.5, 2, 2},
        {2.5, 2, 2},
        {-0.5, 0, 0},
        {-1.5, -2, -2},
        {-2.5, -2, -2},
        {2.4999999, 2, 2},
        {32767.4, 32767, 32767},
        {32767.5, 32768, std::nullopt},
        {-32768.5, -32768, -32768},
        {-32769, -32769, std::nullopt},
        {2147483647.4, 2147483647, std::nullopt},
        {2147483647.5, std::nullopt, std::nullopt},
        {-2147483648.5, std::numeric_limits<int32_t>::min(), std::nullopt},
        {1e10, std::nullopt, std::nullopt},
        {nan, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundToInt32(c.value), c.expected32);
        EXPECT_EQ(RoundToInt16(c.value), c.expected16);
    }
}



// The general text as it was made before the number texts stopped going through printf: the
// digits of "%.*e", trailing zeros dropped, then the same fixed or exponent layout. The new texts
// must be byte-identical to these.
std::string PrintfGeneralText(double value, int significantDigits) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return "0";
    char buffer[64];
    // With significantDigits - 1 places after the point, %e rounds to exactly the wanted number of
    // significant digits, one before the point. fabs leaves the sign to be written separately.
    std::snprintf(buffer, sizeof buffer, "%.*e", significantDigits - 1, std::fabs(value));
    std::string digits;
    const char* e = std::strchr(buffer, 'e');
    // Only the digits before the 'e' are kept and the point is skipped: 1.234568e+04 gives
    // 1234568, with a scientific exponent of 4.
    for (const char* p = buffer; p < e; ++p) {
        if (*p >= '0' && *p <= '9') digits += *p;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int scientific = std::atoi(e + 1);
    // The number of digits before the point in fixed layout; for 12345.678 the scientific exponent
    // is 4, so five digits come before it.
    const int exponent = scientific + 1;
    std::string text = value < 0 ? "-" : "";
    if (scientific < -4 || scientific >= significantDigits) {
        text += digits[0];
        if (digits.size() > 1) text += "." + digits.substr(1);
        std::string ex = std::to_string(std::abs(scientific));
        // The exponent is padded to two digits, so 1e-5 gives E-05, while 1e100 keeps all three.
        if (ex.size() < 2) ex.insert(0, "0");
        return text + (scientific < 0 ? "E-" : "E+") + ex;
    }
    // Below one, -exponent zeros follow the point: 0.00012 has digits 12 and exponent -3, giving
    // "0." then "000" then "12".
    if (exponent <= 0) return text + "0." + std::string(static_cast<size_t>(-exponent), '0') + digits;
    // With fewer digits than places before the point, zeros fill the rest: 1000000 has digit 1 and
    // exponent 7, so six zeros follow.
    if (static_cast<int>(digits.size()) <= exponent) return text + digits + std::string(exponent - digits.size(), '0');
    // Otherwise the point goes after the first exponent digits: digits 1234568 with exponent 5
    // give 12345.68.
    return text + digits.substr(0, static_cast<size_t>(exponent)) + "." + digits.substr(static_cast<size_t>(exponent));
}

TEST(GeneralText, SameBytesAsThePrintfDigitsOnHardValues) {
    std::vector<double> values = {
        0.0, -0.0, 1.0, -1.0, 0.5, 2.5, 1e-5, 1e-4, 9.99995e-5, 1e7, 9999999.5, 99999995.0, 0.099999995,
        1234567.5, 1234568.5, 12345675.0, 12345665.0, 0.15, 0.25, 0.35, 1.0000005, 9.9999995, 9.99999949,
        999999.95, 1e15, 999999999999999.5, 1e-308, 5e-324, 1.7976931348623157e308, 2.2250738585072014e-308,
        123456789012345.0, 0.1, 0.3, 2.675, 1.5e-45, 3.4028234663852886e38, 1.1754943508222875e-38,
        8388608.5, 16777216.0, 16777217.0, 33554431.0, 4.4501477170144023e-308,
        // whole numbers just inside and outside the digits kept
        9999999.0, 10000001.0, 999999.0, 3092271.0, 65535.0, 999999999999999.0, 1000000000000001.0};
    // Halves at every digit position, for both precisions, and their neighbours.
    for (int digitsBefore = -12; digitsBefore <= 16; ++digitsBefore) {
        for (int lead : {1, 4, 5, 9}) {
            // The product is rarely the exact decimal half, so the doubles just below and just
            // above it are tested as well, to catch either rounding direction.
            const double half = (lead + 0.5) * std::pow(10.0, digitsBefore);
            values.push_back(half);
            values.push_back(std::nextafter(half, 0.0));
            values.push_back(std::nextafter(half, 1e300));
        }
    }
    for (const double v : values) {
        // Every value is checked with both signs, so negative rounding is covered as well.
        for (const double signedValue : {v, -v}) {
            SCOPED_TRACE(signedValue);
            // Narrowing reuses the same hard values for the seven-digit float text.
            // WriteGeneralText, writing into a buffer of kGeneralTextMax characters, must produce
            // the same bytes.
            const float single = static_cast<float>(signedValue);
            EXPECT_EQ(GeneralText(single), PrintfGeneralText(single, 7));
            EXPECT_EQ(GeneralText(signedValue), PrintfGeneralText(signedValue, 15));
            char text[kGeneralTextMax];
            EXPECT_EQ(std::string(text, WriteGeneralText(text, single)), PrintfGeneralText(single, 7));
        }
    }
    EXPECT_EQ(GeneralText(std::numeric_limits<float>::max()), "3.402823E+38");
    EXPECT_EQ(GeneralText(std::numeric_limits<float>::denorm_min()), "1.401298E-45");
    EXPECT_EQ(GeneralText(-0.0f), "0");
    EXPECT_EQ(GeneralText(9999999.5f), "1E+07");  // rounds up across a power of ten
}

// Whole numbers are written as the library writes them: at every change in the digit count, at
// both ends of each integer width and at the values the configuration file holds most.
TEST(WholeNumberText, SameBytesAsToChars) {
    std::vector<int64_t> values = {0, 3092271, 16777215, 9999999, -999999, std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::min(),
                                   std::numeric_limits<int64_t>::max()};
    // Powers of ten from 1 up to 10^18, each with its neighbours and their negations. The loop
    // breaks before power * 10 would overflow int64.
    for (int64_t power = 1;; power *= 10) {
        for (const int64_t v : {power - 1, power, power + 1}) {
            values.push_back(v);
            values.push_back(-v);
        }
        if (power > std::numeric_limits<int64_t>::max() / 10) break;
    }
    for (const int64_t v : values) {
        SCOPED_TRACE(v);
        char expected[24];
        // to_chars gives the reference layout: a minus sign only when negative, and no padding.
        const char* expectedEnd = std::to_chars(expected, expected + sizeof expected, v).ptr;
        char text[24];
        std::memset(text, '#', sizeof text);
        const char* end = WriteWholeNumber(text, v);
        EXPECT_EQ(std::string(static_cast<const char*>(text), end), std::string(static_cast<const char*>(expected), expectedEnd));
        // Twenty characters are enough, because the int64 minimum is a minus sign followed by
        // nineteen digits.
        EXPECT_LE(end - text, 20);
        EXPECT_EQ(*end, '#');  // nothing written past the end returned
    }
}

TEST(GeneralText, SameBytesAsThePrintfDigitsAcrossTheFloats) {
    // Every float class is visited: a stride through the bit patterns covers each exponent with
    // many mantissas, and every product of a sample and a few coefficients as the CSV writer makes.
    for (uint32_t bits = 0; bits < 0x7F800000u; bits += 997) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // ASSERT stops at the first mismatch instead of reporting every following pattern.
        ASSERT_EQ(GeneralText(value), PrintfGeneralText(value, 7)) << bits;
    }
    for (const float slope : {0.001f, 0.5f, 1.25f, -2.0f, 0.00123f, 3.3333333f}) {
        for (int sample = -32768; sample <= 32767; sample += 7) {
            // Samples span the whole int16 range in steps of 7. Each product is rounded once, in
            // float.
            const float value = static_cast<float>(sample) * slope;
            ASSERT_EQ(GeneralText(value), PrintfGeneralText(value, 7)) << sample << " x " << slope;
        }
    }
}

TEST(FormatNumber, PatternsUnchangedOnHardValues) {
    struct Case { double value; const char* pattern; const char* expected; };
    // Values next to a rounding tie: 0.00049999 stays 0.000 while 0.0005 rounds to 0.001, 9.9995
    // carries into a new digit, and 1e15 keeps every one of its sixteen digits under "0".
    const Case cases[] = {
        {0.0005, "0.000", "0.001"},      {0.00049999, "0.000", "0.000"}, {9.9995, "0.000", "10.000"},
        {-0.0004, "0.000", "0.000"},     {1e-5, "0.000000E+00", "1.000000E-05"},
        {99999995.0, "0.000000E+00", "1.000000E+08"}, {2.675, "0.00", "2.68"}, {1e15, "0", "1000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatNumber(c.value, c.pattern), c.expected);
    }
}

}  // namespace
