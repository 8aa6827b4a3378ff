#pragma once

// The x87 extended format as numbers, independent of any machine's layout:
// the sign above a 15-bit exponent (bias 16383) in one 16-bit word, and a
// 64-bit significand whose top bit is the explicit integer bit.
//
//   exponent 0            zero (significand 0) or subnormal (integer bit 0)
//   exponent 1 .. 32766   normal: significand / 2^63 * 2^(exponent - 16383)
//   exponent 32767        infinity (significand 2^63) or NaN

#include <cstdint>

namespace vantorel {

struct X87Bits {
    std::uint16_t signExponent = 0;
    std::uint64_t significand = 0;

    friend constexpr bool operator==(const X87Bits&, const X87Bits&) = default;
};

inline constexpr std::uint16_t X87SignBit = 0x8000;
inline constexpr std::uint16_t X87ExponentMask = 0x7FFF;
inline constexpr int X87Bias = 16383;
inline constexpr std::uint64_t X87IntegerBit = std::uint64_t{1} << 63;

} // namespace vantorel
