// ParseLocaleNumber over arbitrary bytes, with "." and "," as the separator.
//
// Properties: ConvertError is the only exception and its message names the
// text exactly; the syntax rules decide acceptance, except that a value
// beyond the extended range is rejected; accepted values are finite and lie
// within their rounding bound of the exact decimal value; the two overloads
// agree; swapping "." and "," in text and separator changes nothing; where
// the strict syntax accepts the same text the two readers give the same
// value.

#include "FuzzSupport.h"
#include "core/Errors.h"
#include "core/NumberText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

using namespace vantorel;
using namespace vantorel::fuzz;

namespace {

struct Outcome {
    bool accepted = false;
    Extended value = 0;
};

bool operator==(const Outcome& a, const Outcome& b) {
    return a.accepted == b.accepted && (!a.accepted || a.value == b.value);
}

void CheckMessage(const ConvertError& e, std::string_view text) {
    const std::string expected = "'" + std::string(text) + "' is not a valid floating point value";
    if (!SameMessage(e.what(), expected)) {
        Fail(std::string("ConvertError message \"") + Printable(e.what()) + "\"", text);
    }
}

Outcome Read(std::string_view text, std::string_view separator) {
    try {
        return {true, ParseLocaleNumber(text, separator)};
    } catch (const ConvertError& e) {
        CheckMessage(e, text);
        return {};
    } catch (const std::exception& e) {
        Fail(std::string("unexpected exception: ") + e.what(), text);
    }
}

Outcome ReadCurrent(std::string_view text) {
    try {
        return {true, ParseLocaleNumber(text)};
    } catch (const ConvertError& e) {
        CheckMessage(e, text);
        return {};
    } catch (const std::exception& e) {
        Fail(std::string("unexpected exception: ") + e.what(), text);
    }
}

void Check(std::string_view text, std::string_view separator, const Outcome& r) {
    const NumberModel m = ModelLocale(text, separator);
    const std::size_t sig = m.Significant().size();
    const std::string where = " (separator \"" + std::string(separator) + "\")";
    if (!m.valid) {
        if (r.accepted) {
            Fail("accepted text the syntax rejects, value " + Show(r.value) + where, text);
        }
        return;
    }
    // Bounds as in the strict reader: see there.
    const bool mayOverflow =
        sig > 4931 || (sig > 0 && (!m.ScaleInRange() || DecimalMagnitude(m) >= 4931));
    const bool mustOverflow =
        sig >= 4934 || (sig > 0 && m.ScaleInRange() && DecimalMagnitude(m) >= 4933);
    if (!r.accepted) {
        if (!mayOverflow) {
            Fail("rejected a well-formed number within range" + where, text);
        }
        return;
    }
    if (mustOverflow) {
        Fail("accepted a value beyond the extended range: " + Show(r.value) + where, text);
    }
    if (!std::isfinite(r.value)) {
        Fail("accepted a non-finite value " + Show(r.value) + where, text);
    }
    if (!m.ScaleInRange()) {
        return;
    }
    if (sig == 0) {
        if (r.value != 0) {
            Fail("no non-zero digit, yet the value is " + Show(r.value) + where, text);
        }
        return;
    }
    const Extended exact = ExactValue(m);
    if (IsNormalMagnitude(exact) && !WithinRoundings(r.value, exact, RoundingSteps(m))) {
        Fail("value " + Show(r.value) + " too far from the exact " + Show(exact) + where, text);
    }
    if (std::fabs(exact) < std::numeric_limits<Extended>::min() &&
        !(std::fabs(r.value) <= 2 * std::numeric_limits<Extended>::min())) {
        Fail("tiny value read as " + Show(r.value) + where, text);
    }
    if (r.value != 0 && std::signbit(r.value) != m.negative) {
        Fail("wrong sign: " + Show(r.value) + where, text);
    }
}

const bool commaInstalled = [] {
    SetDecimalSeparatorSource([] { return std::string(","); });
    LoadNumberSettings();
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!commaInstalled || DecimalSeparator() != ",") {
        Fail("the separator source was not read", text);
    }

    const Outcome point = Read(text, ".");
    Check(text, ".", point);
    const Outcome comma = Read(text, ",");
    Check(text, ",", comma);

    if (!(ReadCurrent(text) == comma)) {
        Fail("the current-separator overload differs from the explicit \",\"", text);
    }

    std::string swapped(text);
    for (char& c : swapped) {
        c = c == '.' ? ',' : c == ',' ? '.' : c;
    }
    if (!(Read(swapped, ",") == point)) {
        Fail("swapping \".\" and \",\" in text and separator changed the result", text);
    }

    // Where both syntaxes accept the text, both readers form the value the
    // same way, overflow included.
    const NumberModel strict = ModelStrict(text);
    if (strict.valid && ModelLocale(text, ".").valid && strict.ScaleInRange()) {
        try {
            const StrictNumber s = ParseStrictNumber(text);
            if (!point.accepted || point.value != s.value) {
                Fail("strict reader gives " + Show(s.value) + ", locale reader " +
                         (point.accepted ? Show(point.value) : std::string("rejects")),
                     text);
            }
        } catch (const OverflowError&) {
            if (point.accepted) {
                Fail("strict reader overflows, locale reader accepts " + Show(point.value), text);
            }
        }
    }
    return 0;
}
