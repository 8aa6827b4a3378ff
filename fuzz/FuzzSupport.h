#pragma once

// Shared pieces of the fuzz targets: a failure report that libFuzzer turns
// into a crash with the input saved, an independent model of the two number
// syntaxes (written from the syntax rules, not from the readers' code), the
// exact value of a number text (glibc's strtold rounds correctly), and a check
// of the shape of FormatFixed's output.

#include "Printable.h"
#include "core/Extended.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace vantorel::fuzz {

// Reports a broken property and aborts, so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const std::string& what, std::string_view input) {
    std::fprintf(stderr, "\n*** property violated: %s\n*** input (%zu bytes): \"%s\"\n",
                 what.c_str(), input.size(), Printable(input).c_str());
    std::abort();
}

inline std::string Show(Extended v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.21Lg", v);
    return buf;
}

// An exception's message as what() can show it: up to the first NUL byte, as
// the expected text then is too (a text with a NUL in it cannot be told
// apart past that point).
inline bool SameMessage(const char* what, const std::string& expected) {
    return std::string_view(what) == std::string_view(expected.c_str());
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// What a number text says, as read by the syntax rules alone.
struct NumberModel {
    bool valid = false;
    int errorPos = 0; // strict syntax: 1-based position of the first bad character
    bool negative = false;
    std::string digits; // every mantissa digit, in order, point removed
    std::int64_t fractionDigits = 0;
    std::int64_t exponent = 0; // saturated far beyond any range
    bool hugeExponent = false; // the exponent was saturated

    // digits without leading zeros: the accumulated whole number.
    std::string_view Significant() const {
        const std::size_t first = digits.find_first_not_of('0');
        return first == std::string::npos ? std::string_view{}
                                          : std::string_view(digits).substr(first);
    }
    // The power of ten the whole number is scaled by.
    std::int64_t Scale() const { return exponent - fractionDigits; }
    // Scales of 5120 and more are beyond the extended range either way and
    // their outcome is the readers' own business.
    bool ScaleInRange() const { return !hugeExponent && Scale() > -5120 && Scale() < 5120; }
};

inline void AddExponentDigit(NumberModel& m, char c) {
    constexpr std::int64_t Cap = 1'000'000'000;
    if (m.exponent >= Cap) {
        m.hugeExponent = true;
        return;
    }
    m.exponent = m.exponent * 10 + (c - '0');
}

// The strict syntax: blanks, sign, then a mantissa ("5", "5.", "5.5", ".5",
// ".") and/or an exponent ("E5", "e-5"), then the end.
inline NumberModel ModelStrict(std::string_view t) {
    NumberModel m;
    std::size_t i = 0;
    const std::size_t n = t.size();
    auto fail = [&](std::size_t at) {
        m.valid = false;
        m.errorPos = static_cast<int>(at + 1);
        return m;
    };
    while (i < n && t[i] == ' ') {
        ++i;
    }
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        m.negative = t[i] == '-';
        ++i;
    }
    const std::size_t mantissaStart = i;
    while (i < n && IsDigit(t[i])) {
        m.digits += t[i++];
    }
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && IsDigit(t[i])) {
            m.digits += t[i++];
            ++m.fractionDigits;
        }
    }
    const bool mantissa = i > mantissaStart;
    if (i < n && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            negativeExponent = t[i] == '-';
            ++i;
        }
        if (i == n || !IsDigit(t[i])) {
            return fail(i);
        }
        while (i < n && IsDigit(t[i])) {
            AddExponentDigit(m, t[i++]);
        }
        if (negativeExponent) {
            m.exponent = -m.exponent;
        }
    } else if (!mantissa) {
        return fail(i);
    }
    if (i != n) {
        return fail(i);
    }
    m.valid = true;
    return m;
}

// The locale syntax: blanks, sign, digits, separator and digits (at least one
// digit or the separator), an exponent whose digits may be missing and are
// read only while the exponent is below 500, blanks, the end.
inline NumberModel ModelLocale(std::string_view t, std::string_view separator) {
    NumberModel m;
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n && t[i] == ' ') {
        ++i;
    }
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        m.negative = t[i] == '-';
        ++i;
    }
    const std::size_t mantissaStart = i;
    while (i < n && IsDigit(t[i])) {
        m.digits += t[i++];
    }
    if (t.substr(i).starts_with(separator)) {
        i += separator.size();
        while (i < n && IsDigit(t[i])) {
            m.digits += t[i++];
            ++m.fractionDigits;
        }
    }
    if (i == mantissaStart) {
        return m;
    }
    if (i < n && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            negativeExponent = t[i] == '-';
            ++i;
        }
        while (i < n && IsDigit(t[i]) && m.exponent < 500) {
            AddExponentDigit(m, t[i++]);
        }
        if (negativeExponent) {
            m.exponent = -m.exponent;
        }
    }
    while (i < n && t[i] == ' ') {
        ++i;
    }
    m.valid = i == n;
    return m;
}

// The exact value of sign * digits * 10^scale, correctly rounded to extended
// (glibc's strtold is exact-then-round). Only meaningful when ScaleInRange().
inline Extended ExactValue(const NumberModel& m, bool withScale = true) {
    std::string s = m.negative && withScale ? "-0" : "0";
    s += m.Significant();
    if (withScale) {
        s += 'e';
        s += std::to_string(m.Scale());
    }
    errno = 0;
    return std::strtold(s.c_str(), nullptr);
}

