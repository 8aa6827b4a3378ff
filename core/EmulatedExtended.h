#pragma once

// x87 extended arithmetic for machines whose long double is something else
// (binary128 on arm64, riscv64 and s390x, double-double on ppc64el, double on
// armhf). A value holds the x87 bits themselves; each addition, subtraction,
// multiplication, division and rounding to an integer runs on GNU MPFR at a
// precision of 64 bits within the x87 exponent range (subnormals included),
// rounding to nearest with ties to even, so its result has the very bits an
// x87 unit gives. Negation, comparisons, classification, magnitude, binary
// exponent and the conversion to an integer read the bits directly. A value
// is its 10 bytes and holds no memory: MPFR works on copies of them on the
// stack (its custom interface).
//
// NaNs are NaNs: their sign and payload are not those an x87 unit would give
// (nothing here tells one NaN from another). Only the encodings an x87 unit
// produces are expected; the ones it rejects as invalid operands
// (unnormals, pseudo-denormals) are not.

#include "X87Bits.h"

#include <bit>
#include <compare>
#include <cstdint>
#include <utility>

namespace vantorel {

class EmulatedExtended {
public:
    constexpr EmulatedExtended() = default; // +0
    // Exact: every int is an extended number.
    constexpr EmulatedExtended(int value) : bits_(FromInteger(value)) {} // NOLINT: as long double
    // A floating-point literal would be the target's own format, rounded
    // already (and would silently become an int otherwise): say the bits.
    EmulatedExtended(float) = delete;
    EmulatedExtended(double) = delete;
    EmulatedExtended(long double) = delete;

    static constexpr EmulatedExtended FromBits(X87Bits bits) {
        EmulatedExtended v;
        v.bits_ = bits;
        return v;
    }
    constexpr X87Bits Bits() const { return bits_; }

    friend EmulatedExtended operator+(EmulatedExtended a, EmulatedExtended b);
    friend EmulatedExtended operator-(EmulatedExtended a, EmulatedExtended b);
    friend EmulatedExtended operator*(EmulatedExtended a, EmulatedExtended b);
    friend EmulatedExtended operator/(EmulatedExtended a, EmulatedExtended b);
    EmulatedExtended& operator+=(EmulatedExtended b) { return *this = *this + b; }
    EmulatedExtended& operator-=(EmulatedExtended b) { return *this = *this - b; }
    EmulatedExtended& operator*=(EmulatedExtended b) { return *this = *this * b; }
    EmulatedExtended& operator/=(EmulatedExtended b) { return *this = *this / b; }

    // Exact, as fchs: flips the sign of zeros, infinities and NaNs too.
    friend constexpr EmulatedExtended operator-(EmulatedExtended a) {
        a.bits_.signExponent ^= X87SignBit;
        return a;
    }

    friend constexpr bool operator==(EmulatedExtended a, EmulatedExtended b) {
        return (a <=> b) == 0;
    }
    // NaNs are unordered; the two zeros are equal.
    friend constexpr std::partial_ordering operator<=>(EmulatedExtended a, EmulatedExtended b) {
        if (a.IsNaN() || b.IsNaN()) {
            return std::partial_ordering::unordered;
        }
        if (a.IsZero() && b.IsZero()) {
            return std::partial_ordering::equivalent;
        }
        const bool negativeA = a.bits_.signExponent & X87SignBit;
        const bool negativeB = b.bits_.signExponent & X87SignBit;
        if (negativeA != negativeB) {
            return negativeA ? std::partial_ordering::less : std::partial_ordering::greater;
        }
        // Same sign: the magnitudes order as (exponent, significand), the
        // subnormals (exponent 0, no integer bit) below every normal number.
        const auto magnitude = [](const X87Bits& x) {
            return std::pair{x.signExponent & X87ExponentMask, x.significand};
        };
        const auto order = magnitude(a.bits_) <=> magnitude(b.bits_);
        if (order == 0) {
            return std::partial_ordering::equivalent;
        }
        return (order < 0) != negativeA ? std::partial_ordering::less
                                        : std::partial_ordering::greater;
    }

    constexpr bool IsNaN() const {
        return Exponent() == X87ExponentMask && bits_.significand != X87IntegerBit;
    }
    constexpr bool IsInf() const {
        return Exponent() == X87ExponentMask && bits_.significand == X87IntegerBit;
    }
    constexpr bool IsFinite() const { return Exponent() != X87ExponentMask; }
    constexpr bool IsZero() const { return Exponent() == 0 && bits_.significand == 0; }
    constexpr bool SignBit() const { return (bits_.signExponent & X87SignBit) != 0; }

private:
    constexpr int Exponent() const { return bits_.signExponent & X87ExponentMask; }

    static constexpr X87Bits FromInteger(int value) {
        if (value == 0) {
            return {};
        }
        const bool negative = value < 0;
        const std::uint64_t magnitude =
            negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        const int shift = std::countl_zero(magnitude);
        X87Bits bits;
        bits.signExponent = static_cast<std::uint16_t>(X87Bias + 63 - shift);
        if (negative) {
            bits.signExponent |= X87SignBit;
        }
        bits.significand = magnitude << shift;
        return bits;
    }

    X87Bits bits_{};
};

inline constexpr bool IsNaN(EmulatedExtended v) {
    return v.IsNaN();
}
inline constexpr bool IsInf(EmulatedExtended v) {
    return v.IsInf();
}
inline constexpr bool IsFinite(EmulatedExtended v) {
    return v.IsFinite();
}
inline constexpr bool SignBit(EmulatedExtended v) {
    return v.SignBit();
}
inline constexpr EmulatedExtended Abs(EmulatedExtended v) {
    X87Bits bits = v.Bits();
    bits.signExponent &= X87ExponentMask;
    return EmulatedExtended::FromBits(bits);
}
// As ilogb on x86: the binary exponent of a finite non-zero value
// (subnormals included), INT_MIN for zeros and NaNs, INT_MAX for infinities.
int ILogB(EmulatedExtended v);
// As rint with the rounding mode left at round to nearest: ties to even.
EmulatedExtended RoundToInteger(EmulatedExtended v);
// As a cast: truncates toward zero; the value must lie in [0, 2^64).
std::uint64_t TruncateToUInt64(EmulatedExtended v);

} // namespace vantorel
