/*
 * Pins down the conversions between text and Extended: a strict reader that reports where it
 * stopped, a locale reader that throws ConvertError, and a fixed-point writer that turns to
 * scientific form for huge values. Tests walk tables of cases and compare with exact equality, so
 * a result one bit off fails. Expected values therefore come from strtold or from products built
 * in the reader's own order, since each step rounds separately. The decimal separator outlives a
 * single call, and the one test that changes it leaves "." in force.
 */
#include "core/NumberText.h"

#include "core/Errors.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace vantorel;

namespace {

// Correctly rounded by glibc: the reference for every value that the readers
// reach in one rounding (an exact integer times or over one exact power).
Extended Nearest(const char* text) {
    // strtold takes "." as the decimal point only while the C locale says so; these texts rely on
    // that.
    return std::strtold(text, nullptr);
}

// --- ParseStrictNumber -------------------------------------------------------

TEST(ParseStrictNumber, AcceptsItsSyntax) {
    struct Case {
        const char* text;
        Extended value;
    };
    // A point with no digits around it, or an exponent with none before it, reads as zero: "E5" is
    // 0 * 10^5. Blanks may lead the number but not follow it.
    const Case cases[] = {
        {"30", 30},
        {"  30", 30},
        {"-5", -5},
        {"+7", 7},
        {"5.", 5},
        {".5", 0.5L},
        {".", 0},
        {"-.", 0},
        {"E5", 0},
        {"+e5", 0},
        {"0.1", Nearest("0.1")},
        {"69.9", Nearest("69.9")},
        {"9.42", Nearest("9.42")},
        {"1e3", 1000},
        {"2.5E-3", Nearest("0.0025")},
        {"1E+2", 100},
        {"007", 7},
        {"1E39", Nearest("1e39")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StrictNumber n = ParseStrictNumber(c.text);
        // Positions count from 1, which leaves 0 free to mean that the whole text was read.
        EXPECT_EQ(n.errorPos, 0);
        EXPECT_EQ(n.value, c.value);
    }
}

TEST(ParseStrictNumber, ReportsWhereItStoppedAndTheDigitsReadSoFar) {
    struct Case {
        const char* text;
        int errorPos;
        Extended value; // the digits so far, as one unsigned whole number
    };
    // On an error neither sign, point nor exponent is applied: "-12.5e" gives 125 and "1E5x" gives
    // 1. Text that ends too early reports its length plus one, so "1E+" gives 4.
    const Case cases[] = {
        {"", 1, 0},
        {"   ", 4, 0},
        {"-", 2, 0},
        {"1E", 3, 1},
        {"1E+", 4, 1},
        {"30 ", 3, 30},
        {"1,5", 2, 1},
        {"abc", 1, 0},
        {"-5x", 3, 5},
        {"12.3x", 5, 123},
        {"1.5.3", 4, 15},
        {"1E5x", 4, 1},
        {"\t1", 1, 0},
        {"--5", 2, 0},
        {"5E-", 4, 5},
        {"-12.5e", 7, 125},
        {"1 2", 2, 1},
        {"\xC2\xA3"
         "5",
         1, 0},
        {"4\xEF\xBC\x95", 2, 4}, // "£5", fullwidth 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StrictNumber n = ParseStrictNumber(c.text);
        EXPECT_EQ(n.errorPos, c.errorPos);
        EXPECT_EQ(n.value, c.value);
    }
}

TEST(ParseStrictNumber, EachPowerOfTenFactorIsTheNearestExtended) {
    // 1E<n> is exactly the product of the factors for n, so for an n that
    // needs one factor the result must be the correctly rounded power.
    std::vector<int> powers;
    // An exponent splits into a part below 32, a multiple of 32 below 512 and a multiple of 512.
    // Each loop covers one of these groups, so no power listed needs two factors. The last, 9 *
    // 512 = 4608, is the highest multiple of 512 that Extended can hold as a power of ten.
    for (int k = 0; k < 32; ++k) {
        powers.push_back(k);
    }
    for (int k = 1; k < 16; ++k) {
        powers.push_back(32 * k);
    }
    for (int k = 1; k < 10; ++k) {
        powers.push_back(512 * k);
    }
    for (int k : powers) {
        const std::string power = "1E" + std::to_string(k);
        SCOPED_TRACE(power);
        const Extended factor = Nearest(power.c_str());
        // The expected value is 1 / factor rather than strtold of the negative power: the factor
        // is already rounded, so the quotient can differ from the nearest value in its last bit.
        EXPECT_EQ(ParseStrictNumber(power).value, factor);
        // Negative exponents divide by the same factor.
        EXPECT_EQ(ParseStrictNumber("1E-" + std::to_string(k)).value, 1 / factor);
    }
}

TEST(ParseStrictNumber, AppliesTheFactorsInTheirOrder) {
    // 10^4931 = 10^3 * 10^(32*10) * 10^4608: each product rounds on its own.
    Extended expected = 1e3L;
    // 10^3 is exact, so the start adds no rounding error; taking the factors in another order
    // could change the last bit.
    expected *= Nearest("1e320");
    expected *= Nearest("1e4608");
    EXPECT_EQ(ParseStrictNumber("1E4931").value, expected);
    // Dividing: 7 / 10^33 is 7 / 10 / 10^32.
    EXPECT_EQ(ParseStrictNumber("7E-33").value, 7.0L / 10 / Nearest("1e32"));
}

TEST(ParseStrictNumber, RaisesOverflowBeyondTheExtendedRange) {
    const std::string manyDigits(5000, '9');
    // The largest Extended is about 1.19 * 10^4932, so 1E4933 is just too big. The 5000 nines
    // overflow without an exponent, and a bad character after them does not turn the exception
    // into an error position. The last exponent is too long for a 64-bit integer and must still
    // count as huge, not wrap round.
    for (const std::string& text : {std::string("1E5000"), std::string("1E4933"), manyDigits,
                                    manyDigits + "x", std::string("1E99999999999999999999")}) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_THROW(ParseStrictNumber(text), OverflowError);
    }
    // Underflow is silent.
    EXPECT_EQ(ParseStrictNumber("1E-5000").value, 0);
    // Zero times an infinite factor would be NaN, which compares unequal to 0, so a zero must
    // survive an exponent of this size.
    EXPECT_EQ(ParseStrictNumber("0E99999").value, 0);
}

// --- ParseLocaleNumber -------------------------------------------------------

std::string InvalidMessage(const std::string& text) {
    // Other exception types pass through and fail the calling test; "accepted" cannot be confused
    // with an error message.
    try {
        ParseLocaleNumber(text, ".");
    } catch (const ConvertError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(ParseLocaleNumber, AcceptsItsSyntax) {
    struct Case {
        const char* text;
        const char* separator;
        Extended value;
    };
    // Unlike the strict reader, this one allows trailing blanks and takes an exponent without
    // digits as zero, so "1E" is 1. The separator is a string because it can be longer than one
    // byte. In the three-factor row, 3000 = 24 + 13 * 32 + 5 * 512.
    const Case cases[] = {
        {"  9.42", ".", Nearest("9.42")},
        {" 100 ", ".", 100},
        {"5.", ".", 5},
        {".", ".", 0},
        {"-.5", ".", -0.5L},
        {"1E", ".", 1},
        {"1e+", ".", 1},
        {"2E-3 ", ".", Nearest("0.002")},
        {"1E500", ".", Nearest("1e500")},
        {"1E0000000003", ".", 1000},
        {"1e3000", ".", 1e24L * Nearest("1e416") * Nearest("1e2560")}, // three factors
        {" 2.8E+0037", ".", Nearest("2.8e37")},
        {"69,9", ",", Nearest("69.9")},
        {"1\xD9\xAB"
         "5",
         "\xD9\xAB", 1.5L}, // Arabic decimal separator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLocaleNumber(c.text, c.separator), c.value);
    }
}

TEST(ParseLocaleNumber, RejectsEverythingElseNamingTheTextAsEntered) {
    struct Case {
        const char* text;
        const char* separator;
    };
    // Some of these pass the strict reader: "E5" is zero there but needs a digit here. With "," as
    // separator "." is refused, and grouping as in "1,000" is not understood. An exponent out of
    // range is a conversion error too.
    const Case cases[] = {
        {"", "."},
        {"   ", "."},
        {"-", "."},
        {"E5", "."},
        {"abc", "."},
        {"1E5000", "."},
        {"1E4999", "."},
        {"1 2", "."},
        {"\t1", "."},
        {"1,000", "."},
        {"69.9", ","},
        {"1,5,", ","},
        {"1..5", "."},
        {"1E5 0", "."},
        {"x ", "."},
        {"\xC2\xA3"
         "5",
         "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseLocaleNumber(c.text, c.separator);
            ADD_FAILURE() << "accepted";
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + c.text + "' is not a valid floating point value");
        }
    }
    // The message quotes all the digits uncut, and their overflow arrives as ConvertError, not as
    // the strict reader's OverflowError.
    EXPECT_EQ(InvalidMessage(std::string(5000, '9')),
              "'" + std::string(5000, '9') + "' is not a valid floating point value");
    EXPECT_EQ(InvalidMessage(""), "'' is not a valid floating point value");
}

TEST(ParseLocaleNumber, UsesTheSeparatorLoadNumberSettingsRead) {
    // Each new source is followed by a load before anything is checked; the one-argument
    // ParseLocaleNumber then uses the loaded separator.
    SetDecimalSeparatorSource([] { return std::string(","); });
    LoadNumberSettings();
    EXPECT_EQ(DecimalSeparator(), ",");
    EXPECT_EQ(ParseLocaleNumber("69,9"), Nearest("69.9"));
    EXPECT_THROW(ParseLocaleNumber("69.9"), ConvertError);

    // No answer, or none at all, means ".".
    SetDecimalSeparatorSource([] { return std::string(); });
    LoadNumberSettings();
    EXPECT_EQ(DecimalSeparator(), ".");
    // This also restores the default, so later tests in the same process do not inherit ",".
    SetDecimalSeparatorSource(nullptr);
    LoadNumberSettings();
    EXPECT_EQ(DecimalSeparator(), ".");
    EXPECT_EQ(ParseLocaleNumber("69.9"), Nearest("69.9"));
}

// --- FormatFixed -------------------------------------------------------------

TEST(FormatFixed, WritesWidthSixWithTwoDecimals) {
    struct Case {
        Extended value;
        const char* text;
    };
    // A negative value that rounds to zero keeps its sign. Scientific form has two significant
    // digits and a four-digit exponent, and exceeds the width of 6. Rounding can carry there:
    // 9.96e37 becomes 10.0e37, written as 1.0E+0038.
    const Case cases[] = {
        {282.5L / 30, "  9.42"},
        {0.5L, "  0.50"},
        {12.345L, " 12.35"},
        {123.456L, "123.46"},
        {0.005L, "  0.01"},
        {0.004L, "  0.00"},
        {282.5L, "282.50"},
        {1118.4L, "1118.40"},
        {1234.5L, "1234.50"},
        {-0.001L, " -0.00"},
        {9.999L, " 10.00"},
        {0.999L, "  1.00"},
        {0.0L, "  0.00"},
        {16.0L, " 16.00"},
        {-5.59L, " -5.59"},
        {100.0L, "100.00"},
        {1e20L, "100000000000000000000.00"},
        {1.7e38L, " 1.7E+0038"},
        {-1.7e38L, "-1.7E+0038"},
        {9.96e37L, " 1.0E+0038"},
        {std::ldexp(1.0L, 120), " 1.3E+0036"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatFixed(c.value, 6, 2), c.text);
    }
}

TEST(FormatFixed, SwitchesToScientificFormAt2To120) {
    // This is the closest Extended below 2^120, so the two forms are tested on either side of the
    // limit with no gap.
    const Extended below = std::nextafter(std::ldexp(1.0L, 120), 0.0L);
    const std::string fixed = FormatFixed(below, 6, 2);
    EXPECT_EQ(fixed.find('E'), std::string::npos);
    EXPECT_EQ(fixed.size(), 37u + 3u); // 37 integer digits, ".", two decimals
    // Divided by 10^35 the value is 13.29..., so 18 digits plus the carry
    // digit are significant and the remaining 18 integer digits are zeros.
    EXPECT_EQ(fixed.substr(0, 5), "13292");
    EXPECT_EQ(fixed.substr(19), std::string(18, '0') + ".00");
    EXPECT_NE(FormatFixed(std::ldexp(1.0L, 120), 6, 2).find('E'), std::string::npos);
}

TEST(FormatFixed, PadsToTheWidthButNeverCuts) {
    EXPECT_EQ(FormatFixed(1, 10, 2), "      1.00");
    EXPECT_EQ(FormatFixed(123456.789L, 2, 2), "123456.79");
    // Padding stops at 255 characters in total, whatever width is asked for.
    EXPECT_EQ(FormatFixed(1, 1000, 2).size(), 255u);
}

} // namespace
