/*
 * Runs one case given as text fields and returns its result as text, so that results from
 * different builds can be compared as strings. The first field picks the operation; RunCase checks
 * the number of fields, parses the operands, calls the core and formats the answer, including
 * expected exceptions. Fields that cannot be read give a "bad case" text instead of an exception.
 * A digest case generates many operation cases, feeds them back through RunCase and returns one
 * hash.
 */
#include "CaseRunner.h"

#include "core/Convert.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/Real6.h"
#include "tests/support/FakeConverterView.h"

#include <cstdio>
#include <exception>
#include <string>

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

namespace {

using cases::BitsText;
using cases::Fields;

// NaNs by name alone: their sign and payload are not part of the arithmetic
// (the emulation does not reproduce them, and nothing reads them).
std::string Text(Extended value) {
    return IsNaN(value) ? "NaN" : BitsText(ToX87(value));
}

// On failure the value is left unchanged.
bool Value(const std::string& text, Extended& value) {
    X87Bits bits;
    if (!cases::ParseBits(text, bits)) {
        return false;
    }
    value = FromX87(bits.signExponent, bits.significand);
    return true;
}

// Accepts one to four decimal digits without a sign, so the result is at most 9999 and cannot
// overflow. After a failure the value may hold the digits read so far.
bool Integer(const std::string& text, int& value) {
    if (text.empty() || text.size() > 4) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

std::string Flag(bool b) {
    return b ? "1" : "0";
}

// The caller must have checked that there are six fields, since f[1] to f[5] are read without a
// test.
std::string RunConvert(const Fields& f) {
    testing::FakeConverterView window;
    window.fromMPG = f[1] == "1";
    window[Box::MPGBox] = f[2];
    window[Box::Decibelbox] = f[3];
    window[Box::distance] = f[4];
    window[Box::pplitre] = f[5];
    // The window is written out after the handlers, so a case that throws also records what the
    // boxes, price and dialog count were at that moment.
    std::string error;
    try {
        Convert(window);
    } catch (const OverflowError& e) {
        error = std::string("overflow: ") + e.what();
    } catch (const ConvertError& e) {
        error = std::string("convert: ") + e.what();
    }
    return "mpg [" + window[Box::MPGBox] + "] litres [" + window[Box::Decibelbox] + "] price [" +
           window.price + "] from " + Flag(window.fromMPG) + " dialogs " +
           std::to_string(window.dialogs) + (error.empty() ? "" : " " + error);
}

} // namespace

std::string RunCase(const Fields& f) {
    // Built before the check for an empty case, hence its own guard around f[0].
    const std::string bad = "bad case: " + (f.empty() ? std::string() : f[0]);
    if (f.empty()) {
        return bad;
    }
    const std::string& kind = f[0];
    Extended a = 0;
    Extended b = 0;
    if (kind == "add" || kind == "sub" || kind == "mul" || kind == "div" || kind == "cmp") {
        if (f.size() != 3 || !Value(f[1], a) || !Value(f[2], b)) {
            return bad;
        }
        if (kind == "add") {
            return Text(a + b);
        }
        if (kind == "sub") {
            return Text(a - b);
        }
        if (kind == "mul") {
            return Text(a * b);
        }
        if (kind == "div") {
            return Text(a / b);
        }
        // Six comparison flags, a space, then four class flags for a alone: 1 against 2 gives
        // "100101 0010".
        return Flag(a < b) + Flag(a == b) + Flag(a > b) + Flag(a <= b) + Flag(a >= b) +
               Flag(a != b) + " " + Flag(IsNaN(a)) + Flag(IsInf(a)) + Flag(IsFinite(a)) +
               Flag(SignBit(a));
    }
    if (kind == "neg" || kind == "abs" || kind == "rint" || kind == "ilogb" || kind == "trunc" ||
        kind == "real6") {
        if (f.size() != 2 || !Value(f[1], a)) {
            return bad;
        }
        if (kind == "neg") {
            return Text(-a);
        }
        if (kind == "abs") {
            return Text(Abs(a));
        }
        if (kind == "rint") {
            return Text(RoundToInteger(a));
        }
        if (kind == "ilogb") {
            // Zeros and NaNs give a number beyond every exponent (x86's
            // INT_MIN, natively and emulated); only that matters here.
            const int e = ILogB(a);
            return e < -20000 ? "tiny" : e > 20000 ? "huge" : std::to_string(e);
        }
        if (kind == "trunc") {
            // Both tests are negated so that NaN, which fails every ordered comparison, is
            // refused. The upper limit is 2^64, the first value that does not fit the result.
            if (!(a >= 0) || !(a < FromX87(X87Bias + 64, X87IntegerBit))) {
                return bad;
            }
            return std::to_string(TruncateToUInt64(a));
        }
        try {
            const Real6::Bytes bytes = Real6::FromExtended(a).bytes();
            // Twelve hex digits and the terminator need 13 characters; 282.5 gives "89000000400D".
            char text[16];
            std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1],
                          bytes[2], bytes[3], bytes[4], bytes[5]);
            return text;
        } catch (const OverflowError&) {
            return "overflow";
        }
    }
    // From here on the field count is part of the condition, so a known kind with a wrong count
    // falls through to the last return.
    if (kind == "strict" && f.size() == 2) {
        try {
            const StrictNumber n = ParseStrictNumber(f[1]);
            // The value is kept even when there is an error: "1,5" gives "3FFF:8000000000000000
            // pos 2".
            return Text(n.value) + " pos " + std::to_string(n.errorPos);
        } catch (const OverflowError&) {
            return "overflow";
        }
    }
    if (kind == "locale" && f.size() == 3) {
        try {
            return Text(ParseLocaleNumber(f[1], f[2]));
        } catch (const ConvertError& e) {
            return std::string("error: ") + e.what();
        }
    }
    if (kind == "format" && f.size() == 4) {
        int width = 0;
        int decimals = 0;
        if (!Value(f[1], a) || !Integer(f[2], width) || !Integer(f[3], decimals)) {
            return bad;
        }
        return "[" + FormatFixed(a, width, decimals) + "]";
    }
    if (kind == "convert" && f.size() == 6) {
        return RunConvert(f);
    }
    if (kind == "digest" && f.size() == 3) {
        std::uint64_t seed = 0;
        int rounds = 0;
        for (char c : f[1]) {
            if (c < '0' || c > '9') {
                return bad;
            }
            seed = seed * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // The length is checked after the loop, which is harmless because unsigned arithmetic
        // wraps. Nineteen digits always fit in 64 bits.
        if (f[1].empty() || f[1].size() > 19 || !Integer(f[2], rounds)) {
            return bad;
        }
        std::uint64_t hash = cases::Fnv1a("");
        std::size_t count = 0;
        // The recursion is one level deep, since GenerateOperationCases makes no digest cases. It
        // makes ten cases per round, so 4 rounds give 40 results.
        for (const Fields& c : cases::GenerateOperationCases(seed, rounds)) {
            hash = cases::Fnv1a(RunCase(c), hash);
            // The line break separates the results; without it "1" then "23" would hash like "12"
            // then "3".
            hash = cases::Fnv1a("\n", hash);
            ++count;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%016llX over %zu results",
                      static_cast<unsigned long long>(hash), count);
        return text;
    }
    return bad;
}

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
