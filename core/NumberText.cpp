#include "NumberText.h"

#include "Errors.h"

#include <algorithm>
#include <array>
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

// Skips an optional "+" or "-" at `i`; true for "-".
bool TakeSign(std::string_view text, std::size_t& i) {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        return text[i++] == '-';
    }
    return false;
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
    throw ConvertError("'", std::string(text), "' is not a valid floating point value");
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
    const bool negative = TakeSign(text, i);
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
        const bool negativeExponent = TakeSign(text, i);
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
    const bool negative = TakeSign(text, i);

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
        const bool negativeExponent = TakeSign(text, i);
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

// A run of decimal digits built in place, with room for a carry digit in
// front. Results are short, so nothing here allocates.
class DigitBuffer {
public:
    // Room for 19 significant digits, 18 zeros after them, a leading "0." and
    // a zero fill of 17 places, and 255 decimals plus the rounding digit.
    static constexpr std::size_t Capacity = 1 + 19 + 18 + 18 + 256;

    void Append(char c) { data_[end_++] = c; }
    void AppendZeros(std::size_t count) {
        std::fill_n(data_.begin() + static_cast<std::ptrdiff_t>(end_), count, '0');
        end_ += count;
    }
    std::size_t Size() const { return end_ - begin_; }
    const char* Data() const { return data_.data() + begin_; }
    char operator[](std::size_t i) const { return data_[begin_ + i]; }

    // Rounds half up to the first `keep` digits (padding with zeros when
    // there are fewer); true when a carry lengthened the run by one digit.
    bool RoundHalfUp(std::size_t keep) {
        if (Size() <= keep) {
            AppendZeros(keep - Size());
            return false;
        }
        const bool up = (*this)[keep] >= '5';
        end_ = begin_ + keep;
        if (!up) {
            return false;
        }
        for (std::size_t i = end_; i > begin_; --i) {
            if (data_[i - 1] != '9') {
                ++data_[i - 1];
                return false;
            }
            data_[i - 1] = '0';
        }
        data_[--begin_] = '1';
        return true;
    }

private:
    std::array<char, Capacity> data_{};
    std::size_t begin_ = 1; // data_[0] is kept for a carry
    std::size_t end_ = 1;
};

void AppendDecimal(DigitBuffer& digits, std::uint64_t n) {
    char reversed[20];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) {
        digits.Append(reversed[--count]);
    }
}

std::string PadLeft(std::string_view text, int width) {
    const std::size_t fill = text.size() < static_cast<std::size_t>(width)
                                 ? static_cast<std::size_t>(width) - text.size()
                                 : 0;
    std::string padded(fill, ' ');
    padded.append(text);
    return padded;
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
    // Below 16 here, so the product fits 64 bits. The rounding mode is never
    // changed, so rint rounds to nearest with ties to even, as one frndint.
    const Extended scaled = std::rint(current * 1e17L);
    DigitBuffer digits; // value = digits * 10^(e - 17)
    AppendDecimal(digits, static_cast<std::uint64_t>(scaled));

    char text[DigitBuffer::Capacity + 16];
    std::size_t length = 0;

    if (e > 35) {
        // d.dE+dddd, with one more decimal per character of width beyond 10.
        const auto mantissaDecimals = static_cast<std::size_t>(std::clamp(width - 9, 1, 17));
        int exponent = static_cast<int>(digits.Size()) - 1 + e - 17;
        if (digits.RoundHalfUp(mantissaDecimals + 1)) {
            ++exponent; // the last digit kept is now one too many, and unused
        }
        text[length++] = negative ? '-' : ' ';
        text[length++] = digits[0];
        text[length++] = '.';
        for (std::size_t i = 1; i <= mantissaDecimals; ++i) {
            text[length++] = digits[i];
        }
        text[length++] = 'E';
        text[length++] = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        for (int power = 1000; power > 0; power /= 10) {
            text[length++] = static_cast<char>('0' + magnitude / power % 10);
        }
        return PadLeft({text, length}, width);
    }

    // Lay the digits out around the decimal point: zeros after them up to the
    // point, or a leading "0" and zeros before them below 1.
    const int scale = e - 17;
    std::size_t integerDigits = 0;
    if (scale >= 0) {
        digits.AppendZeros(static_cast<std::size_t>(scale));
        integerDigits = digits.Size();
    } else {
        const auto places = static_cast<std::size_t>(-scale);
        if (digits.Size() <= places) {
            DigitBuffer small;
            small.Append('0');
            small.AppendZeros(places - digits.Size());
            for (std::size_t i = 0; i < digits.Size(); ++i) {
                small.Append(digits[i]);
            }
            digits = small;
            integerDigits = 1;
        } else {
            integerDigits = digits.Size() - places;
        }
    }
    if (digits.RoundHalfUp(integerDigits + static_cast<std::size_t>(decimals))) {
        ++integerDigits;
    }

    if (negative) {
        text[length++] = '-';
    }
    for (std::size_t i = 0; i < integerDigits; ++i) {
        text[length++] = digits[i];
    }
    if (decimals > 0) {
        text[length++] = '.';
        for (std::size_t i = integerDigits; i < digits.Size(); ++i) {
            text[length++] = digits[i];
        }
    }
    return PadLeft({text, length}, width);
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
