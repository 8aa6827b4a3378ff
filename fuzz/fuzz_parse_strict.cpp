// ParseStrictNumber over arbitrary bytes.
//
// Properties: only OverflowError escapes, and only when the digits or the
// scale can reach beyond the extended range (and it must escape when they
// certainly do); errorPos is the position the syntax rules give; a failed
// read holds the digits read so far as one unsigned whole number; an accepted
// read lies within its rounding bound of the exact decimal value.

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const NumberModel m = ModelStrict(text);
    const std::size_t sig = m.Significant().size();

    // 10^4932 < max extended < 10^4933: a whole number of 4934 or more
    // significant digits is at least 10^4933 and overflows; 4931 or fewer
    // never does.
    const bool scaledUp = m.valid && sig > 0 && (!m.ScaleInRange() || DecimalMagnitude(m) >= 4931);
    const bool mayOverflow = sig > 4931 || scaledUp;
    const bool mustOverflow =
        sig >= 4934 || (m.valid && sig > 0 && m.ScaleInRange() && DecimalMagnitude(m) >= 4933);

    StrictNumber r;
    try {
        r = ParseStrictNumber(text);
    } catch (const OverflowError& e) {
        if (!mayOverflow) {
            Fail("OverflowError for a value within the extended range", text);
        }
        if (std::string_view(e.what()) != "Floating point overflow") {
            Fail(std::string("OverflowError with message ") + e.what(), text);
        }
        return 0;
    }
    if (mustOverflow) {
        Fail("no OverflowError for a value beyond the extended range, got " + Show(r.value), text);
    }
    if (r.errorPos < 0 || static_cast<std::size_t>(r.errorPos) > size + 1) {
        Fail("errorPos " + std::to_string(r.errorPos) + " outside 0..len+1", text);
    }
    if (r.errorPos != (m.valid ? 0 : m.errorPos)) {
        Fail("errorPos " + std::to_string(r.errorPos) + ", the syntax gives " +
                 std::to_string(m.valid ? 0 : m.errorPos),
             text);
    }

    if (!m.valid) {
        // The digits read so far, point, sign and exponent ignored.
        const Extended exact = ExactValue(m, /*withScale=*/false);
        if (!(r.value >= 0) || !WithinRoundings(r.value, exact, RoundingSteps(m, false))) {
            Fail("failed read holds " + Show(r.value) + ", digits so far make " + Show(exact),
                 text);
        }
        return 0;
    }

    if (!std::isfinite(r.value)) {
        Fail("accepted a non-finite value " + Show(r.value), text);
    }
    if (!m.ScaleInRange()) {
        return 0;
    }
    if (sig == 0) {
        if (r.value != 0) {
            Fail("no non-zero digit, yet the value is " + Show(r.value), text);
        }
        return 0;
    }
    const Extended exact = ExactValue(m);
    if (IsNormalMagnitude(exact)) {
        if (!WithinRoundings(r.value, exact, RoundingSteps(m))) {
            Fail("value " + Show(r.value) + " too far from the exact " + Show(exact) + " (" +
                     std::to_string(RoundingSteps(m)) + " roundings allowed)",
                 text);
        }
    } else if (std::fabs(exact) < std::numeric_limits<Extended>::min()) {
        // Below the normal range the roundings lose bits; the value must
        // still be tiny and not of the wrong sign.
        if (!(std::fabs(r.value) <= 2 * std::numeric_limits<Extended>::min()) ||
            (r.value != 0 && std::signbit(r.value) != m.negative)) {
            Fail("tiny value read as " + Show(r.value), text);
        }
    }
    if (r.value != 0 && std::signbit(r.value) != m.negative) {
        Fail("wrong sign: " + Show(r.value), text);
    }
    return 0;
}
