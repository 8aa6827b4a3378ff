// Convert() on a fake main window fed from the fuzz input.
//
// Input: a flags character, then the four box texts MPGBox, Decibelbox,
// pplitre and distance, each on its own line (missing ones are empty).
// Flags bit 0: FromMPG at the start; bit 1: the user's decimal separator is
// "," instead of ".".
//
// Properties: only ConvertError and OverflowError escape; the invalid-number
// dialog leaves everything as it was; only the target box is ever written;
// the direction flag follows the write; after a normal return the target box
// holds a FormatFixed text near 282.5 / source and the price caption is the
// pound sign and a FormatFixed text near litres * price * distance * 1.6e-4;
// the error raised, and the stage at which it is raised, follow the order of
// the steps (source store, dialog, converted store, distance, price, their
// product, litres, cost).

#include "FuzzSupport.h"
#include "core/Convert.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "tests/support/FakeConverterView.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

using namespace vantorel;
using namespace vantorel::fuzz;

namespace {

constexpr std::size_t Index(Box box) {
    return static_cast<std::size_t>(box);
}

using FakeView = vantorel::testing::FakeConverterView;

enum class Outcome { Returned, ConvertErr, OverflowErr };

// Three-valued expectation: near a range boundary either outcome is right.
enum class Expect { No, Yes, Either };

Expect Beyond(Extended magnitude, Extended limit) {
    const Extended margin = std::ldexp(Extended{1}, -36);
    if (!(magnitude < limit * (1 + margin))) {
        return Expect::Yes; // includes infinity and NaN
    }
    return magnitude <= limit * (1 - margin) ? Expect::No : Expect::Either;
}

const Extended Top = std::ldexp(Extended{1}, 127);     // Real6 overflows from here
const Extended Bottom = std::ldexp(Extended{1}, -128); // and flushes below here

// Exact value of a locale text when the locale syntax accepts it and its
// value is an ordinary one (not subnormal, scale in range).
std::optional<Extended> LocaleValue(std::string_view text, std::string_view separator) {
    const NumberModel m = ModelLocale(text, separator);
    if (!m.valid || !m.ScaleInRange() || m.Significant().size() > 4900) {
        return std::nullopt;
    }
    const Extended v = ExactValue(m);
    if (v != 0 && !IsNormalMagnitude(v)) {
        return std::nullopt;
    }
    return v;
}

bool LocaleAccepts(std::string_view text, std::string_view separator) {
    try {
        ParseLocaleNumber(text, separator);
        return true;
    } catch (const ConvertError&) {
        return false;
    }
}

std::string InvalidMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid floating point value";
}

