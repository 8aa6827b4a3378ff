#include "Real6.h"

#include "Errors.h"

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

namespace {

constexpr int Bias = 129;
constexpr int FractionBits = 39;
constexpr std::uint64_t FractionMask = (std::uint64_t{1} << FractionBits) - 1;

} // namespace

Real6 Real6::FromExtended(Extended value) {
    if (!IsFinite(value)) {
        throw OverflowError();
    }
    if (value == 0) {
        return Real6();
    }
    const X87Bits bits = ToX87(value);
    const bool negative = (bits.signExponent & X87SignBit) != 0;
    const int exponent = bits.signExponent & X87ExponentMask;
    if (exponent == 0) {
        // A subnormal extended number is far below 2^-128.
        return Real6();
    }

    // value = significand / 2^63 * 2^power, significand's top bit set.
    int power = exponent - X87Bias;
    std::uint64_t kept = bits.significand >> 24; // the top 40 bits
    if ((bits.significand >> 23) & 1) {
        ++kept; // halves round away from zero
        if (kept >> 40) {
            kept >>= 1;
            ++power;
        }
    }

    const int biased = power + Bias;
    if (biased <= 0) {
        return Real6();
    }
    if (biased > 255) {
        throw OverflowError();
    }

    Bytes bytes{};
    bytes[0] = static_cast<std::uint8_t>(biased);
    const std::uint64_t fraction = kept & FractionMask;
    for (int i = 0; i < 5; ++i) {
        bytes[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
    }
    if (negative) {
        bytes[5] |= 0x80;
    }
    return Real6(bytes);
}

Extended Real6::ToExtended() const {
    if (bytes_[0] == 0) {
        return 0;
    }
    std::uint64_t fraction = 0;
    for (int i = 0; i < 5; ++i) {
        fraction |= std::uint64_t{bytes_[1 + i]} << (8 * i);
    }
    fraction &= FractionMask;
    // Every Real6 is a normal extended number: the integer bit, the 39
    // fraction bits at the top of the significand, the exponent rebiased.
    std::uint16_t signExponent = static_cast<std::uint16_t>(bytes_[0] - Bias + X87Bias);
    if (bytes_[5] & 0x80) {
        signExponent |= X87SignBit;
    }
    return FromX87(signExponent, X87IntegerBit | (fraction << 24));
}

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
