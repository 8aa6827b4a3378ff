// What the emulated arithmetic owes the rest of the process: MPFR's exponent
// range and flags are per thread and shared with any other user of MPFR, so
// an operation leaves them as it found them, and its result does not depend
// on them.

#include "core/EmulatedExtended.h"

#include <gtest/gtest.h>
#include <mpfr.h>

using vantorel::EmulatedExtended;
using vantorel::X87Bits;
using vantorel::X87IntegerBit;

namespace {

class CallersRange : public ::testing::Test {
protected:
    void SetUp() override {
        mpfr_set_emin(-1000);
        mpfr_set_emax(1000);
        mpfr_clear_flags();
    }
    void TearDown() override {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
        mpfr_flags_restore(flags_, MPFR_FLAGS_ALL);
    }

private:
    mpfr_exp_t emin_ = mpfr_get_emin();
    mpfr_exp_t emax_ = mpfr_get_emax();
    mpfr_flags_t flags_ = mpfr_flags_save();
};

TEST_F(CallersRange, IsLeftAsItWasAndDoesNotChangeResults) {
    // Inexact, and far outside the caller's range: the smallest normal
    // number divided by 3 is a subnormal, 2^16383 * 2 overflows.
    const EmulatedExtended smallest = EmulatedExtended::FromBits({0x0001, X87IntegerBit});
    const EmulatedExtended third = smallest / 3;
    const EmulatedExtended infinity = EmulatedExtended::FromBits({0x7FFE, X87IntegerBit}) * 2;
    const EmulatedExtended rounded = RoundToInteger(EmulatedExtended(5) / 2);
    EXPECT_EQ(mpfr_get_emin(), -1000);
    EXPECT_EQ(mpfr_get_emax(), 1000);
    EXPECT_EQ(mpfr_flags_save(), 0u);
    EXPECT_EQ(third.Bits(), (X87Bits{0x0000, 0x2AAAAAAAAAAAAAAB}));
    EXPECT_EQ(infinity.Bits(), (X87Bits{0x7FFF, X87IntegerBit}));
    EXPECT_EQ(rounded.Bits(), EmulatedExtended(2).Bits());
}

} // namespace