// A formatted result against a value computed here: the tolerance of the
// formatting (see CloseToFormatted) plus the 40-bit stores on the way, each
// within 2^-40 (9.1e-13) relatively; 2.5e-12 per store leaves room for the
// few roundings of the extended arithmetic.
bool NearResult(std::string_view text, Extended expected, int stores) {
    const Shape shape = ShapeOf(text);
    if (shape == Shape::Bad) {
        return false;
    }
    const Extended back = std::strtold(std::string(text).c_str(), nullptr);
    const Extended unit = shape == Shape::Fixed ? 0.005L : 0.05L * std::fabs(expected);
    const Extended big = std::fmax(std::fabs(back), std::fabs(expected));
    return std::fabs(back - expected) <= unit * (1 + 1e-15L) + (2.5e-12L * stores) * big;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (size == 0) {
        return 0;
    }
    const auto flags = static_cast<unsigned char>(input[0]);
    FakeView view;
    view.boxes = {}; // every box from the input, empty when it has none
    view.price = "(previous price)";
    view.fromMPG = (flags & 1) != 0;
    const std::string separator = (flags & 2) ? "," : ".";
    {
        std::size_t at = input.find('\n');
        for (std::size_t b = 0; b < 4 && at != std::string_view::npos; ++b) {
            const std::size_t next = input.find('\n', at + 1);
            view.boxes[b] = std::string(input.substr(
                at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
            at = next;
        }
    }
    SetDecimalSeparatorSource([separator] { return separator; });
    LoadNumberSettings();

    const FakeView before = view;
    const Box source = before.fromMPG ? Box::MPGBox : Box::Decibelbox;
    const Box target = before.fromMPG ? Box::Decibelbox : Box::MPGBox;
    const std::string& sourceText = before.boxes[Index(source)];

    Outcome outcome = Outcome::Returned;
    std::string message;
    try {
        Convert(view);
    } catch (const ConvertError& e) {
        outcome = Outcome::ConvertErr;
        message = e.what();
    } catch (const OverflowError& e) {
        outcome = Outcome::OverflowErr;
        message = e.what();
    } catch (const std::exception& e) {
        Fail(std::string("unexpected exception: ") + e.what(), input);
    }
    const std::string& targetText = view.boxes[Index(target)];

    // --- What holds whatever the input ---------------------------------------
    if (outcome == Outcome::OverflowErr && message != "Floating point overflow") {
        Fail("OverflowError says \"" + message + "\"", input);
    }
    if (view.dialogs > 1) {
        Fail("the invalid-number dialog came more than once", input);
    }
    if (view.dialogs == 1) {
        if (outcome != Outcome::Returned) {
            Fail("an error escaped after the invalid-number dialog: " + message, input);
        }
        if (view.writes != 0 || view.captions != 0 || view.boxes != before.boxes ||
            view.price != before.price || view.fromMPG != before.fromMPG) {
            Fail("the invalid-number dialog came, yet something was written", input);
        }
    }
    if (view.writes > 1 || (view.written && *view.written != target)) {
        Fail("a box other than the target was written, or it was written twice", input);
    }
    for (const Box b : {source, Box::pplitre, Box::distance}) {
        if (view.boxes[Index(b)] != before.boxes[Index(b)]) {
            Fail("a box other than the target changed", input);
        }
    }
    const bool targetChanged = targetText != before.boxes[Index(target)];
    if (view.fromMPG != (targetChanged ? target == Box::MPGBox : before.fromMPG)) {
        Fail("FromMPG does not follow the write into the target box", input);
    }
    if (outcome != Outcome::Returned && (view.captions != 0 || view.price != before.price)) {
        Fail("the price caption changed although Convert failed: " + message, input);
    }
    if (outcome == Outcome::ConvertErr && view.writes != 1) {
        Fail("ConvertError before the converted value was written", input);
    }
    if (view.writes == 1 && ShapeOf(targetText) == Shape::Bad) {
        Fail("target box holds \"" + targetText + "\", not a FormatFixed text", input);
    }
    if (outcome == Outcome::Returned && view.dialogs == 0) {
        if (view.writes != 1 || view.captions != 1) {
            Fail("Convert returned without dialog, yet did not write the target and the price",
                 input);
        }
        const std::string prefix = "\xC2\xA3";
        if (view.price.compare(0, prefix.size(), prefix) != 0 ||
            ShapeOf(std::string_view(view.price).substr(prefix.size())) == Shape::Bad) {
            Fail("price caption \"" + view.price + "\" is not the pound sign and a number", input);
        }
    }

    // --- What the steps make of this input -------------------------------------
    const NumberModel sm = ModelStrict(sourceText);
    if (sm.Significant().size() > 4900 || (sm.valid && !sm.ScaleInRange())) {
        return 0; // values whose reading is the reader's own business
    }
    const Extended s = ExactValue(sm, /*withScale=*/sm.valid);
    const Expect sourceOverflows = Beyond(std::fabs(s), Top);
    if (sourceOverflows == Expect::Either) {
        return 0;
    }
    if (sourceOverflows == Expect::Yes) {
        if (outcome != Outcome::OverflowErr || view.writes != 0 || view.dialogs != 0) {
            Fail("source " + Show(s) + " beyond Real6's range must overflow before anything",
                 input);
        }
        return 0;
    }
    const bool invalid = !sm.valid || sourceText.empty() || !(s > 0);
    const Expect flushed = Beyond(Bottom, s); // s below 2^-128 is stored as 0
    if (invalid || flushed == Expect::Yes) {
        if (view.dialogs != 1) {
            Fail("invalid or non-positive source " + Show(s) + " without the dialog", input);
        }
        return 0;
    }
    if (flushed == Expect::Either) {
        return 0;
    }
    if (view.dialogs != 0) {
        Fail("the dialog came for the valid source " + Show(s), input);
    }

    const Extended converted = 282.5L / s;
    const Expect convertedOverflows = Beyond(converted, Top);
    if (convertedOverflows != Expect::No) {
        if (convertedOverflows == Expect::Yes &&
            (outcome != Outcome::OverflowErr || view.writes != 0)) {
            Fail("converted value " + Show(converted) + " must overflow before the write", input);
        }
        return 0;
    }
    if (view.writes != 1) {
        Fail("the converted value was not written", input);
    }
    if (!NearResult(targetText, converted, 2)) {
        Fail("target box \"" + targetText + "\" is not near " + Show(converted), input);
    }

    // Distance first, then price, then their product, then the litres box
    // (always a "." text: the one just written, or the source the strict
    // reader accepted), then the cost.
    const std::string& distanceText = before.boxes[Index(Box::distance)];
    const std::string& priceText = before.boxes[Index(Box::pplitre)];
    const std::string& litresText = view.boxes[Index(Box::Decibelbox)];
    auto expectConvertError = [&](const std::string& text, const char* which) {
        if (outcome != Outcome::ConvertErr || !SameMessage(message.c_str(), InvalidMessage(text))) {
            Fail(std::string("expected the ConvertError for the ") + which + " text, got " +
                     (outcome == Outcome::Returned ? std::string("none") : message),
                 input);
        }
    };
    if (!LocaleAccepts(distanceText, separator)) {
        expectConvertError(distanceText, "distance");
        return 0;
    }
    if (!LocaleAccepts(priceText, separator)) {
        expectConvertError(priceText, "price");
        return 0;
    }
    const auto d = LocaleValue(distanceText, separator);
    const auto p = LocaleValue(priceText, separator);
    if (!d || !p) {
        return 0;
    }
    const Extended litresPrice = *p * *d;
    const Expect productOverflows =
        Beyond(std::fabs(litresPrice), std::numeric_limits<Extended>::max());
    if (productOverflows != Expect::No) {
        if (productOverflows == Expect::Yes && outcome != Outcome::OverflowErr) {
            Fail("price * distance overflows, yet no OverflowError", input);
        }
        return 0;
    }
    if (!LocaleAccepts(litresText, ".")) {
        expectConvertError(litresText, "litres");
        return 0;
    }
    const auto l = LocaleValue(litresText, ".");
    if (!l) {
        return 0;
    }
    const Extended cost = (*l * litresPrice) * 1.6e-4L;
    const Expect costOverflows = Beyond(std::fabs(cost), Top);
    if (costOverflows != Expect::No) {
        if (costOverflows == Expect::Yes && outcome != Outcome::OverflowErr) {
            Fail("cost " + Show(cost) + " beyond Real6's range, yet no OverflowError", input);
        }
        return 0;
    }
    if (outcome != Outcome::Returned) {
        Fail("valid input, yet Convert failed: " + message, input);
    }
    if (!NearResult(std::string_view(view.price).substr(2), cost, 1)) {
        Fail("price \"" + view.price + "\" is not near " + Show(cost), input);
    }
    return 0;
}
