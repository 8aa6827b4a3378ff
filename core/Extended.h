#pragma once

// Every computation of the converter runs in x87 extended precision: a
// 64-bit significand with round-to-nearest, ties to even. On x86-64 Linux
// that is exactly `long double`; refuse to build anywhere it is not.

#include <cfloat>
#include <limits>

namespace vantorel {

using Extended = long double;

static_assert(std::numeric_limits<Extended>::is_iec559, "Extended must be an IEEE format");
static_assert(std::numeric_limits<Extended>::digits == 64,
              "Extended must have a 64-bit significand (x86-64 long double)");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384,
              "Extended must have a 15-bit exponent (x87 extended)");
static_assert(std::numeric_limits<Extended>::round_style == std::round_to_nearest,
              "Extended arithmetic must round to nearest");
#if defined(__FAST_MATH__)
#error "The converter must not be built with -ffast-math"
#endif

} // namespace vantorel
