#pragma once

// The three conversions between box texts and numbers. Texts are UTF-8;
// anything outside the number syntax is simply invalid.

#include "Extended.h"

#include <functional>
#include <string>
#include <string_view>

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

struct StrictNumber {
    Extended value = 0;
    // 0 on success, otherwise the 1-based position of the first character
    // that cannot continue the number (one past the end when it ran out).
    int errorPos = 0;
};

// Reads the box being converted: "." as the point whatever the locale,
// leading blanks only, nothing after the number. On failure `value` holds the
// digits read so far as one unsigned whole number. Throws OverflowError when
// the digits or the scaling leave the extended range.
StrictNumber ParseStrictNumber(std::string_view text);

// Reads distance, price and litres with the current decimal separator,
// blanks allowed on both sides. Throws ConvertError
// "'<text>' is not a valid floating point value" on anything else, including
// a value that overflows extended precision.
Extended ParseLocaleNumber(std::string_view text);
// The same with an explicit decimal separator.
Extended ParseLocaleNumber(std::string_view text, std::string_view separator);

// Writes `value` with at least `width` characters (capped at 255), blank
// padded on the left, and `decimals` decimals; scientific form from 2^120 up.
std::string FormatFixed(Extended value, int width, int decimals);

// --- Number settings ---------------------------------------------------------

// The decimal separator ParseLocaleNumber uses; "." until told otherwise.
const std::string& DecimalSeparator();

// Where LoadNumberSettings asks for the user's decimal separator. The front end
// installs one that reads the user's locale; tests install their own. An
// empty answer, or no source at all, means ".".
using DecimalSeparatorSource = std::function<std::string()>;
void SetDecimalSeparatorSource(DecimalSeparatorSource source);

// Reads the user's decimal separator into the setting above. Called at
// start-up and again whenever the user's settings change.
void LoadNumberSettings();

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
