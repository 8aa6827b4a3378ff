// The emulated x87 arithmetic against the x87 unit, on x86: any difference
// between the two is a finding.
//
// Input: a mode byte, then
//   mode 0: an operation byte and two extended numbers of 10 bytes each
//           (significand, then sign and exponent, least significant byte
//           first), made canonical (the integer bit as the exponent says);
//           every operation the core uses is run on them;
//   mode 1: a text for both readers (ParseLocaleNumber with "." and ",");
//   mode 2: an extended number (10 bytes), a width and a decimals byte, for
//           FormatFixed and the Real6 store;
//   mode 3: a flags byte (bit 0: from MPG) and the texts of MPGBox,
//           Decibelbox, distance and pplitre, one per line, for Convert().
// Modes 1 to 3 run whole cases through both builds of the core.

#include "Printable.h"
#include "core/EmulatedExtended.h"
#include "core/NativeExtended.h"
#include "tests/core/cases/CoreCases.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vantorel::native {
std::string RunCase(const cases::Fields& fields);
}
namespace vantorel::emulated {
std::string RunCase(const cases::Fields& fields);
}

using namespace vantorel;

namespace {

[[noreturn]] void Fail(const std::string& what, std::string_view input) {
    std::fprintf(stderr, "\n*** native and emulated differ: %s\n*** input (%zu bytes): \"%s\"\n",
                 what.c_str(), input.size(), fuzz::Printable(input).c_str());
    std::abort();
}

// Reads 10 bytes (fewer at the end of the input count as zeros) as an x87
// number in the encodings the unit itself produces.
X87Bits TakeNumber(std::string_view& data) {
    unsigned char bytes[10] = {};
    for (unsigned char& b : bytes) {
        if (!data.empty()) {
            b = static_cast<unsigned char>(data.front());
            data.remove_prefix(1);
        }
    }
    X87Bits bits;
    for (int i = 0; i < 8; ++i) {
        bits.significand |= std::uint64_t{bytes[i]} << (8 * i);
    }
    bits.signExponent = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8));
    if ((bits.signExponent & X87ExponentMask) == 0) {
        bits.significand &= ~X87IntegerBit;
    } else {
        bits.significand |= X87IntegerBit;
    }
    return bits;
}

bool Same(X87Bits a, X87Bits b) {
    const auto isNaN = [](X87Bits x) {
        return (x.signExponent & X87ExponentMask) == X87ExponentMask &&
               x.significand != X87IntegerBit;
    };
    return a == b || (isNaN(a) && isNaN(b));
}

void CompareOperations(X87Bits a, X87Bits b, std::string_view input) {
    const long double na = NativeFromX87(a);
    const long double nb = NativeFromX87(b);
    const EmulatedExtended ea = EmulatedExtended::FromBits(a);
    const EmulatedExtended eb = EmulatedExtended::FromBits(b);
    const std::string what = cases::BitsText(a) + ", " + cases::BitsText(b);
    auto check = [&](bool same, const char* op) {
        if (!same) {
            Fail(std::string(op) + " of " + what, input);
        }
    };
    check(Same(NativeToX87(na + nb), (ea + eb).Bits()), "sum");
    check(Same(NativeToX87(na - nb), (ea - eb).Bits()), "difference");
    check(Same(NativeToX87(na * nb), (ea * eb).Bits()), "product");
    check(Same(NativeToX87(na / nb), (ea / eb).Bits()), "quotient");
    check(Same(NativeToX87(-na), (-ea).Bits()), "negation");
    check(Same(NativeToX87(Abs(na)), Abs(ea).Bits()), "magnitude");
    check(Same(NativeToX87(RoundToInteger(na)), RoundToInteger(ea).Bits()), "rint");
    check(ILogB(na) == ILogB(ea), "ilogb");
    check(IsNaN(na) == IsNaN(ea) && IsInf(na) == IsInf(ea) && IsFinite(na) == IsFinite(ea) &&
              SignBit(na) == SignBit(ea),
          "class");
    check((na < nb) == (ea < eb) && (na == nb) == (ea == eb) && (na > nb) == (ea > eb) &&
              (na <= nb) == (ea <= eb) && (na >= nb) == (ea >= eb) && (na != nb) == (ea != eb),
          "comparison");
    if (na >= 0 && na < 18446744073709551616.0L) {
        check(TruncateToUInt64(na) == TruncateToUInt64(ea), "truncation");
    }
}

void CompareCase(const cases::Fields& fields, std::string_view input) {
    const std::string native = native::RunCase(fields);
    const std::string emulated = emulated::RunCase(fields);
    if (native != emulated) {
        Fail(cases::FormatLine(fields, native) + "\n*** emulated: " + emulated, input);
    }
}

std::string TakeLine(std::string_view& data) {
    const std::size_t end = data.find('\n');
    const std::string line(data.substr(0, end));
    data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    if (input.empty()) {
        return 0;
    }
    std::string_view data = input.substr(1);
    switch (static_cast<unsigned char>(input[0]) % 4) {
    case 0: {
        if (!data.empty()) {
            data.remove_prefix(1); // the operation byte of older inputs: all run
        }
        const X87Bits a = TakeNumber(data);
        const X87Bits b = TakeNumber(data);
        CompareOperations(a, b, input);
        break;
    }
    case 1: {
        const std::string text(data);
        CompareCase({"strict", text}, input);
        CompareCase({"locale", text, "."}, input);
        CompareCase({"locale", text, ","}, input);
        break;
    }
    case 2: {
        const X87Bits value = TakeNumber(data);
        const int width = data.empty() ? 6 : static_cast<unsigned char>(data[0]) % 64;
        const int decimals = data.size() < 2 ? 2 : static_cast<unsigned char>(data[1]) % 24;
        CompareCase(
            {"format", cases::BitsText(value), std::to_string(width), std::to_string(decimals)},
            input);
        CompareCase({"real6", cases::BitsText(value)}, input);
        break;
    }
    default: {
        const bool fromMPG = !data.empty() && (static_cast<unsigned char>(data[0]) & 1) != 0;
        if (!data.empty()) {
            data.remove_prefix(1);
        }
        const std::string mpg = TakeLine(data);
        const std::string litres = TakeLine(data);
        const std::string distance = TakeLine(data);
        const std::string price = TakeLine(data);
        CompareCase({"convert", fromMPG ? "1" : "0", mpg, litres, distance, price}, input);
        break;
    }
    }
    return 0;
}
