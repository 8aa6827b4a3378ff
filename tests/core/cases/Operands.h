#pragma once

// Random extended operands and number texts from a fixed seed, for the tests
// that compare the native arithmetic with the emulated one and for the
// golden cases. SplitMix64, so that a seed gives the same values with every
// compiler and library; every value is drawn in a statement of its own, as
// the order in which a call's arguments are evaluated differs between
// compilers and targets.

#include "core/X87Bits.h"

#include <cstdint>
#include <string>

namespace vantorel::cases {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }
    // Uniform in [low, high].
    int Between(int low, int high) {
        return low + static_cast<int>(Below(static_cast<std::uint64_t>(high - low) + 1));
    }
    bool Chance(int percent) { return Below(100) < static_cast<std::uint64_t>(percent); }

private:
    std::uint64_t state_;
};

inline X87Bits Make(bool negative, int exponentField, std::uint64_t significand) {
    X87Bits bits;
    bits.signExponent = static_cast<std::uint16_t>(exponentField & X87ExponentMask);
    if (negative) {
        bits.signExponent |= X87SignBit;
    }
    bits.significand = significand;
    return bits;
}

// A significand with the integer bit set: fully random, or with only its
// first few bits random (the rest zero), which makes exact ties and
// near-ties common in sums, products and quotients.
inline std::uint64_t Significand(Random& r) {
    const std::uint64_t bits = r.Next();
    if (r.Chance(50)) {
        return bits | X87IntegerBit;
    }
    const int kept = r.Between(1, 64);
    const std::uint64_t mask = kept == 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> kept);
    std::uint64_t s = (bits & mask) | X87IntegerBit;
    if (r.Chance(30)) {
        s |= 1; // a lone last bit: the sticky bit of a tie's neighbour
    }
    return s;
}

// The special values and the edges of the range.
inline X87Bits Special(Random& r) {
    const bool negative = r.Chance(50);
    switch (r.Below(10)) {
    case 0:
        return Make(negative, 0, 0); // zero
    case 1:
        return Make(negative, X87ExponentMask, X87IntegerBit); // infinity
    case 2:
        return Make(r.Chance(50), X87ExponentMask, X87IntegerBit | (X87IntegerBit >> 1)); // NaN
    case 3:
        return Make(negative, 0, 1); // the smallest subnormal
    case 4:
        return Make(negative, 0, ~X87IntegerBit); // the largest subnormal
    case 5:
        return Make(negative, 1, X87IntegerBit); // the smallest normal
    case 6:
        return Make(negative, 0x7FFE, ~std::uint64_t{0}); // the largest finite
    case 7:
        return Make(negative, X87Bias, X87IntegerBit); // one
    case 8: {
        const std::uint64_t next = r.Next();
        const std::uint64_t s = next >> r.Between(1, 63);
        return Make(negative, 0, s == 0 ? 1 : s); // a random subnormal
    }
    default:
        const int exponent = X87Bias + r.Between(-2, 64);
        return Make(negative, exponent, Significand(r)); // near integers
    }
}

// A finite normal number with its exponent field in [low, high] (clamped to
// the normal range), or now and then a subnormal.
inline X87Bits Normal(Random& r, int low, int high) {
    const bool negative = r.Chance(50);
    int e = r.Between(low, high);
    const std::uint64_t s = Significand(r);
    if (e < 1) {
        // Below the normal range: the subnormal with those bits shifted down.
        const int shift = 1 - e;
        return Make(negative, 0, shift >= 64 ? 1 : (s >> shift == 0 ? 1 : s >> shift));
    }
    if (e > 0x7FFE) {
        e = 0x7FFE;
    }
    return Make(negative, e, s);
}

// Any operand: mostly random over the whole range, often near the edges.
inline X87Bits Operand(Random& r) {
    if (r.Chance(8)) {
        return Special(r);
    }
    switch (r.Below(4)) {
    case 0:
        return Normal(r, 1, 0x7FFE);
    case 1:
        return Normal(r, -63, 200); // subnormals and the bottom of the range
    case 2:
        return Normal(r, 0x7FFE - 200, 0x7FFE); // the top
    default:
        return Normal(r, X87Bias - 80, X87Bias + 80); // everyday magnitudes
    }
}

