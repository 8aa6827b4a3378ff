#include "NumberText.h"

#include "Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace vantorel {

namespace {

// --- Powers of ten -----------------------------------------------------------
//
// 10^n is applied as up to three factors, each the extended number nearest to
// its power (the compiler rounds these literals correctly; a test checks them
// against strtold): 10^(n mod 32), 10^(32 * ((n div 32) mod 16)) and
// 10^(512 * (n div 512)). Each multiplication or division rounds on its own.

constexpr Extended Units[32] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L,
    1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L,
    1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L,
};
constexpr Extended Thirtytwos[16] = {
    1e0L,   1e32L,  1e64L,  1e96L,  1e128L, 1e160L, 1e192L, 1e224L,
    1e256L, 1e288L, 1e320L, 1e352L, 1e384L, 1e416L, 1e448L, 1e480L,
};
// 10^5120 and above lie beyond the extended range.
constexpr Extended FiveTwelves[10] = {
    1e0L, 1e512L, 1e1024L, 1e1536L, 1e2048L, 1e2560L, 1e3072L, 1e3584L, 1e4096L, 1e4608L,
};

// value * 10^n, or value / 10^-n.
Extended ScaleByPowerOfTen(Extended value, std::int64_t n) {
    const std::uint64_t a =
        n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const bool up = n > 0;
    auto apply = [&](Extended factor) { value = up ? value * factor : value / factor; };

    apply(Units[a % 32]);
    if (const std::uint64_t k = (a / 32) % 16; k != 0) {
        apply(Thirtytwos[k]);
    }
    if (const std::uint64_t k = a / 512; k != 0) {
        if (k < std::size(FiveTwelves)) {
            apply(FiveTwelves[k]);
        } else if (up) {
            // The factor itself is out of range: anything but zero overflows.
            if (value != 0) {
                value *= HUGE_VALL;
            }
        } else {
            value /= HUGE_VALL; // underflows to a signed zero
        }
    }
    return value;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits accumulate left to right as value * 10 + digit, each step rounded.
Extended AddDigit(Extended value, char digit) {
    value = value * 10;
    value = value + (digit - '0');
    return value;
}

// Exponents beyond this are far outside any range; saturating keeps the
// arithmetic on them defined.
constexpr std::int64_t ExponentCap = 1'000'000'000'000;

std::string& Separator() {
    static std::string separator = ".";
    return separator;
}

DecimalSeparatorSource& Source() {
    static DecimalSeparatorSource source;
    return source;
}

[[noreturn]] void ThrowInvalid(std::string_view text) {
    std::string message = "'";
    message.append(text);
    message.append("' is not a valid floating point value");
    throw ConvertError(message);
}

} // namespace

// --- ParseStrictNumber -------------------------------------------------------

