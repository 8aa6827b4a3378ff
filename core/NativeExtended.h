#pragma once

// The x87 unit's own extended format, as long double on x86 (amd64, i386),
// and the names the core gives its operations on it. These are thin: the
// arithmetic is the compiler's, exactly as it would be without them.

#include "X87Bits.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if !(defined(__x86_64__) || defined(__i386__))
#error "long double is x87 extended only on x86: build with the emulation (VANTOREL_EXTENDED)"
#endif

static_assert(std::numeric_limits<long double>::is_iec559, "long double must be an IEEE format");
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must have a 64-bit significand (x87 extended)");
static_assert(std::numeric_limits<long double>::max_exponent == 16384,
              "long double must have a 15-bit exponent (x87 extended)");
static_assert(std::numeric_limits<long double>::round_style == std::round_to_nearest,
              "long double arithmetic must round to nearest");

namespace vantorel {

namespace detail {
// long double in memory on x86: the significand, then sign and exponent, then
// padding up to 12 (i386) or 16 (amd64) bytes. x86 is little-endian.
struct NativeLayout {
    std::uint64_t significand;
    std::uint16_t signExponent;
    std::uint16_t padding16;
#if defined(__x86_64__)
    std::uint32_t padding32;
#endif
};
static_assert(sizeof(NativeLayout) == sizeof(long double));
} // namespace detail

constexpr long double NativeFromX87(X87Bits bits) {
    detail::NativeLayout layout{}; // the padding zero
    layout.significand = bits.significand;
    layout.signExponent = bits.signExponent;
    return std::bit_cast<long double>(layout);
}
inline X87Bits NativeToX87(long double value) {
    // The first 10 bytes only: the padding holds nothing.
    X87Bits bits;
    std::memcpy(&bits.significand, &value, sizeof bits.significand);
    std::memcpy(&bits.signExponent, reinterpret_cast<const unsigned char*>(&value) + 8,
                sizeof bits.signExponent);
    return bits;
}

inline bool IsNaN(long double v) {
    return std::isnan(v);
}
inline bool IsInf(long double v) {
    return std::isinf(v);
}
inline bool IsFinite(long double v) {
    return std::isfinite(v);
}
inline bool SignBit(long double v) {
    return std::signbit(v);
}
inline long double Abs(long double v) {
    return std::fabs(v);
}
inline int ILogB(long double v) {
    return std::ilogb(v);
}
// The rounding mode is never changed, so this rounds to nearest with ties to
// even, as one frndint.
inline long double RoundToInteger(long double v) {
    return std::rint(v);
}
// Truncates toward zero; the value must lie in [0, 2^64).
inline std::uint64_t TruncateToUInt64(long double v) {
    return static_cast<std::uint64_t>(v);
}

} // namespace vantorel
