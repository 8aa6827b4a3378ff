#include "Real6.h"

#include "Errors.h"

#include <cmath>
#include <cstring>

namespace vantorel {

namespace {

constexpr int Bias = 129;
constexpr int FractionBits = 39;
constexpr std::uint64_t FractionMask = (std::uint64_t{1} << FractionBits) - 1;

// The x87 extended format in memory: a 64-bit significand with an explicit
// integer bit, then 15 exponent bits (bias 16383) under the sign bit.
struct ExtendedBits {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
};

ExtendedBits BitsOf(Extended value) {
    ExtendedBits bits{};
    std::memcpy(&bits.significand, &value, sizeof bits.significand);
    std::memcpy(&bits.signAndExponent, reinterpret_cast<const unsigned char*>(&value) + 8,
                sizeof bits.signAndExponent);
    return bits;
}

} // namespace

Real6 Real6::FromExtended(Extended value) {
    if (!std::isfinite(value)) {
        throw OverflowError();
    }
    if (value == 0) {
        return Real6();
    }
    const ExtendedBits bits = BitsOf(value);
    const bool negative = (bits.signAndExponent & 0x8000) != 0;
    const int exponent = bits.signAndExponent & 0x7FFF;
    if (exponent == 0) {
        // A subnormal extended number is far below 2^-128.
        return Real6();
    }

    // value = significand / 2^63 * 2^power, significand's top bit set.
    int power = exponent - 16383;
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
    ExtendedBits bits{};
    bits.significand = (std::uint64_t{1} << 63) | (fraction << 24);
    bits.signAndExponent = static_cast<std::uint16_t>(bytes_[0] - Bias + 16383);
    if (bytes_[5] & 0x80) {
        bits.signAndExponent |= 0x8000;
    }
    Extended value = 0;
    std::memcpy(&value, &bits.significand, sizeof bits.significand);
    std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &bits.signAndExponent,
                sizeof bits.signAndExponent);
    return value;
}

} // namespace vantorel
