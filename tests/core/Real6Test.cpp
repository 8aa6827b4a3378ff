/*
 * Checks the six-byte Real6 format in both directions: exact byte patterns, rounding from the
 * extended type, and what happens at both ends of its range. FromExtended rounds and checks the
 * range, bytes and FromBytes expose the stored form, and ToExtended converts back. Values that are
 * too small become zero silently, while values that are too large throw.
 */
#include "core/Real6.h"

#include "core/Errors.h"
#include "tests/support/X87Testing.h"

#include <gtest/gtest.h>

using namespace vantorel::testing;
using vantorel::Extended;
using vantorel::OverflowError;
using vantorel::Real6;
using vantorel::ToX87;

namespace {

// 10^39 and 10^-39, the nearest extended numbers.
const Extended Ten39 = X87(0x4080, 0xBC143FA4E250EB31);
const Extended TenMinus39 = X87(0x3F7D, 0xAE397D8AA96C1B78);

TEST(Real6, KnownValuesHaveTheirBytesAndComeBackExactly) {
    struct Case {
        Extended value;
        Real6::Bytes bytes;
    };
    // The first byte is the exponent plus 129, the other five hold the fraction from low to high,
    // and the top bit of the last one is the sign. 282.5 is 1.103515625 * 2^8: 8 + 129 = 0x89, and
    // 0.103515625 * 128 = 13.25 gives 0x0D and then 0x40.
    const Case cases[] = {
        {1, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {-1, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
        {Pow2(-1), {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {10, {0x84, 0x00, 0x00, 0x00, 0x00, 0x20}},
        {X87(0x4007, 0x8D40000000000000), {0x89, 0x00, 0x00, 0x00, 0x40, 0x0D}}, // 282.5
        {-1118, {0x8B, 0x00, 0x00, 0x00, 0xC0, 0x8B}},
        {Pow2(126) * (2 - Pow2(-39)), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}, // largest
        {Pow2(-128), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},                  // smallest
        {0, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.value));
        const Real6 stored = Real6::FromExtended(c.value);
        EXPECT_EQ(stored.bytes(), c.bytes);
        EXPECT_EQ(stored.ToExtended(), c.value);
        EXPECT_EQ(Real6::FromBytes(c.bytes).ToExtended(), c.value);
    }
}

TEST(Real6, CutsTo40BitsWithHalvesAwayFromZero) {
    const Extended lastPlace = Pow2(-39); // one unit in the last kept place of 1.x
    struct Case {
        Extended in, out;
    };
    // The carry cases matter most: 2 - 2^-40 needs one bit too many and rounds up to 2, and the
    // same significand at 2^-129 reaches 2^-128, the smallest value stored. The range check
    // therefore has to follow the rounding.
    const Case cases[] = {
        {1 + lastPlace / 2, 1 + lastPlace},                 // a half rounds up
        {-(1 + lastPlace / 2), -(1 + lastPlace)},           // ... away from zero
        {1 + lastPlace / 2 - Pow2(-63), 1},                 // just under a half rounds down
        {1 + lastPlace + lastPlace / 2, 1 + 2 * lastPlace}, // no ties-to-even
        {2 - lastPlace / 2, 2},                             // carry into the exponent
        {Pow2(-129) * (2 - lastPlace / 2), Pow2(-128)},     // carry lifts a tiny value into range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.in));
        EXPECT_EQ(Real6::FromExtended(c.in).ToExtended(), c.out);
    }
}

TEST(Real6, TinyValuesFlushSilentlyToZero) {
    // The second value already fits in 40 bits, so no carry lifts it to 2^-128 and it is flushed.
    for (Extended tiny : {Pow2(-129), Pow2(-129) * (2 - Pow2(-39)), TenMinus39, -TenMinus39,
                          DenormMin(), NegativeZero()}) {
        SCOPED_TRACE(Hex(tiny));
        const Real6 stored = Real6::FromExtended(tiny);
        EXPECT_EQ(stored.bytes(), Real6::Bytes{});
        // Compared by bits because -0 equals +0 by value.
        EXPECT_EQ(ToX87(stored.ToExtended()), vantorel::X87Bits{}); // +0
    }
}

TEST(Real6, OutOfRangeRaisesFloatingPointOverflow) {
    const Extended inf = Infinity();
    // 2^126 * (2 - 2^-40) is below 2^127 but rounds up to it, and so overflows. NaN takes the same
    // path as infinity.
    for (Extended huge :
         {Ten39, -Ten39, Pow2(127), Pow2(126) * (2 - Pow2(-40)), inf, -inf, QuietNaN()}) {
        SCOPED_TRACE(Hex(huge));
        try {
            Real6::FromExtended(huge);
            ADD_FAILURE() << "no OverflowError";
        } catch (const OverflowError& e) {
            EXPECT_STREQ(e.what(), "Floating point overflow");
        }
    }
}

} // namespace
