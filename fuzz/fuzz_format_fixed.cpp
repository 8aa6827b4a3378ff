// FormatFixed (and the Real6 store on the way) over extended values.
//
// Input: "T<decimal text>" or "R<decimal text>" (the text read by strtold,
// "R" also stores it through Real6), or a flags byte followed by the 10 bytes
// of an extended number (flags bit 0: through Real6; bit 1: fold the
// exponent into the neighbourhood of Real6's range; bit 2: widen the width
// byte) and an optional width byte.
//
// Properties of FormatFixed(v, 6, 2) for finite |v| < 2^127: the text has the
// fixed or the scientific shape, the scientific one exactly from 2^120 up;
// the locale reader with "." reads it back; the value read back is within
// rounding of v; "-" is written exactly for negative values. Other widths
// only pad differently. The Real6 store rounds to 40 bits with halves away
// from zero, flushes below 2^-128, overflows from 2^127 and is idempotent.

#include "FuzzSupport.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/Real6.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace vantorel;
using namespace vantorel::fuzz;

namespace {

const Extended Top = std::ldexp(Extended{1}, 127);
const Extended Bottom = std::ldexp(Extended{1}, -128);
const Extended ScientificFrom = std::ldexp(Extended{1}, 120);

// The store's rounding done independently: 40 significant bits, halves away
// from zero, as an extended number (exact: 40 bits fit in 64).
Extended Rounded40(Extended v) {
    int e = 0;
    const Extended m = std::frexp(std::fabs(v), &e); // [0.5, 1)
    const Extended scaled = std::ldexp(m, 40);       // [2^39, 2^40)
    Extended whole = std::floor(scaled);
    if (scaled - whole >= 0.5L) {
        whole += 1;
    }
    const Extended r = std::ldexp(whole, e - 40);
    return std::signbit(v) ? -r : r;
}

// Returns the stored value, or false when the store overflowed as it should.
bool CheckReal6(Extended v, Extended& stored, std::string_view input) {
    const Extended expected = Rounded40(v);
    Real6 r;
    try {
        r = Real6::FromExtended(v);
    } catch (const OverflowError&) {
        if (std::fabs(expected) < Top) {
            Fail("Real6 store overflowed for " + Show(v), input);
        }
        return false;
    }
    if (std::fabs(expected) >= Top) {
        Fail("Real6 store of " + Show(v) + " did not overflow", input);
    }
    stored = r.ToExtended();
    const Extended want = std::fabs(expected) < Bottom ? 0 : expected;
    if (stored != want) {
        Fail("Real6 store of " + Show(v) + " gives " + Show(stored) + ", expected " + Show(want),
             input);
    }
    if (!(Real6::FromExtended(stored) == r) || !(Real6::FromBytes(r.bytes()) == r) ||
        Real6::FromBytes(r.bytes()).ToExtended() != stored) {
        Fail("Real6 store is not idempotent for " + Show(v), input);
    }
    if (stored == 0 && r.bytes()[0] != 0) {
        Fail("Real6 zero with a non-zero exponent byte", input);
    }
    return true;
}

void CheckFormat(Extended v, int width, std::string_view input) {
    const std::string text = FormatFixed(v, 6, 2);
    const Shape shape = ShapeOf(text);
    const std::string what = "FormatFixed(" + Show(v) + ") = \"" + text + "\": ";
    if (shape == Shape::Bad) {
        Fail(what + "not a fixed or scientific text", input);
    }
    if (text.size() < 6) {
        Fail(what + "shorter than 6", input);
    }
    if ((shape == Shape::Scientific) != (std::fabs(v) >= ScientificFrom)) {
        Fail(what + "scientific form must be used exactly from 2^120 up", input);
    }
    Extended back = 0;
    try {
        back = ParseLocaleNumber(text, ".");
    } catch (const ConvertError&) {
        Fail(what + "the locale reader rejects it", input);
    }
    if (!CloseToFormatted(back, v, shape)) {
        Fail(what + "reads back as " + Show(back), input);
    }
    const bool minus = shape == Shape::Fixed ? text.find('-') != std::string::npos : text[0] == '-';
    // -0 is no negative value; either writing is acceptable for it.
    if (!(v == 0 && std::signbit(v)) && minus != (v < 0)) {
        Fail(what + "the sign is wrong", input);
    }

    // Another width changes only the padding (the scientific form's digits
    // depend on the width, so only its length is checked).
    const std::string wide = FormatFixed(v, width, 2);
    const std::size_t least = static_cast<std::size_t>(std::min(std::max(width, 0), 255));
    if (wide.size() < least) {
        Fail("FormatFixed(" + Show(v) + ", " + std::to_string(width) + ", 2) is too short", input);
    }
    if (shape == Shape::Fixed) {
        const std::string_view body = std::string_view(text).substr(text.find_first_not_of(' '));
        const std::size_t blanks = wide.find_first_not_of(' ');
        if (std::string_view(wide).substr(blanks) != body ||
            wide.size() != std::max(least, body.size())) {
            Fail("FormatFixed(" + Show(v) + ", " + std::to_string(width) + ", 2) = \"" + wide +
                     "\" differs from width 6 in more than the padding",
                 input);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (size == 0) {
        return 0;
    }
    Extended v = 0;
    bool throughReal6 = false;
    int width = 6;
    if (data[0] == 'T' || data[0] == 'R') {
        const std::string text(input.substr(1));
        v = std::strtold(text.c_str(), nullptr);
        throughReal6 = data[0] == 'R';
    } else {
        if (size < 11) {
            return 0;
        }
        const std::uint8_t flags = data[0];
        std::uint64_t significand = 0;
        std::uint16_t signAndExponent = 0;
        std::memcpy(&significand, data + 1, 8);
        std::memcpy(&signAndExponent, data + 9, 2);
        int exponent = signAndExponent & 0x7FFF;
        if (flags & 2) {
            // Around Real6's range: from far below 2^-128 to just past 2^127.
            exponent = 16383 - 200 + exponent % 330;
        }
        // Only well-formed encodings: the explicit integer bit is set exactly
        // for normal numbers.
        if (exponent == 0) {
            significand &= ~(std::uint64_t{1} << 63);
        } else {
            significand |= std::uint64_t{1} << 63;
        }
        signAndExponent = static_cast<std::uint16_t>((signAndExponent & 0x8000) | exponent);
        unsigned char bytes[sizeof(Extended)] = {};
        std::memcpy(bytes, &significand, 8);
        std::memcpy(bytes + 8, &signAndExponent, 2);
        std::memcpy(&v, bytes, sizeof v);
        throughReal6 = (flags & 1) != 0;
        if (size > 11) {
            width = data[11] + ((flags & 4) ? 45 : 0);
        }
    }
    if (!std::isfinite(v)) {
        return 0;
    }
    if (throughReal6 && !CheckReal6(v, v, input)) {
        return 0;
    }
    if (std::fabs(v) >= Top) {
        return 0;
    }
    CheckFormat(v, width, input);
    return 0;
}
