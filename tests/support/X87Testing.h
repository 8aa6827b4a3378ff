#pragma once

// Extended values for the core's tests by their x87 bits, so that a test
// means the same number whichever arithmetic the core was built with (a
// long double literal is the target's own format, rounded already).

#include "core/Extended.h"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {
namespace testing {

inline Extended X87(std::uint16_t signExponent, std::uint64_t significand) {
    return FromX87(signExponent, significand);
}

// 2^e for a normal e (-16382 to 16383), exactly.
inline Extended Pow2(int e) {
    return X87(static_cast<std::uint16_t>(e + X87Bias), X87IntegerBit);
}

inline Extended Infinity() {
    return X87(X87ExponentMask, X87IntegerBit);
}
inline Extended QuietNaN() {
    return X87(X87ExponentMask, X87IntegerBit | (X87IntegerBit >> 1));
}
inline Extended DenormMin() {
    return X87(0, 1);
}
inline Extended NegativeZero() {
    return X87(X87SignBit, 0);
}

// "0x3FFF:8000000000000000"
inline std::string Hex(X87Bits bits) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%04X:%016llX", static_cast<unsigned>(bits.signExponent),
                  static_cast<unsigned long long>(bits.significand));
    return text;
}
inline std::string Hex(Extended value) {
    return Hex(ToX87(value));
}

} // namespace testing
} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {
// Google Test shows the bits.
inline void PrintTo(const X87Bits& bits, std::ostream* os) {
    *os << testing::Hex(bits);
}
#if VANTOREL_EXTENDED_EMULATED
inline void PrintTo(const EmulatedExtended& value, std::ostream* os) {
    *os << testing::Hex(value.Bits());
}
#endif
} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
