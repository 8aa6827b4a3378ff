/*
 * Checks how the core reads numbers from text and writes them back, against exact extended values
 * and exact strings. ParseStrictNumber returns a value with an error position and throws
 * OverflowError, while ParseLocaleNumber takes a decimal separator and throws a ConvertError that
 * quotes its input. Reading scales the digits by powers of ten and each step rounds, so some tests
 * pin the factors and their order. FormatFixed is checked for rounding, padding and its change to
 * scientific form. The separator test goes through shared settings: it sets a source, loads it,
 * parses, and ends with the default restored.
 */
#include "core/NumberText.h"

#include "core/Errors.h"
#include "tests/support/X87Testing.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// The extended numbers nearest to these decimals, by their x87 bits: what
// the readers reach in one rounding (an exact integer times or over one
// exact power).
const Extended Point1 = X87(0x3FFB, 0xCCCCCCCCCCCCCCCD);  // 0.1
const Extended P69_9 = X87(0x4005, 0x8BCCCCCCCCCCCCCD);   // 69.9
const Extended P9_42 = X87(0x4002, 0x96B851EB851EB852);   // 9.42
const Extended P0_0025 = X87(0x3FF6, 0xA3D70A3D70A3D70A); // 0.0025
const Extended P0_002 = X87(0x3FF6, 0x83126E978D4FDF3B);  // 0.002
const Extended Ten39 = X87(0x4080, 0xBC143FA4E250EB31);   // 1e39
const Extended Ten500 = X87(0x467B, 0xF9B2FF649B8695D7);  // 1e500
const Extended P2_8E37 = X87(0x407B, 0xA884D4AC4FE632FD); // 2.8e37
// The tests multiply or divide by Ten32, Ten320 and Ten4608 to repeat the reader's own steps, so
// these must hold the same bits as the reader's factors.
const Extended Ten32 = X87(0x4069, 0x9DC5ADA82B70B59E);   // 1e32
const Extended Ten320 = X87(0x4426, 0x81842F29F2CCE376);  // 1e320
const Extended Ten416 = X87(0x4564, 0xF28A9C07E9B09C59);  // 1e416
const Extended Ten2560 = X87(0x6137, 0x8CA554C020A1F0A6); // 1e2560
const Extended Ten4608 = X87(0x7BCA, 0xAE3511626ED559F0); // 1e4608

// --- ParseStrictNumber -------------------------------------------------------

