#pragma once

#include "Extended.h"

#include <array>
#include <cstdint>

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

// The 6-byte working real through which every source, converted and cost value
// passes before it is written out.
//
//   byte 0     exponent biased by 129; 0 means the value is zero
//   bytes 1-5  39-bit fraction, least significant byte first;
//              the top bit of byte 5 is the sign
//
// value = (-1)^sign * 1.fraction * 2^(exponent - 129): 40 significant bits,
// magnitudes from 2^-128 to just under 2^127.
class Real6 {
public:
    using Bytes = std::array<std::uint8_t, 6>;

    Real6() = default; // zero

    // Cuts the significand to 40 bits, halves rounding away from zero.
    // Magnitudes below 2^-128 after rounding become zero without complaint;
    // 2^127 and above, infinities and NaNs throw OverflowError.
    static Real6 FromExtended(Extended value);
    static Real6 FromBytes(const Bytes& bytes) { return Real6(bytes); }

    // Exact.
    Extended ToExtended() const;
    const Bytes& bytes() const { return bytes_; }

    friend bool operator==(const Real6&, const Real6&) = default;

private:
    explicit Real6(const Bytes& bytes) : bytes_(bytes) {}
    Bytes bytes_{};
};

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
