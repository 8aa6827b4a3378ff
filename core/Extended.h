#pragma once

// Every computation of the converter runs in x87 extended precision: a
// 64-bit significand and a 15-bit exponent, subnormals down to 2^-16445,
// rounding to nearest with ties to even. On x86 that is the machine's own
// long double. Elsewhere it is EmulatedExtended, which gives the same bits on
// GNU MPFR. The build chooses (VANTOREL_EXTENDED in CMakeLists.txt) and says
// which by VANTOREL_EXTENDED_EMULATED.
//
// The core names its arithmetic so that either serves: the operators, and
// IsNaN, IsInf, IsFinite, SignBit, Abs, ILogB, RoundToInteger,
// TruncateToUInt64, FromX87 and ToX87 below. Each build of the core lives in
// its own inline namespace (vantorel::native or vantorel::emulated), so that
// one program can hold both to compare them.

#include "X87Bits.h"

#if !defined(VANTOREL_EXTENDED_EMULATED)
#error "VANTOREL_EXTENDED_EMULATED must be defined (0 or 1): link a vantorel_core target"
#endif

#if VANTOREL_EXTENDED_EMULATED
#include "EmulatedExtended.h"
#define VANTOREL_CORE_FLAVOUR emulated
#else
#include "NativeExtended.h"
#define VANTOREL_CORE_FLAVOUR native
#endif

#if defined(__FAST_MATH__)
#error "The converter must not be built with -ffast-math"
#endif

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

#if VANTOREL_EXTENDED_EMULATED
using Extended = EmulatedExtended;

constexpr Extended FromX87(std::uint16_t signExponent, std::uint64_t significand) {
    return EmulatedExtended::FromBits({signExponent, significand});
}
constexpr X87Bits ToX87(Extended value) {
    return value.Bits();
}
#else
using Extended = long double;

constexpr Extended FromX87(std::uint16_t signExponent, std::uint64_t significand) {
    return NativeFromX87({signExponent, significand});
}
inline X87Bits ToX87(Extended value) {
    return NativeToX87(value);
}
#endif

inline constexpr Extended X87Infinity = FromX87(X87ExponentMask, X87IntegerBit);

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