TEST(ParseStrictNumber, AcceptsItsSyntax) {
    struct Case {
        const char* text;
        Extended value;
    };
    // Missing digits count as zero: "." is 0, and "E5" is 0 times 10^5. Leading blanks are
    // accepted here, while a trailing blank is an error in the next test.
    const Case cases[] = {
        {"30", 30},       {"  30", 30},    {"-5", -5},      {"+7", 7},     {"5.", 5},
        {".5", Pow2(-1)}, {".", 0},        {"-.", 0},       {"E5", 0},     {"+e5", 0},
        {"0.1", Point1},  {"69.9", P69_9}, {"9.42", P9_42}, {"1e3", 1000}, {"2.5E-3", P0_0025},
        {"1E+2", 100},    {"007", 7},      {"1E39", Ten39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StrictNumber n = ParseStrictNumber(c.text);
        EXPECT_EQ(n.errorPos, 0);
        // This compares by value, so the sign of a zero is not checked: "-." may give +0 or -0.
        EXPECT_EQ(n.value, c.value);
    }
}

TEST(ParseStrictNumber, ReportsWhereItStoppedAndTheDigitsReadSoFar) {
    struct Case {
        const char* text;
        int errorPos;
        Extended value; // the digits so far, as one unsigned whole number
    };
    // Positions count from 1 and 0 means success, so text that ends too early is reported one past
    // its end: "1E" has two characters and gives 3. The value is the digits alone, without sign,
    // point or exponent: "-12.5e" stops at 7 with 125, and "1E5x" stops at 4 with 1, not 100000.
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
    // needs one factor the result must be the correctly rounded power. The
    // reference is the x87 compiler's own rounding of the literal, so this
    // runs where long double is x87 extended; elsewhere the golden cases
    // (GoldenCases) hold each of these texts with its x87 result.
#if VANTOREL_EXTENDED_EMULATED
    GTEST_SKIP() << "needs native x87 long double literals";
#else
// The macro pastes k into a long double literal, so VANTOREL_POWER(64) becomes the pair of 64 and
// 1e64L. The exponent and its reference value therefore cannot drift apart.
#define VANTOREL_POWER(k) std::pair<int, long double>(k, 1e##k##L)
    // The list holds 0 to 31, then the multiples of 32 up to 480, then those of 512 up to 4608. An
    // exponent such as 33 must stay out: it needs both 10^1 and 10^32, and two roundings may miss
    // the nearest number.
    const std::pair<int, long double> powers[] = {
        VANTOREL_POWER(0),    VANTOREL_POWER(1),    VANTOREL_POWER(2),    VANTOREL_POWER(3),
        VANTOREL_POWER(4),    VANTOREL_POWER(5),    VANTOREL_POWER(6),    VANTOREL_POWER(7),
        VANTOREL_POWER(8),    VANTOREL_POWER(9),    VANTOREL_POWER(10),   VANTOREL_POWER(11),
        VANTOREL_POWER(12),   VANTOREL_POWER(13),   VANTOREL_POWER(14),   VANTOREL_POWER(15),
        VANTOREL_POWER(16),   VANTOREL_POWER(17),   VANTOREL_POWER(18),   VANTOREL_POWER(19),
        VANTOREL_POWER(20),   VANTOREL_POWER(21),   VANTOREL_POWER(22),   VANTOREL_POWER(23),
        VANTOREL_POWER(24),   VANTOREL_POWER(25),   VANTOREL_POWER(26),   VANTOREL_POWER(27),
        VANTOREL_POWER(28),   VANTOREL_POWER(29),   VANTOREL_POWER(30),   VANTOREL_POWER(31),
        VANTOREL_POWER(32),   VANTOREL_POWER(64),   VANTOREL_POWER(96),   VANTOREL_POWER(128),
        VANTOREL_POWER(160),  VANTOREL_POWER(192),  VANTOREL_POWER(224),  VANTOREL_POWER(256),
        VANTOREL_POWER(288),  VANTOREL_POWER(320),  VANTOREL_POWER(352),  VANTOREL_POWER(384),
        VANTOREL_POWER(416),  VANTOREL_POWER(448),  VANTOREL_POWER(480),  VANTOREL_POWER(512),
        VANTOREL_POWER(1024), VANTOREL_POWER(1536), VANTOREL_POWER(2048), VANTOREL_POWER(2560),
        VANTOREL_POWER(3072), VANTOREL_POWER(3584), VANTOREL_POWER(4096), VANTOREL_POWER(4608),
    };
#undef VANTOREL_POWER
    for (const auto& [k, factor] : powers) {
        const std::string power = "1E" + std::to_string(k);
        SCOPED_TRACE(power);
        EXPECT_EQ(ToX87(ParseStrictNumber(power).value), ToX87(factor));
        // Negative exponents divide by the same factor.
        EXPECT_EQ(ToX87(ParseStrictNumber("1E-" + std::to_string(k)).value), ToX87(1 / factor));
    }
#endif
}

TEST(ParseStrictNumber, AppliesTheFactorsInTheirOrder) {
    // 10^4931 = 10^3 * 10^(32*10) * 10^4608: each product rounds on its own.
    Extended expected = 1000;
    // The small factor comes first. The products must stay in this sequence, because another
    // grouping can round to different last bits.
    expected *= Ten320;
    expected *= Ten4608;
    EXPECT_EQ(ToX87(expected), ToX87(X87(0x7FFB, 0xAC23C22116CBF8A3)));
    EXPECT_EQ(ToX87(ParseStrictNumber("1E4931").value), ToX87(expected));
    // Dividing: 7 / 10^33 is 7 / 10 / 10^32.
    EXPECT_EQ(ToX87(ParseStrictNumber("7E-33").value), ToX87(X87(0x3F94, 0x9162624616DB81B5)));
    // The divisions run from left to right, rounding after 7 / 10 and again after the division by
    // 10^32. Writing this as 7 / (10 * Ten32) would be a different calculation.
    EXPECT_EQ(ToX87(ParseStrictNumber("7E-33").value), ToX87(Extended(7) / 10 / Ten32));
}

TEST(ParseStrictNumber, RaisesOverflowBeyondTheExtendedRange) {
    const std::string manyDigits(5000, '9');
    // The texts overflow in different ways: through the exponent (10^4933 is above the largest
    // finite value, about 1.19 * 10^4932), through 5000 digits with no exponent, and through an
    // exponent too long for a 64-bit integer. With "x" after the digits the overflow still wins
    // over reporting an error position.
    for (const std::string& text : {std::string("1E5000"), std::string("1E4933"), manyDigits,
                                    manyDigits + "x", std::string("1E99999999999999999999")}) {
        // Only the first 20 characters are traced, since two of the texts are about 5000
        // characters long.
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_THROW(ParseStrictNumber(text), OverflowError);
    }
    // Underflow is silent.
    EXPECT_EQ(ParseStrictNumber("1E-5000").value, 0);
    // A zero stays zero however large its exponent is, so the overflow check must not look at the
    // exponent alone.
    EXPECT_EQ(ParseStrictNumber("0E99999").value, 0);
}

// --- ParseLocaleNumber -------------------------------------------------------

std::string InvalidMessage(const std::string& text) {
    // Returns the message of the ConvertError, or "accepted", which equals no expected message, so
    // a text that is wrongly accepted fails the caller's comparison. An exception of an unrelated
    // type passes through and fails the test.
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
    // This reader is more lenient than ParseStrictNumber: blanks may follow the number, and an
    // exponent without digits is ignored, so "1E" is 1 here but an error at position 3 there.
    // Leading zeros in the exponent do not count towards its size, as in "1E0000000003". The
    // separator may be longer than one byte.
    const Case cases[] = {
        {"  9.42", ".", P9_42},
        {" 100 ", ".", 100},
        {"5.", ".", 5},
        {".", ".", 0},
        {"-.5", ".", -Pow2(-1)},
        {"1E", ".", 1},
        {"1e+", ".", 1},
        {"2E-3 ", ".", P0_002},
        {"1E500", ".", Ten500},
        {"1E0000000003", ".", 1000},
        {"1e3000", ".", X87(0x66EC, 0xDC724CD44411AF52)}, // 10^24 * 10^416 * 10^2560
        {" 2.8E+0037", ".", P2_8E37},
        {"69,9", ",", P69_9},
        {"1\xD9\xAB"
         "5",
         "\xD9\xAB", 1 + Pow2(-1)}, // Arabic decimal separator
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
    // The separator is strict both ways: "69.9" fails when it is ",", and "1,000" fails when it is
    // ".", so there is no thousands grouping. Blanks are refused inside a number, as in "1 2", and
    // so is a tab in front of it. A value out of range gets the same message as bad syntax.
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
            // Reached only if no exception was thrown; without it an accepted text would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const ConvertError& e) {
            // The message quotes the text untrimmed, so an input of three blanks shows three
            // blanks between the quotes.
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + c.text + "' is not a valid floating point value");
        }
    }
    // Even 5000 digits are quoted in full, and their overflow is reported as an invalid value.
    EXPECT_EQ(InvalidMessage(std::string(5000, '9')),
              "'" + std::string(5000, '9') + "' is not a valid floating point value");
    EXPECT_EQ(InvalidMessage(""), "'' is not a valid floating point value");
}

