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

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <mpfr.h>
#include <string>
#include <type_traits>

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
        std::printf("%-8s %9lld compared%s, %lld differences\n", what_, compared_, notes_.c_str(),
                    differences_);
        EXPECT_EQ(differences_, 0) << what_;
    }
    template <typename Describe> void Check(bool same, Describe describe) {
        ++compared_;
        if (!same && ++differences_ <= 10) {
            if constexpr (std::is_invocable_v<Describe>) {
                ADD_FAILURE() << what_ << ": " << describe();
            } else {
                ADD_FAILURE() << what_ << ": " << describe;
            }
        }
    }
    void Note(const std::string& note) { notes_ += note; }

private:
    const char* what_;
    std::string notes_;
    long long compared_ = 0;
    long long differences_ = 0;
};

// What the operands of a test made the rounding do: the test is only as
// good as the number of exact ties, subnormal ties and range edges it met.
// The exact result comes from MPFR at 256 bits (in its own wide range), so
// a sum of far-apart operands counts as no tie even where it is one: the
// counts are lower bounds.
class RoundingCensus {
public:
    using Op = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

    RoundingCensus() { mpfr_inits2(256, x_, y_, exact_, scaled_, static_cast<mpfr_ptr>(nullptr)); }
    ~RoundingCensus() { mpfr_clears(x_, y_, exact_, scaled_, static_cast<mpfr_ptr>(nullptr)); }
    RoundingCensus(const RoundingCensus&) = delete;
    RoundingCensus& operator=(const RoundingCensus&) = delete;

    void Count(X87Bits a, X87Bits b, Op op, X87Bits result) {
        const int exponent = result.signExponent & X87ExponentMask;
        if (exponent == X87ExponentMask) {
            overflows_ += IsFiniteBits(a) && IsFiniteBits(b);
            return;
        }
        if (exponent == 0) {
            result.significand == 0 ? ++zeros_ : ++subnormals_;
        }
        if (!IsFiniteBits(a) || !IsFiniteBits(b)) {
            return;
        }
        Set(x_, a);
        Set(y_, b);
        if (op(exact_, x_, y_, MPFR_RNDN) != 0 || mpfr_zero_p(exact_)) {
            return;
        }
        // The place of the last bit kept: 64 bits below the top one, or the
        // subnormals' fixed last place 2^-16445.
        long ulp = mpfr_get_exp(exact_) - 64;
        const bool subnormal = mpfr_get_exp(exact_) <= 1 - X87Bias; // below 2^-16382
        if (subnormal) {
            ulp = -16445;
        }
        // A tie: the exact result over half a unit is an odd integer.
        mpfr_mul_2si(scaled_, exact_, -(ulp - 1), MPFR_RNDN);
        if (!mpfr_integer_p(scaled_)) {
            return;
        }
        mpfr_div_2ui(scaled_, scaled_, 1, MPFR_RNDN);
        if (!mpfr_integer_p(scaled_)) {
            subnormal ? ++subnormalTies_ : ++ties_;
        }
    }

    std::string Summary() const {
        return ": " + std::to_string(ties_) + " exact ties, " + std::to_string(subnormalTies_) +
               " subnormal ties, " + std::to_string(subnormals_) + " subnormal, " +
               std::to_string(zeros_) + " zero and " + std::to_string(overflows_) +
               " overflowing results";
    }

private:
    static bool IsFiniteBits(X87Bits v) {
        return (v.signExponent & X87ExponentMask) != X87ExponentMask;
    }
    static void Set(mpfr_ptr x, X87Bits v) {
        const int exponent = v.signExponent & X87ExponentMask;
        mpfr_set_uj_2exp(x, v.significand, (exponent == 0 ? 1 : exponent) - X87Bias - 63,
                         MPFR_RNDN);
        if (v.signExponent & X87SignBit) {
            mpfr_neg(x, x, MPFR_RNDN);
        }
    }

    mpfr_t x_, y_, exact_, scaled_;
    long long ties_ = 0;
    long long subnormalTies_ = 0;
    long long subnormals_ = 0;
    long long zeros_ = 0;
    long long overflows_ = 0;
};

long double Native(X87Bits bits) {
    return NativeFromX87(bits);
}
EmulatedExtended Emulated(X87Bits bits) {
    return EmulatedExtended::FromBits(bits);
}

template <typename NativeOp, typename EmulatedOp>
void CompareBinary(const char* name, char kind, RoundingCensus::Op exactOp, NativeOp nativeOp,
                   EmulatedOp emulatedOp) {
    Differences differences(name);
    RoundingCensus census;
    Random r(Seed ^ static_cast<std::uint64_t>(kind));
    for (int i = 0; i < OperandsPerOperation; ++i) {
        const X87Bits a = Operand(r);
        const X87Bits b = Partner(r, a, kind);
        const X87Bits native = NativeToX87(nativeOp(Native(a), Native(b)));
        const X87Bits emulated = emulatedOp(Emulated(a), Emulated(b)).Bits();
        census.Count(a, b, exactOp, native);
        differences.Check(Same(native, emulated), [&] {
            return BitsText(a) + " " + name + " " + BitsText(b) + ": x87 " + BitsText(native) +
                   ", emulated " + BitsText(emulated);
        });
    }
    differences.Note(census.Summary());
}

TEST(Differential, Addition) {
    CompareBinary(
        "add", '+', mpfr_add, [](long double a, long double b) { return a + b; },
        [](EmulatedExtended a, EmulatedExtended b) { return a + b; });
}

TEST(Differential, Subtraction) {
    CompareBinary(
        "sub", '+', mpfr_sub, [](long double a, long double b) { return a - b; },
        [](EmulatedExtended a, EmulatedExtended b) { return a - b; });
}

TEST(Differential, Multiplication) {
    CompareBinary(
        "mul", '*', mpfr_mul, [](long double a, long double b) { return a * b; },
        [](EmulatedExtended a, EmulatedExtended b) { return a * b; });
}

TEST(Differential, Division) {
    CompareBinary(
        "div", '/', mpfr_div, [](long double a, long double b) { return a / b; },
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
        // Each comparison in a variable of its own: GCC 12 for i386 at -O2
        // gets one expression comparing all six of them wrong for a NaN,
        // though each one alone is right on both sides.
        const bool nativeOrder[] = {(n < nb), (n == nb), (n > nb), (n <= nb), (n >= nb), (n != nb)};
        const bool emulatedOrder[] = {(e < eb),  (e == eb), (e > eb),
                                      (e <= eb), (e >= eb), (e != eb)};
        compare.Check(
            std::equal(std::begin(nativeOrder), std::end(nativeOrder), std::begin(emulatedOrder)),
            [&] { return what + " <=> " + BitsText(b); });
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