// A second operand for `a`, chosen so that the exact result of `op` on them
// often needs rounding at a tie, lands near or below the subnormal range or
// near the overflow threshold: op is '+', '*' or '/'.
inline X87Bits Partner(Random& r, const X87Bits& a, char op) {
    if (r.Chance(20)) {
        return Operand(r);
    }
    const int ea = a.signExponent & X87ExponentMask;
    if (ea == 0 || ea == X87ExponentMask) {
        return Operand(r);
    }
    const int where = static_cast<int>(r.Below(3));
    if (op == '+') {
        // Close exponents: carries, cancellations, ties and sticky bits.
        const int low = ea - r.Between(0, 70);
        const int high = ea + r.Between(0, 3);
        return Normal(r, low, high);
    }
    // The result's exponent field: near the subnormal range, the overflow
    // threshold, or anywhere.
    int target = 0;
    if (where == 0) {
        target = r.Between(-66, 3);
    } else if (where == 1) {
        target = r.Between(0x7FFE - 2, 0x7FFE + 2);
    } else {
        target = r.Between(1, 0x7FFE);
    }
    // a*b: ea + eb - bias; a/b: ea - eb + bias.
    const int eb = op == '*' ? target - ea + X87Bias : ea - target + X87Bias;
    X87Bits b = Normal(r, eb, eb);
    if (r.Chance(30) && (b.signExponent & X87ExponentMask) != 0) {
        // A power of two or a short significand (1.5, 1.25, 1.75): exact
        // products and quotients, so that the rounding into the subnormal
        // range meets its ties.
        static constexpr std::uint64_t Short[] = {
            X87IntegerBit, X87IntegerBit | X87IntegerBit >> 1, X87IntegerBit | X87IntegerBit >> 2,
            X87IntegerBit | X87IntegerBit >> 1 | X87IntegerBit >> 2};
        b.significand = Short[r.Below(4)];
    }
    return b;
}

// A text for the readers: digits, points, signs, exponents and blanks in
// the mixes users type and the program writes, now and then other bytes.
inline std::string NumberText(Random& r) {
    static constexpr char Alphabet[] = "0123456789012345678901234567890123456789..+-eE  ,x";
    std::string text;
    const int form = static_cast<int>(r.Below(4));
    if (form == 0) {
        // Anything from the alphabet.
        const int length = r.Between(0, 12);
        for (int i = 0; i < length; ++i) {
            text += Alphabet[r.Below(sizeof Alphabet - 1)];
        }
        return text;
    }
    // [blanks][sign]digits[.digits][E[sign]digits][blanks]
    const int leading = static_cast<int>(r.Below(4)) == 0 ? r.Between(1, 3) : 0;
    text.append(static_cast<std::size_t>(leading), ' ');
    const int sign = static_cast<int>(r.Below(6));
    if (sign == 0) {
        text += '-';
    } else if (sign == 1) {
        text += '+';
    }
    const int integerDigits = form == 3 ? r.Between(0, 40) : r.Between(0, 6);
    for (int i = 0; i < integerDigits; ++i) {
        text += static_cast<char>('0' + r.Below(10));
    }
    if (r.Chance(70)) {
        text += '.';
        const int fractionDigits = form == 3 ? r.Between(0, 40) : r.Between(0, 6);
        for (int i = 0; i < fractionDigits; ++i) {
            text += static_cast<char>('0' + r.Below(10));
        }
    }
    if (r.Chance(form == 3 ? 60 : 15)) {
        text += r.Chance(50) ? 'E' : 'e';
        const int exponentSign = static_cast<int>(r.Below(3));
        if (exponentSign == 0) {
            text += '-';
        } else if (exponentSign == 1) {
            text += '+';
        }
        const int exponent = r.Chance(50) ? r.Between(0, 60) : r.Between(0, 5200);
        text += std::to_string(exponent);
    }
    if (r.Chance(10)) {
        text += ' ';
    }
    return text;
}

} // namespace vantorel::cases