TEST(ParseLocaleNumber, UsesTheSeparatorLoadNumberSettingsRead) {
    // Every change of source is followed by LoadNumberSettings before the separator is read.
    // ParseLocaleNumber without a separator argument then uses the loaded one, so "69,9" is read
    // and "69.9" is refused.
    SetDecimalSeparatorSource([] { return std::string(","); });
    LoadNumberSettings();
    EXPECT_EQ(DecimalSeparator(), ",");
    EXPECT_EQ(ParseLocaleNumber("69,9"), P69_9);
    EXPECT_THROW(ParseLocaleNumber("69.9"), ConvertError);

    // No answer, or none at all, means ".".
    SetDecimalSeparatorSource([] { return std::string(); });
    LoadNumberSettings();
    EXPECT_EQ(DecimalSeparator(), ".");
    // The null source also restores the default for tests that run later in this process, because
    // the setting outlives the test.
    SetDecimalSeparatorSource(nullptr);
    LoadNumberSettings();
    EXPECT_EQ(DecimalSeparator(), ".");
    EXPECT_EQ(ParseLocaleNumber("69.9"), P69_9);
}

// --- FormatFixed -------------------------------------------------------------

TEST(FormatFixed, WritesWidthSixWithTwoDecimals) {
    struct Case {
        Extended value;
        const char* text;
    };
    // Rounding works on decimal digits, not on the exact binary value: the number stored for 0.005
    // lies slightly below it, yet it prints as 0.01. A negative value that rounds to zero keeps
    // its sign, as in " -0.00". In scientific form a carry moves the exponent: 9.96e37 would be
    // 10.0E+0037 and becomes 1.0E+0038.
    const Case cases[] = {
        {X87(0x4007, 0x8D40000000000000) / 30, "  9.42"}, // 282.5 / 30,
        {Pow2(-1), "  0.50"},
        {X87(0x4002, 0xC5851EB851EB851F), " 12.35"},  // 12.345,
        {X87(0x4005, 0xF6E978D4FDF3B646), "123.46"},  // 123.456,
        {X87(0x3FF7, 0xA3D70A3D70A3D70A), "  0.01"},  // 0.005,
        {X87(0x3FF7, 0x83126E978D4FDF3B), "  0.00"},  // 0.004,
        {X87(0x4007, 0x8D40000000000000), "282.50"},  // 282.5,
        {X87(0x4009, 0x8BCCCCCCCCCCCCCD), "1118.40"}, // 1118.4,
        {X87(0x4009, 0x9A50000000000000), "1234.50"}, // 1234.5,
        {X87(0xBFF5, 0x83126E978D4FDF3B), " -0.00"},  // -0.001,
        {X87(0x4002, 0x9FFBE76C8B439581), " 10.00"},  // 9.999,
        {X87(0x3FFE, 0xFFBE76C8B4395810), "  1.00"},  // 0.999,
        {0, "  0.00"},
        {16, " 16.00"},
        {X87(0xC001, 0xB2E147AE147AE148), " -5.59"}, // -5.59,
        {100, "100.00"},
        {X87(0x4041, 0xAD78EBC5AC620000), "100000000000000000000.00"}, // 1e20,
        {X87(0x407D, 0xFFC99E3C66FD68D2), " 1.7E+0038"},               // 1.7e38,
        {X87(0xC07D, 0xFFC99E3C66FD68D2), "-1.7E+0038"},               // -1.7e38,
        {X87(0x407D, 0x95DC86451ED31CE3), " 1.0E+0038"},               // 9.96e37,
        {Pow2(120), " 1.3E+0036"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatFixed(c.value, 6, 2), c.text);
    }
}

