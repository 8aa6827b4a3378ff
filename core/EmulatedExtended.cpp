#include "EmulatedExtended.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mpfr.h>

namespace vantorel {

namespace {

constexpr mpfr_prec_t Precision = 64;
constexpr int Limbs = (Precision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
static_assert(GMP_NUMB_BITS == 64 || GMP_NUMB_BITS == 32, "MPFR limbs of 32 or 64 bits");

// MPFR's value is 0.m * 2^exp with m in [1/2, 1): the x87 exponent field e of a
// normal number is exp + 16382. The smallest subnormal, 2^-16445, has
// exp -16444; the largest finite number is just below 2^16384.
constexpr mpfr_exp_t ExponentOffset = X87Bias - 1;
constexpr mpfr_exp_t Emin = -16444;
constexpr mpfr_exp_t Emax = 16384;

// The exponent range of x87 extended for the life of one operation. MPFR's
// range and flags are its own per thread; whatever they were is put back, so
// no other user of MPFR in the process sees a change.
class X87Range {
public:
    X87Range() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()), flags_(mpfr_flags_save()) {
        mpfr_set_emin(Emin);
        mpfr_set_emax(Emax);
    }
    ~X87Range() {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
        mpfr_flags_restore(flags_, MPFR_FLAGS_ALL);
    }
    X87Range(const X87Range&) = delete;
    X87Range& operator=(const X87Range&) = delete;

private:
    mpfr_exp_t emin_;
    mpfr_exp_t emax_;
    mpfr_flags_t flags_;
};

// An MPFR number over a significand on the stack (MPFR's custom interface).
class Number {
public:
    Number() {
        mpfr_custom_init(limbs_, Precision);
        mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, Precision, limbs_);
    }
    explicit Number(X87Bits bits) {
        mpfr_custom_init(limbs_, Precision);
        const bool negative = (bits.signExponent & X87SignBit) != 0;
        const int exponent = bits.signExponent & X87ExponentMask;
        const int sign = negative ? -1 : 1;
        std::uint64_t significand = bits.significand;
        if (exponent == X87ExponentMask) {
            const bool inf = significand == X87IntegerBit;
            mpfr_custom_init_set(value_, sign * (inf ? MPFR_INF_KIND : MPFR_NAN_KIND), 0, Precision,
                                 limbs_);
            return;
        }
        if (significand == 0) {
            mpfr_custom_init_set(value_, sign * MPFR_ZERO_KIND, 0, Precision, limbs_);
            return;
        }
        // A subnormal (exponent 0) is significand * 2^-16445, as if its
        // exponent were 1; normalise it so that its top bit is set.
        mpfr_exp_t exp = (exponent == 0 ? 1 : exponent) - ExponentOffset;
        const int shift = std::countl_zero(significand);
        significand <<= shift;
        exp -= shift;
        SetLimbs(significand);
        mpfr_custom_init_set(value_, sign * MPFR_REGULAR_KIND, exp, Precision, limbs_);
    }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;

    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }

    X87Bits Bits() const {
        X87Bits bits;
        if (mpfr_signbit(value_)) {
            bits.signExponent = X87SignBit;
        }
        // The kind carries the sign of the value; only the kind matters here.
        switch (std::abs(mpfr_custom_get_kind(value_))) {
        case MPFR_NAN_KIND:
            // The x87 default NaN, the "real indefinite".
            bits.signExponent |= X87ExponentMask;
            bits.significand = X87IntegerBit | (X87IntegerBit >> 1);
            return bits;
        case MPFR_INF_KIND:
            bits.signExponent |= X87ExponentMask;
            bits.significand = X87IntegerBit;
            return bits;
        case MPFR_ZERO_KIND:
            return bits;
        default:
            break;
        }
        const mpfr_exp_t exponent = mpfr_custom_get_exp(value_) + ExponentOffset;
        std::uint64_t significand = GetLimbs();
        if (exponent >= 1) {
            bits.signExponent |= static_cast<std::uint16_t>(exponent);
            bits.significand = significand;
        } else {
            // Subnormal: the bits below 2^-16445 are zero after
            // mpfr_subnormalize, so the shift drops nothing.
            bits.significand = significand >> (1 - exponent);
        }
        return bits;
    }

private:
    void SetLimbs(std::uint64_t significand) {
        if constexpr (Limbs == 1) {
            limbs_[0] = static_cast<mp_limb_t>(significand);
        } else {
            limbs_[0] = static_cast<mp_limb_t>(significand & 0xFFFFFFFFu);
            limbs_[Limbs - 1] = static_cast<mp_limb_t>(significand >> 32);
        }
    }
    std::uint64_t GetLimbs() const {
        const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(value_));
        if constexpr (Limbs == 1) {
            return limbs[0];
        } else {
            return (std::uint64_t{limbs[Limbs - 1]} << 32) | limbs[0];
        }
    }

    mp_limb_t limbs_[Limbs];
    mpfr_t value_;
};

// a op b, rounded once to the x87 format: first to 64 bits within the range,
// then, when the result is subnormal, to its fewer bits (mpfr_subnormalize
// takes the first rounding's direction into account, so no value is rounded
// twice).
template <typename Op> EmulatedExtended Apply(EmulatedExtended a, EmulatedExtended b, Op op) {
    const X87Range range;
    const Number x(a.Bits());
    const Number y(b.Bits());
    Number r;
    const int inexact = op(r.get(), x.get(), y.get(), MPFR_RNDN);
    mpfr_subnormalize(r.get(), inexact, MPFR_RNDN);
    return EmulatedExtended::FromBits(r.Bits());
}

} // namespace

EmulatedExtended operator+(EmulatedExtended a, EmulatedExtended b) {
    return Apply(a, b, mpfr_add);
}
EmulatedExtended operator-(EmulatedExtended a, EmulatedExtended b) {
    return Apply(a, b, mpfr_sub);
}
EmulatedExtended operator*(EmulatedExtended a, EmulatedExtended b) {
    return Apply(a, b, mpfr_mul);
}
EmulatedExtended operator/(EmulatedExtended a, EmulatedExtended b) {
    return Apply(a, b, mpfr_div);
}

EmulatedExtended RoundToInteger(EmulatedExtended v) {
    const X87Range range;
    const Number x(v.Bits());
    Number r;
    // An integer of up to 64 bits fits the precision exactly; anything larger
    // is an integer already.
    mpfr_rint(r.get(), x.get(), MPFR_RNDN);
    return EmulatedExtended::FromBits(r.Bits());
}

int ILogB(EmulatedExtended v) {
    // A NaN and zero give what x86 gives (its FP_ILOGBNAN and FP_ILOGB0 are
    // both INT_MIN), so that every target reads them alike; elsewhere glibc's
    // are INT_MAX and -INT_MAX.
    if (v.IsNaN()) {
        return INT_MIN;
    }
    if (v.IsInf()) {
        return INT_MAX;
    }
    if (v.IsZero()) {
        return INT_MIN;
    }
    const X87Bits bits = v.Bits();
    const int exponent = bits.signExponent & X87ExponentMask;
    if (exponent != 0) {
        return exponent - X87Bias;
    }
    return 63 - std::countl_zero(bits.significand) + 1 - X87Bias - 63;
}

std::uint64_t TruncateToUInt64(EmulatedExtended v) {
    const X87Bits bits = v.Bits();
    const int power = (bits.signExponent & X87ExponentMask) - X87Bias;
    if (power < 0) {
        return 0;
    }
    return bits.significand >> (63 - power);
}

} // namespace vantorel
