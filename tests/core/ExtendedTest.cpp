// The core's Extended type as the core uses it, whichever arithmetic it was
// built with: values by their bits, the operations at their edges, and (on
// x86) the constants against the x87 compiler's own literals.

#include "core/Extended.h"

#include "core/Convert.h"
#include "tests/support/X87Testing.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

TEST(Extended, ConstantsAreTheX87NumbersNearestToThem) {
#if VANTOREL_EXTENDED_EMULATED
    GTEST_SKIP() << "needs native x87 long double literals";
#else
    using namespace ConvertConstants;
    EXPECT_EQ(ToX87(Factor), ToX87(282.5L));
    EXPECT_EQ(ToX87(ReciprocalFactor), ToX87(1.0L / 282.5L));
    EXPECT_EQ(ToX87(CostFactor), ToX87(1.6e-4L));
    EXPECT_EQ(ToX87(One), ToX87(1.0L));
    EXPECT_EQ(ToX87(Floor), ToX87(0.0L));
    EXPECT_EQ(ToX87(X87Infinity), ToX87(HUGE_VALL));
#endif
}

TEST(Extended, BitsRoundTripWithoutChange) {
    const X87Bits patterns[] = {
        {0x3FFF, 0x8000000000000000}, // 1
        {0xBFFF, 0x8000000000000000}, // -1
        {0x0000, 0x0000000000000001}, // the smallest subnormal
        {0x0000, 0x7FFFFFFFFFFFFFFF}, // the largest subnormal
        {0x0001, 0x8000000000000000}, // the smallest normal
        {0x7FFE, 0xFFFFFFFFFFFFFFFF}, // the largest finite
        {0x8000, 0x0000000000000000}, // -0
        {0xFFFF, 0x8000000000000000}, // -infinity
    };
    for (const X87Bits& bits : patterns) {
        SCOPED_TRACE(Hex(bits));
        EXPECT_EQ(ToX87(FromX87(bits.signExponent, bits.significand)), bits);
    }
    EXPECT_EQ(ToX87(Extended(10)), (X87Bits{0x4002, 0xA000000000000000}));
    EXPECT_EQ(ToX87(Extended(-3)), (X87Bits{0xC000, 0xC000000000000000}));
    EXPECT_EQ(ToX87(Extended(INT_MIN)), (X87Bits{0xC01E, 0x8000000000000000}));
}

TEST(Extended, RoundsTiesToEvenAndKeepsSubnormals) {
    const Extended one = 1;
    const Extended ulp = Pow2(-63); // one unit in the last place of 1.x
    struct Case {
        Extended got;
        X87Bits want;
    };
    const Case cases[] = {
        {one + ulp / 2, {0x3FFF, 0x8000000000000000}},                // tie: down to even
        {(one + ulp) + ulp / 2, {0x3FFF, 0x8000000000000002}},        // tie: up to even
        {one + (ulp / 2 + Pow2(-100)), {0x3FFF, 0x8000000000000001}}, // above the tie: up
        {one - Pow2(-65), {0x3FFF, 0x8000000000000000}},              // tie below 1: up to even
        {DenormMin() / 2, {0x0000, 0}},                               // tie to even: zero
        {DenormMin() * 3 / 2, {0x0000, 2}},                           // 1.5 ulp: to even, 2
        {-(DenormMin() / 2), {0x8000, 0}},                            // a signed zero
        {Pow2(-16382) / 2, {0x0000, 0x4000000000000000}},             // exact subnormal
        {Pow2(16383) * 2, {0x7FFF, 0x8000000000000000}},              // overflow
        {Extended(1) / 3, {0x3FFD, 0xAAAAAAAAAAAAAAAB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.want));
        EXPECT_EQ(ToX87(c.got), c.want);
    }
}

TEST(Extended, ClassifiesComparesAndRounds) {
    const Extended nan = QuietNaN();
    EXPECT_TRUE(IsNaN(nan));
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan < 1 || nan > 1 || nan <= 1 || nan >= 1);
    EXPECT_TRUE(IsInf(-Infinity()));
    EXPECT_FALSE(IsFinite(Infinity()));
    EXPECT_TRUE(IsFinite(DenormMin()));
    EXPECT_TRUE(NegativeZero() == 0);
    EXPECT_TRUE(SignBit(NegativeZero()));
    EXPECT_TRUE(DenormMin() > 0 && -DenormMin() < 0 && DenormMin() < Pow2(-16382));
    EXPECT_TRUE(-Extended(2) < -1);
    EXPECT_EQ(ToX87(Abs(Extended(-5))), ToX87(Extended(5)));
    EXPECT_EQ(ILogB(Extended(10)), 3);
    EXPECT_EQ(ILogB(DenormMin()), -16445);
    EXPECT_EQ(ILogB(Pow2(-16382) / 4), -16384);
    EXPECT_EQ(ToX87(RoundToInteger(Extended(5) / 2)), ToX87(Extended(2)));
    EXPECT_EQ(ToX87(RoundToInteger(Extended(7) / 2)), ToX87(Extended(4)));
    EXPECT_EQ(ToX87(RoundToInteger(-Pow2(-2))), ToX87(NegativeZero()));
    EXPECT_EQ(TruncateToUInt64(X87(0x403E, 0xFFFFFFFFFFFFFFFF)), 0xFFFFFFFFFFFFFFFFu);
    EXPECT_EQ(TruncateToUInt64(Extended(7) / 2), 3u);
}

} // namespace