StrictNumber ParseStrictNumber(std::string_view text) {
    const std::size_t size = text.size();
    std::size_t i = 0;
    Extended value = 0;
    // On failure: the digits read so far as one whole number, and the
    // position of the character that stopped us.
    auto fail = [&](std::size_t at) { return StrictNumber{value, static_cast<int>(at + 1)}; };
    auto accumulate = [&] {
        value = AddDigit(value, text[i]);
        if (std::isinf(value)) {
            throw OverflowError();
        }
        ++i;
    };

    while (i < size && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == size || !(IsDigit(text[i]) || text[i] == '.' || text[i] == 'E' || text[i] == 'e')) {
        return fail(i);
    }

    std::int64_t fractionDigits = 0;
    while (i < size && IsDigit(text[i])) {
        accumulate();
    }
    if (i < size && text[i] == '.') {
        ++i;
        while (i < size && IsDigit(text[i])) {
            accumulate();
            ++fractionDigits;
        }
    }

    std::int64_t exponent = 0;
    if (i < size && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < size && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i == size || !IsDigit(text[i])) {
            return fail(i);
        }
        while (i < size && IsDigit(text[i])) {
            exponent = std::min(exponent * 10 + (text[i] - '0'), ExponentCap);
            ++i;
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    if (i != size) {
        return fail(i);
    }

    value = ScaleByPowerOfTen(value, exponent - fractionDigits);
    if (!std::isfinite(value)) {
        throw OverflowError();
    }
    return {negative ? -value : value, 0};
}

// --- ParseLocaleNumber -------------------------------------------------------

Extended ParseLocaleNumber(std::string_view text) {
    return ParseLocaleNumber(text, Separator());
}

Extended ParseLocaleNumber(std::string_view text, std::string_view separator) {
    const std::size_t size = text.size();
    std::size_t i = 0;
    Extended value = 0;

    while (i < size && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool mantissa = false; // a digit or the separator was seen
    std::int64_t fractionDigits = 0;
    while (i < size && IsDigit(text[i])) {
        value = AddDigit(value, text[i++]);
        mantissa = true;
    }
    if (!separator.empty() && text.substr(i).starts_with(separator)) {
        i += separator.size();
        mantissa = true;
        while (i < size && IsDigit(text[i])) {
            value = AddDigit(value, text[i++]);
            ++fractionDigits;
        }
    }
    if (!mantissa) {
        ThrowInvalid(text);
    }

    std::int64_t exponent = 0;
    if (i < size && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < size && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        // Digits are taken only while the exponent is below 500; one left
        // over makes the text invalid below.
        while (i < size && IsDigit(text[i]) && exponent < 500) {
            exponent = exponent * 10 + (text[i++] - '0');
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }

    while (i < size && text[i] == ' ') {
        ++i;
    }
    if (i != size) {
        ThrowInvalid(text);
    }

    // Overflow turns into an infinity and an invalid operation into a NaN;
    // neither can turn back into a finite number, so checking the end result
    // catches either one anywhere in the evaluation.
    value = ScaleByPowerOfTen(value, exponent - fractionDigits);
    if (!std::isfinite(value)) {
        ThrowInvalid(text);
    }
    return negative ? -value : value;
}

// --- FormatFixed -------------------------------------------------------------

namespace {

// Adds one unit in the last place of a string of decimal digits.
void IncrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// Rounds `digits` half up to its first `keep` digits; true when a carry
// lengthened it by one digit.
bool RoundHalfUp(std::string& digits, std::size_t keep) {
    if (digits.size() <= keep) {
        digits.append(keep - digits.size(), '0');
        return false;
    }
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (!up) {
        return false;
    }
    const std::size_t before = digits.size();
    IncrementDigits(digits);
    return digits.size() != before;
}

std::string PadLeft(std::string text, int width) {
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

} // namespace

std::string FormatFixed(Extended value, int width, int decimals) {
    width = std::clamp(width, 0, 255);
    decimals = std::clamp(decimals, 0, 255);
    const bool negative = value < 0;
    if (std::isnan(value)) {
        return PadLeft("NAN", width);
    }
    if (std::isinf(value)) {
        return PadLeft(negative ? "-INF" : "INF", width);
    }

    // Significant digits: find the decimal exponent e (or one less) from the
    // binary exponent, bring the value near 1 and take 18 digits of it, plus
    // a carry digit when it came out at 10 or more.
    Extended current = std::fabs(value);
    int e = 0;
    if (current >= 10) {
        for (;;) {
            const int step = (std::ilogb(current) * 19728) >> 16; // floor(E * log10(2))
            if (step == 0) {
                break;
            }
            e += step;
            current = ScaleByPowerOfTen(current, -step);
        }
    }
    Extended scaled = current * 1e17L;
    scaled = std::nearbyint(scaled); // ties to even
    const auto whole = static_cast<std::uint64_t>(scaled);
    std::string digits = std::to_string(whole); // value = digits * 10^(e - 17)

    if (e > 35) {
        // d.dE+dddd with one decimal per character of width beyond 9.
        const int mantissaDecimals = std::clamp(width - 9, 1, 17);
        int exponent = static_cast<int>(digits.size()) - 1 + e - 17;
        if (RoundHalfUp(digits, static_cast<std::size_t>(mantissaDecimals) + 1)) {
            digits.pop_back();
            ++exponent;
        }
        std::string text(1, negative ? '-' : ' ');
        text += digits[0];
        text += '.';
        text.append(digits, 1);
        text += exponent < 0 ? "E-" : "E+";
        std::string exponentDigits = std::to_string(std::abs(exponent));
        text.append(exponentDigits.size() < 4 ? 4 - exponentDigits.size() : 0, '0');
        text += exponentDigits;
        return PadLeft(std::move(text), width);
    }

    // Split at the decimal point; digits beyond the 18 (or 19) significant
    // ones are zeros.
    const int scale = e - 17;
    std::string integerPart;
    std::string fraction;
    if (scale >= 0) {
        integerPart = digits + std::string(static_cast<std::size_t>(scale), '0');
    } else {
        const auto places = static_cast<std::size_t>(-scale);
        if (digits.size() <= places) {
            integerPart = "0";
            fraction = std::string(places - digits.size(), '0') + digits;
        } else {
            integerPart = digits.substr(0, digits.size() - places);
            fraction = digits.substr(digits.size() - places);
        }
    }

    std::string all = integerPart + fraction;
    const std::size_t keep = integerPart.size() + static_cast<std::size_t>(decimals);
    const bool lengthened = RoundHalfUp(all, keep);
    const std::size_t integerDigits = integerPart.size() + (lengthened ? 1 : 0);

    std::string text(negative ? 1 : 0, '-');
    text.append(all, 0, integerDigits);
    if (decimals > 0) {
        text += '.';
        text.append(all, integerDigits);
    }
    return PadLeft(std::move(text), width);
}

// --- Number settings ---------------------------------------------------------

const std::string& DecimalSeparator() {
    return Separator();
}

void SetDecimalSeparatorSource(DecimalSeparatorSource source) {
    Source() = std::move(source);
}

void LoadNumberSettings() {
    std::string separator = Source() ? Source()() : std::string();
    Separator() = separator.empty() ? std::string(".") : std::move(separator);
}

} // namespace vantorel
