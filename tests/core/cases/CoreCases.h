#pragma once

// Cases of the core as lines of text, the same on every machine: what the
// differential test runs through both arithmetics and what the golden file
// holds. A case is a list of fields, its kind first; running it gives one
// result text.
//
//   add|sub|mul|div A B      the bits of A op B
//   neg|abs|rint A           the bits of -A, |A|, RoundToInteger(A)
//   ilogb A, trunc A         ILogB(A); TruncateToUInt64(A) for A in [0, 2^64)
//   cmp A B                  A < B, ==, >, <=, >=, != and IsNaN, IsInf,
//                            IsFinite, SignBit of A, as eleven 0s and 1s
//   strict TEXT              ParseStrictNumber: "BITS pos N", or "overflow"
//   locale TEXT SEP          ParseLocaleNumber: "BITS", or "error: MESSAGE"
//   format A WIDTH DECIMALS  FormatFixed, in brackets
//   real6 A                  the six bytes of Real6::FromExtended, or "overflow"
//   convert FROMMPG MPG LITRES DISTANCE PPLITRE
//                            Convert() on the fake window: the boxes, the
//                            price, the direction, the dialogs and any error
//   digest SEED N            the FNV-1a hash of the results of
//                            GenerateOperationCases(SEED, N), in order:
//                            many operations in one line of the golden file
//
// A and B are x87 bits as "SSEE:SSSSSSSSSSSSSSSS" (sign and exponent, then
// the significand, in hexadecimal).

#include "core/X87Bits.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::cases {

using Fields = std::vector<std::string>;

std::string BitsText(X87Bits bits);
// False for anything but the form BitsText writes.
bool ParseBits(std::string_view text, X87Bits& bits);

// One line of the golden file: the fields, then "=>" and the result, all
// separated by tabs; tabs, newlines, backslashes and bytes outside printable
// ASCII escaped.
std::string FormatLine(const Fields& fields, const std::string& result);
// The fields and the result of a line FormatLine wrote; false when it is
// not one.
bool ParseLine(std::string_view line, Fields& fields, std::string& result);

// The seed and size of the golden file.
inline constexpr std::uint64_t GoldenSeed = 20270103;
inline constexpr int GoldenCasesPerKind = 400;
// The golden file's digests: this many lines of this many operation rounds
// (ten cases each) from GoldenSeed + 1, + 2, ...
inline constexpr int GoldenDigests = 10;
inline constexpr int GoldenDigestRounds = 5000;

// `perKind` random cases of each kind from `seed`, plus the fixed cases that
// every run includes (the worked examples and the edges).
std::vector<Fields> GenerateCases(std::uint64_t seed, int perKind);
// The arithmetic cases alone.
std::vector<Fields> GenerateOperationCases(std::uint64_t seed, int perKind);

// 64-bit FNV-1a, continued from `hash`.
std::uint64_t Fnv1a(std::string_view text, std::uint64_t hash = 0xCBF29CE484222325u);

} // namespace vantorel::cases
