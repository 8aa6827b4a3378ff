/*
 * Checks the six-byte Real6 form of Extended values: exact bytes for known numbers, rounding to 40
 * significant bits, a silent flush to zero below the range and OverflowError above it. Values go
 * in through FromExtended and come back through ToExtended. Edge inputs are built from powers of
 * two, which keeps them exact, so results are compared without a tolerance.
 */
#include "core/Real6.h"

#include "core/Errors.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using vantorel::Extended;
using vantorel::OverflowError;
using vantorel::Real6;

namespace {

// A value just above or below a power of two, exactly.
Extended Pow2(int e) {
    return std::ldexp(1.0L, e);
}

TEST(Real6, KnownValuesHaveTheirBytesAndComeBackExactly) {
    struct Case {
        Extended value;
        Real6::Bytes bytes;
    };
    const Case cases[] = {
        {1.0L, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {-1.0L, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
        {0.5L, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {10.0L, {0x84, 0x00, 0x00, 0x00, 0x00, 0x20}},
        {282.5L, {0x89, 0x00, 0x00, 0x00, 0x40, 0x0D}},
        {-1118.0L, {0x8B, 0x00, 0x00, 0x00, 0xC0, 0x8B}},
        {Pow2(126) * (2 - Pow2(-39)), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}, // largest
        {Pow2(-128), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},                  // smallest
        {0.0L, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        const Real6 stored = Real6::FromExtended(c.value);
        // The bytes are checked as well as the round trip, because matching mistakes in the two
        // conversions would cancel out.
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
    // A half here is 2^-40. Ties to even would turn 1 + 2^-40 into 1, but 1 + 2^-39 is expected.
    // The last row shows that the range is judged after rounding: 2^-129 * (2 - 2^-40) carries up
    // to 2^-128 and is kept.
    const Case cases[] = {
        {1 + lastPlace / 2, 1 + lastPlace},                 // a half rounds up
        {-(1 + lastPlace / 2), -(1 + lastPlace)},           // ... away from zero
        {1 + lastPlace / 2 - Pow2(-63), 1},                 // just under a half rounds down
        {1 + lastPlace + lastPlace / 2, 1 + 2 * lastPlace}, // no ties-to-even
        {2 - lastPlace / 2, 2},                             // carry into the exponent
        {Pow2(-129) * (2 - lastPlace / 2), Pow2(-128)},     // carry lifts a tiny value into range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.in));
        EXPECT_EQ(Real6::FromExtended(c.in).ToExtended(), c.out);
    }
}

TEST(Real6, TinyValuesFlushSilentlyToZero) {
    // 2^-129 * (2 - 2^-39) already fits 40 bits, so no carry lifts it to 2^-128 and it becomes
    // zero.
    for (Extended tiny : {Pow2(-129), Pow2(-129) * (2 - Pow2(-39)), 1e-39L, -1e-39L,
                          std::numeric_limits<Extended>::denorm_min(), -0.0L}) {
        SCOPED_TRACE(static_cast<double>(tiny));
        const Real6 stored = Real6::FromExtended(tiny);
        EXPECT_EQ(stored.bytes(), Real6::Bytes{});
        EXPECT_EQ(stored.ToExtended(), 0.0L);
        // -0.0 equals 0.0, so only signbit shows that the sign is dropped too.
        EXPECT_FALSE(std::signbit(stored.ToExtended()));
    }
}

TEST(Real6, OutOfRangeRaisesFloatingPointOverflow) {
    const Extended inf = std::numeric_limits<Extended>::infinity();
    // 2^126 * (2 - 2^-40) lies below 2^127 but rounds up to it, and so overflows. NaN raises the
    // same error as the infinities.
    for (Extended huge : {1e39L, -1e39L, Pow2(127), Pow2(126) * (2 - Pow2(-40)), inf, -inf,
                          std::numeric_limits<Extended>::quiet_NaN()}) {
        SCOPED_TRACE(static_cast<double>(huge));
        try {
            Real6::FromExtended(huge);
            ADD_FAILURE() << "no OverflowError";
        } catch (const OverflowError& e) {
            EXPECT_STREQ(e.what(), "Floating point overflow");
        }
    }
}

} // namespace