// Upper bound on the number of rounded operations between the exact value and
// what the readers compute: a whole number of up to 19 digits is exact (below
// 2^64); every further digit costs a rounded multiplication by 10 and a
// rounded addition; then each scale factor that is applied costs its own
// rounding (10^0 ... 10^27 are exact) and that of the multiplication or
// division by it.
inline int RoundingSteps(const NumberModel& m, bool withScale = true) {
    const auto sig = static_cast<std::int64_t>(m.Significant().size());
    std::int64_t steps = sig > 19 ? 2 * (sig - 19) : 0;
    if (withScale) {
        const std::int64_t a = m.Scale() < 0 ? -m.Scale() : m.Scale();
        if (a % 32 != 0) {
            steps += a % 32 > 27 ? 2 : 1;
        }
        if ((a / 32) % 16 != 0) {
            steps += 2;
        }
        if (a / 512 != 0) {
            steps += 2;
        }
    }
    return static_cast<int>(steps);
}

// Each rounding to nearest moves a result by at most 2^-64 of itself, so after
// `steps` of them (none of which leaves the normal range) the result is within
// steps * 2^-64 of the exact value relatively, to first order; the reference
// from strtold adds one more such rounding. With a single rounding both are
// the exact value correctly rounded, so they must be equal. The factor
// (1 + 2^-20) covers the second-order terms.
inline bool WithinRoundings(Extended ours, Extended reference, int steps) {
    if (steps <= 1) {
        return ours == reference;
    }
    const Extended tolerance = static_cast<Extended>(steps + 1) *
                               std::ldexp(std::fabs(reference), -64) *
                               (1 + std::ldexp(Extended{1}, -20));
    return std::fabs(ours - reference) <= tolerance;
}

inline bool IsNormalMagnitude(Extended v) {
    const Extended a = std::fabs(v);
    return a >= std::numeric_limits<Extended>::min() &&
           a <= std::numeric_limits<Extended>::max() / 4;
}

// Decimal exponent of the significant digits times 10^scale: the value lies in
// [10^k, 10^(k+1)).
inline std::int64_t DecimalMagnitude(const NumberModel& m) {
    return static_cast<std::int64_t>(m.Significant().size()) - 1 + m.Scale();
}

// --- FormatFixed's output ------------------------------------------------------

enum class Shape { Bad, Fixed, Scientific };

// Fixed: blanks, optional "-", integer digits without leading zeros (a lone 0
// allowed), ".", exactly `decimals` digits; blank padded on the left to
// exactly `width` characters when shorter, no blank otherwise.
// Scientific (width 6): a blank or "-", digit, ".", digit, "E", sign, four
// digits.
inline Shape ShapeOf(std::string_view text, int width = 6, int decimals = 2) {
    if (text.size() == 10 && (text[0] == ' ' || text[0] == '-') && IsDigit(text[1]) &&
        text[2] == '.' && IsDigit(text[3]) && text[4] == 'E' &&
        (text[5] == '+' || text[5] == '-') && IsDigit(text[6]) && IsDigit(text[7]) &&
        IsDigit(text[8]) && IsDigit(text[9]) && width <= 10) {
        return Shape::Scientific;
    }
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) {
        return Shape::Bad;
    }
    const std::size_t blanks = i;
    const std::size_t body = text.size() - blanks;
    if (blanks != 0 && text.size() != static_cast<std::size_t>(width)) {
        return Shape::Bad;
    }
    if (blanks == 0 && body < static_cast<std::size_t>(width)) {
        return Shape::Bad;
    }
    if (text[i] == '-') {
        ++i;
    }
    const std::size_t intStart = i;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    const std::size_t intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == '0')) {
        return Shape::Bad;
    }
    if (decimals > 0) {
        if (i >= text.size() || text[i] != '.') {
            return Shape::Bad;
        }
        ++i;
        for (int d = 0; d < decimals; ++d, ++i) {
            if (i >= text.size() || !IsDigit(text[i])) {
                return Shape::Bad;
            }
        }
    }
    return i == text.size() ? Shape::Fixed : Shape::Bad;
}

// How far a value read back from FormatFixed(v, 6, 2) may lie from v.
// Fixed: half a unit of the last decimal from the rounding, plus the error of
// the 18 significant digits the rounding works on (half a unit of the 18th
// digit, 5e-18 relative, plus a few roundings while scaling) and of reading
// the text back: 2e-17 relative covers both. Scientific: two significant
// digits, so half a unit of the second, 5 % of the value.
inline bool CloseToFormatted(Extended readBack, Extended v, Shape shape) {
    const Extended diff = std::fabs(readBack - v);
    const Extended big = std::fmax(std::fabs(readBack), std::fabs(v));
    if (shape == Shape::Scientific) {
        return diff <= 0.05L * std::fabs(v) * (1 + 1e-15L) + 2e-17L * big;
    }
    return diff <= 0.005L * (1 + 1e-15L) + 2e-17L * big;
}

} // namespace vantorel::fuzz
