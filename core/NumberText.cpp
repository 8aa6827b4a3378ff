#include "NumberText.h"

#include "Errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

namespace {

// --- Powers of ten -----------------------------------------------------------
//
// 10^n is applied as up to three factors, each the extended number nearest to
// its power: 10^(n mod 32), 10^(32 * ((n div 32) mod 16)) and
// 10^(512 * (n div 512)). Each multiplication or division rounds on its own.
// The factors are written as their x87 bits (sign and exponent, significand),
// not as long double literals, which a compiler rounds to its target's own
// format; a test checks them against the x87 unit's literals.

constexpr Extended Units[32] = {
    FromX87(0x3FFF, 0x8000000000000000), // 1e0
    FromX87(0x4002, 0xA000000000000000), // 1e1
    FromX87(0x4005, 0xC800000000000000), // 1e2
    FromX87(0x4008, 0xFA00000000000000), // 1e3
    FromX87(0x400C, 0x9C40000000000000), // 1e4
    FromX87(0x400F, 0xC350000000000000), // 1e5
    FromX87(0x4012, 0xF424000000000000), // 1e6
    FromX87(0x4016, 0x9896800000000000), // 1e7
    FromX87(0x4019, 0xBEBC200000000000), // 1e8
    FromX87(0x401C, 0xEE6B280000000000), // 1e9
    FromX87(0x4020, 0x9502F90000000000), // 1e10
    FromX87(0x4023, 0xBA43B74000000000), // 1e11
    FromX87(0x4026, 0xE8D4A51000000000), // 1e12
    FromX87(0x402A, 0x9184E72A00000000), // 1e13
    FromX87(0x402D, 0xB5E620F480000000), // 1e14
    FromX87(0x4030, 0xE35FA931A0000000), // 1e15
    FromX87(0x4034, 0x8E1BC9BF04000000), // 1e16
    FromX87(0x4037, 0xB1A2BC2EC5000000), // 1e17
    FromX87(0x403A, 0xDE0B6B3A76400000), // 1e18
    FromX87(0x403E, 0x8AC7230489E80000), // 1e19
    FromX87(0x4041, 0xAD78EBC5AC620000), // 1e20
    FromX87(0x4044, 0xD8D726B7177A8000), // 1e21
    FromX87(0x4048, 0x878678326EAC9000), // 1e22
    FromX87(0x404B, 0xA968163F0A57B400), // 1e23
    FromX87(0x404E, 0xD3C21BCECCEDA100), // 1e24
    FromX87(0x4052, 0x84595161401484A0), // 1e25
    FromX87(0x4055, 0xA56FA5B99019A5C8), // 1e26
    FromX87(0x4058, 0xCECB8F27F4200F3A), // 1e27
    FromX87(0x405C, 0x813F3978F8940984), // 1e28
    FromX87(0x405F, 0xA18F07D736B90BE5), // 1e29
    FromX87(0x4062, 0xC9F2C9CD04674EDF), // 1e30
    FromX87(0x4065, 0xFC6F7C4045812296), // 1e31
};
constexpr Extended Thirtytwos[16] = {
    FromX87(0x3FFF, 0x8000000000000000), // 1e0
    FromX87(0x4069, 0x9DC5ADA82B70B59E), // 1e32
    FromX87(0x40D3, 0xC2781F49FFCFA6D5), // 1e64
    FromX87(0x413D, 0xEFB3AB16C59B14A3), // 1e96
    FromX87(0x41A8, 0x93BA47C980E98CE0), // 1e128
    FromX87(0x4212, 0xB616A12B7FE617AA), // 1e160
    FromX87(0x427C, 0xE070F78D3927556B), // 1e192
    FromX87(0x42E7, 0x8A5296FFE33CC930), // 1e224
    FromX87(0x4351, 0xAA7EEBFB9DF9DE8E), // 1e256
    FromX87(0x43BB, 0xD226FC195C6A2F8C), // 1e288
    FromX87(0x4426, 0x81842F29F2CCE376), // 1e320
    FromX87(0x4490, 0x9FA42700DB900AD2), // 1e352
    FromX87(0x44FA, 0xC4C5E310AEF8AA17), // 1e384
    FromX87(0x4564, 0xF28A9C07E9B09C59), // 1e416
    FromX87(0x45CF, 0x957A4AE1EBF7F3D4), // 1e448
    FromX87(0x4639, 0xB83ED8DC0795A262), // 1e480
};
// 10^5120 and above lie beyond the extended range.
constexpr Extended FiveTwelves[10] = {
    FromX87(0x3FFF, 0x8000000000000000), // 1e0
    FromX87(0x46A3, 0xE319A0AEA60E91C7), // 1e512
    FromX87(0x4D48, 0xC976758681750C17), // 1e1024
    FromX87(0x53ED, 0xB2B8353B3993A7E4), // 1e1536
    FromX87(0x5A92, 0x9E8B3B5DC53D5DE5), // 1e2048
    FromX87(0x6137, 0x8CA554C020A1F0A6), // 1e2560
    FromX87(0x67DB, 0xF9895D25D88B5A8B), // 1e3072
    FromX87(0x6E80, 0xDD5DC8A2BF27F3F8), // 1e3584
    FromX87(0x7525, 0xC46052028A20979B), // 1e4096
    FromX87(0x7BCA, 0xAE3511626ED559F0), // 1e4608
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
                value *= X87Infinity;
            }
        } else {
            value /= X87Infinity; // underflows to a signed zero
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
        if (IsInf(value)) {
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
    if (!IsFinite(value)) {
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
    if (!IsFinite(value)) {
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
    if (IsNaN(value)) {
        return PadLeft("NAN", width);
    }
    if (IsInf(value)) {
        return PadLeft(negative ? "-INF" : "INF", width);
    }

    // Significant digits: find the decimal exponent e (or one less) from the
    // binary exponent, bring the value near 1 and take 18 digits of it, plus
    // a carry digit when it came out at 10 or more.
    Extended current = Abs(value);
    int e = 0;
    if (current >= 10) {
        for (;;) {
            const int step = (ILogB(current) * 19728) >> 16; // floor(E * log10(2))
            if (step == 0) {
                break;
            }
            e += step;
            current = ScaleByPowerOfTen(current, -step);
        }
    }
    // Below 16 here, so the product fits 64 bits. It rounds to nearest with
    // ties to even, as one frndint.
    const Extended scaled = RoundToInteger(current * Units[17]);
    DigitBuffer digits; // value = digits * 10^(e - 17)
    AppendDecimal(digits, TruncateToUInt64(scaled));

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

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
