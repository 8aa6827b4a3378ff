// The emulated x87 arithmetic against the x87 unit itself, on x86: every
// operation the core uses on millions of operands from a fixed seed (exact
// ties, sticky bits, the subnormal, underflow and overflow edges, zeros of
// both signs, infinities, NaNs), then whole cases of the core (Convert on
// the fake window, FormatFixed, both readers, Real6) through both builds of
// it. Any difference fails.

#include "core/EmulatedExtended.h"
#include "core/NativeExtended.h"
#include "tests/core/cases/CoreCases.h"
#include "tests/core/cases/Operands.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

// The two builds of the core, each in its own namespace.
namespace vantorel::native {
std::string RunCase(const cases::Fields& fields);
}
namespace vantorel::emulated {
std::string RunCase(const cases::Fields& fields);
}

using namespace vantorel;
using namespace vantorel::cases;

namespace {

constexpr std::uint64_t Seed = 0x87E87E87;
constexpr int OperandsPerOperation = 2'000'000;

// NaNs are equal to each other whatever their sign and payload.
bool Same(X87Bits a, X87Bits b) {
    const auto isNaN = [](X87Bits x) {
        return (x.signExponent & X87ExponentMask) == X87ExponentMask &&
               x.significand != X87IntegerBit;
    };
    return a == b || (isNaN(a) && isNaN(b));
}

class Differences {
public:
    explicit Differences(const char* what) : what_(what) {}
    ~Differences() {
        std::printf("%-8s %9lld compared, %lld differences\n", what_, compared_, differences_);
        EXPECT_EQ(differences_, 0) << what_;
    }
    void Check(bool same, const std::string& description) {
        ++compared_;
        if (!same && ++differences_ <= 10) {
            ADD_FAILURE() << what_ << ": " << description;
        }
    }

private:
    const char* what_;
    long long compared_ = 0;
    long long differences_ = 0;
};

long double Native(X87Bits bits) {
    return NativeFromX87(bits);
}
EmulatedExtended Emulated(X87Bits bits) {
    return EmulatedExtended::FromBits(bits);
}

template <typename NativeOp, typename EmulatedOp>
void CompareBinary(const char* name, char kind, NativeOp nativeOp, EmulatedOp emulatedOp) {
    Differences differences(name);
    Random r(Seed ^ static_cast<std::uint64_t>(kind));
    for (int i = 0; i < OperandsPerOperation; ++i) {
        const X87Bits a = Operand(r);
        const X87Bits b = Partner(r, a, kind);
        const X87Bits native = NativeToX87(nativeOp(Native(a), Native(b)));
        const X87Bits emulated = emulatedOp(Emulated(a), Emulated(b)).Bits();
        differences.Check(Same(native, emulated), BitsText(a) + " " + name + " " + BitsText(b) +
                                                      ": x87 " + BitsText(native) + ", emulated " +
                                                      BitsText(emulated));
    }
}

TEST(Differential, Addition) {
    CompareBinary(
        "add", '+', [](long double a, long double b) { return a + b; },
        [](EmulatedExtended a, EmulatedExtended b) { return a + b; });
}

TEST(Differential, Subtraction) {
    CompareBinary(
        "sub", '+', [](long double a, long double b) { return a - b; },
        [](EmulatedExtended a, EmulatedExtended b) { return a - b; });
}

TEST(Differential, Multiplication) {
    CompareBinary(
        "mul", '*', [](long double a, long double b) { return a * b; },
        [](EmulatedExtended a, EmulatedExtended b) { return a * b; });
}

TEST(Differential, Division) {
    CompareBinary(
        "div", '/', [](long double a, long double b) { return a / b; },
        [](EmulatedExtended a, EmulatedExtended b) { return a / b; });
}

TEST(Differential, UnaryOperationsComparisonsAndClasses) {
    Differences unary("unary");
    Differences compare("compare");
    Random r(Seed);
    for (int i = 0; i < OperandsPerOperation; ++i) {
        const X87Bits a = Operand(r);
        const long double n = Native(a);
        const EmulatedExtended e = Emulated(a);
        const std::string what = BitsText(a);
        unary.Check(Same(NativeToX87(-n), (-e).Bits()), "-" + what);
        unary.Check(Same(NativeToX87(Abs(n)), Abs(e).Bits()), "abs " + what);
        // FP_ILOGB0 and FP_ILOGBNAN are the same number on glibc's x86.
        unary.Check(ILogB(n) == ILogB(e), "ilogb " + what);
        unary.Check(IsNaN(n) == IsNaN(e) && IsInf(n) == IsInf(e) && IsFinite(n) == IsFinite(e) &&
                        SignBit(n) == SignBit(e),
                    "class " + what);

        const X87Bits near = r.Chance(70) ? Normal(r, X87Bias - 3, X87Bias + 66) : Operand(r);
        unary.Check(
            Same(NativeToX87(RoundToInteger(Native(near))), RoundToInteger(Emulated(near)).Bits()),
            "rint " + BitsText(near));
        X87Bits whole = Normal(r, X87Bias - 2, X87Bias + 63);
        whole.signExponent &= X87ExponentMask;
        unary.Check(TruncateToUInt64(Native(whole)) == TruncateToUInt64(Emulated(whole)),
                    "trunc " + BitsText(whole));

        const X87Bits b = r.Chance(10) ? a : Partner(r, a, '+');
        const long double nb = Native(b);
        const EmulatedExtended eb = Emulated(b);
        compare.Check((n < nb) == (e < eb) && (n == nb) == (e == eb) && (n > nb) == (e > eb) &&
                          (n <= nb) == (e <= eb) && (n >= nb) == (e >= eb) &&
                          (n != nb) == (e != eb),
                      what + " <=> " + BitsText(b));
    }
}

TEST(Differential, WholeCasesOfTheCore) {
    Differences differences("cases");
    for (const Fields& fields : GenerateCases(Seed, 20'000)) {
        const std::string native = native::RunCase(fields);
        const std::string emulated = emulated::RunCase(fields);
        differences.Check(native == emulated && native.rfind("bad case", 0) != 0,
                          FormatLine(fields, native) + "\n  emulated: " + emulated);
    }
}

} // namespace