TEST(FormatFixed, SwitchesToScientificFormAt2To120) {
    // The exponent 0x4076 is 0x3FFF + 119 and all significand bits are set, which makes this the
    // last extended number before 2^120.
    const Extended below = X87(0x4076, 0xFFFFFFFFFFFFFFFF); // just under 2^120
    const std::string fixed = FormatFixed(below, 6, 2);
    EXPECT_EQ(fixed.find('E'), std::string::npos);
    EXPECT_EQ(fixed.size(), 37u + 3u); // 37 integer digits, ".", two decimals
    // Divided by 10^35 the value is 13.29..., so 18 digits plus the carry
    // digit are significant and the remaining 18 integer digits are zeros.
    EXPECT_EQ(fixed.substr(0, 5), "13292");
    // The 19 leading digits fill indexes 0 to 18, so the zeros start at 19. With 18 zeros and
    // ".00" the length is 19 + 18 + 3 = 40, as checked above.
    EXPECT_EQ(fixed.substr(19), std::string(18, '0') + ".00");
    EXPECT_NE(FormatFixed(Pow2(120), 6, 2).find('E'), std::string::npos);
}

TEST(FormatFixed, PadsToTheWidthButNeverCuts) {
    EXPECT_EQ(FormatFixed(1, 10, 2), "      1.00");
    EXPECT_EQ(FormatFixed(X87(0x400F, 0xF12064FDF3B645A2), 2, 2), "123456.79"); // 123456.789
    // A width of 1000 yields 255 characters, so padding stops there.
    EXPECT_EQ(FormatFixed(1, 1000, 2).size(), 255u);
}

} // namespace
